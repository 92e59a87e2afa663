#!/usr/bin/env bash
# Unpacks OpenArena's levels and textures once into a data folder outside the repository and prints
# the folder. The viewer looks textures up under its current directory ("textures/base_wall/foo" +
# ".jpg"), so it is started in that folder.
#   BSPVIEW_DATA   the folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/bspview/openarena)
#   BSPVIEW_PAKS   the folder holding the pk3 archives (default /usr/share/games/openarena/baseoa)
set -euo pipefail

data=${BSPVIEW_DATA:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/bspview/openarena}
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}
# Later archives override earlier ones, as the game reads them.
archives=(pak4-textures.pk3 pak6-patch088.pk3)
# Only what the viewer reads: the levels and the images their faces name.
patterns=('maps/*.bsp' 'textures/*' 'models/*.jpg' 'models/*.tga')

stamp_text() {
  local archive
  echo "layout 1"
  for archive in "${archives[@]}"; do
    stat -c '%n %s %Y' "$paks/$archive"
  done
}

for archive in "${archives[@]}"; do
  if [[ ! -f "$paks/$archive" ]]; then
    echo "levels: $paks/$archive is missing (install openarena-088-data and openarena-081-textures:" \
         "scripts/deps.sh run)" >&2
    exit 1
  fi
done

stamp="$data/.bspview-stamp"
wanted=$(stamp_text)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  echo "$data"
  exit 0
fi

# Unpack into a fresh sibling folder, then move it into place: an interrupted run leaves no half cache.
mkdir -p "$(dirname "$data")"
staging=$(mktemp -d "$data.partial.XXXXXX")
trap 'rm -rf "$staging"' EXIT
for archive in "${archives[@]}"; do
  echo "levels: unpacking $archive into $data" >&2
  # -C matches the patterns case-insensitively. unzip exits 11 when a pattern matches nothing in
  # this archive, which is fine; its "filename not matched" notes are dropped for the same reason.
  status=0
  unzip -qq -o -C "$paks/$archive" "${patterns[@]}" -d "$staging" 2> >(grep -v 'filename not matched' >&2) \
    || status=$?
  if [[ $status -ne 0 && $status -ne 11 ]]; then
    echo "levels: unzip failed on $archive (status $status)" >&2
    exit 1
  fi
done
echo "$wanted" > "$staging/.bspview-stamp"
rm -rf "$data"
mv "$staging" "$data"
trap - EXIT
echo "$data"
