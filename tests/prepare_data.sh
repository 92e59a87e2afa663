#!/usr/bin/env bash
# The test data, prepared once before the tests that read it (the ctest fixture test_data): unpacks the
# game's levels through scripts/levels.sh and writes the folder it prints into FILE, or an empty FILE
# when the game's archives are not installed (those tests then skip). No test unpacks anything itself.
#   tests/prepare_data.sh FILE
set -uo pipefail

out=${1:?usage: prepare_data.sh FILE}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}

folder=
if [[ -f "$paks/pak6-patch088.pk3" ]]; then
  folder=$(bash "$root/scripts/levels.sh") || {
    echo "prepare_data: scripts/levels.sh failed" >&2
    exit 1
  }
else
  echo "prepare_data: no OpenArena data under $paks: the tests that need it skip"
fi
mkdir -p "$(dirname "$out")"
tmp=$(mktemp "$out.XXXXXX")
echo "$folder" > "$tmp"
mv -f "$tmp" "$out"
echo "prepare_data: ${folder:-(none)}"
