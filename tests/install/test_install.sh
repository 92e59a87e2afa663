#!/usr/bin/env bash
# The programs installed as a desktop sees them: into a temporary prefix, the installed file list, the
# menu entry (desktop-file-validate), the MIME type of a real level through xdg-mime with that prefix
# in XDG_DATA_DIRS, the thumbnailer's own command line on a real level and on files that are no level,
# and a .deb from the same rules holding the same files.
#   tests/install/test_install.sh BUILD_DIR        (BSPVIEW_DATA: the unpacked OpenArena data)
set -uo pipefail

build=$(cd "${1:?usage: test_install.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
data=${BSPVIEW_DATA:-}
if [[ -z "$data" && -f "${BSPVIEW_LEVELS_FILE:-}" ]]; then
  data=$(head -n1 "$BSPVIEW_LEVELS_FILE")
fi
if [[ -z "$data" || ! -f "$data/maps/oasago2.bsp" ]]; then
  echo "install: no OpenArena data (BSPVIEW_DATA, or ctest's test_data fixture): skipped"
  exit 77
fi
level=$data/maps/oasago2.bsp

work=$(mktemp -d "${TMPDIR:-/tmp}/bspview-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# ---- install into a prefix: exactly these files ----
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "install: cmake --install failed" >&2
  exit 1
}
expected="bin/bsprender
bin/bspview
share/applications/bspview.desktop"
for size in 16 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/bspview.png"
done
expected+="
share/man/man1/bsprender.1
share/man/man1/bspview.1
share/mime/packages/bspview.xml
share/thumbnailers/bspview.thumbnailer"
expected=$(sort <<< "$expected")
installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
[[ "$installed" == "$expected" ]] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed"))"
for program in bspview bsprender; do
  [[ -x "$prefix/bin/$program" ]] || fail "$program is not installed executable"
done
for size in 16 32 48 64 128 256; do
  read -r width height < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
    "$prefix/share/icons/hicolor/${size}x${size}/apps/bspview.png")
  [[ "$width $height" == "$size $size" ]] || fail "icon ${size}x${size} is ${width}x${height}"
done

# ---- the menu entry ----
entry=$prefix/share/applications/bspview.desktop
desktop-file-validate "$entry" > "$work/validate.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.log")"
grep -qx 'Exec=bspview --level-data .*%f' "$entry" || fail "the entry does not open the level it is given with --level-data"
grep -qx 'MimeType=application/x-quake3-bsp;' "$entry" || fail "the entry does not name the level type"

# ---- the MIME type, as xdg-mime finds it (no desktop: through mimetype, File::MimeInfo) ----
export XDG_DATA_HOME=$work/home-data XDG_DATA_DIRS=$prefix/share:/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
update-mime-database "$prefix/share/mime" > /dev/null 2>&1 || fail "update-mime-database failed"
if ! mimetype --version > /dev/null 2>&1; then
  fail "xdg-mime needs mimetype (libfile-mimeinfo-perl, in scripts/deps.sh test) to read the MIME database"
fi
cp "$level" "$work/renamed.dat"  # no glob matches: only the magic can tell
printf 'not a level\n' > "$work/notes.txt"
type_of() { xdg-mime query filetype "$1" 2> /dev/null; }
[[ "$(type_of "$level")" == application/x-quake3-bsp ]] || fail "xdg-mime names $(type_of "$level") for a level"
[[ "$(type_of "$work/renamed.dat")" == application/x-quake3-bsp ]] ||
  fail "the IBSP 46 magic is not recognised: $(type_of "$work/renamed.dat")"
[[ "$(type_of "$work/notes.txt")" != application/x-quake3-bsp ]] || fail "a text file is taken for a level"

# ---- the thumbnailer's command, substituted as a file manager does, started from another folder ----
thumbnailer=$prefix/share/thumbnailers/bspview.thumbnailer
grep -qx 'MimeType=application/x-quake3-bsp;' "$thumbnailer" || fail "the thumbnailer does not name the level type"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
elsewhere=$work/elsewhere
mkdir -p "$elsewhere" "$work/out"
# thumbnail INPUT OUTPUT SIZE: runs the command (stdout to $work/stdout) within the bounds of any
# refusal, 20 s and 512 MB resident; prints nothing; fails if a bound was passed.
thumbnail() {
  local args=() word
  for word in $exec_line; do
    case $word in
      %i) args+=("$1") ;;
      %o) args+=("$2") ;;
      %s) args+=("$3") ;;
      *) args+=("$word") ;;
    esac
  done
  # time waits for timeout, whose figures include the thumbnailer's.
  (cd "$elsewhere" && PATH=$prefix/bin:$PATH /usr/bin/time -f '%M' -o "$work/rss" timeout -s KILL 20 \
    "${args[@]}" > "$work/stdout" 2> "$work/stderr")
  local status=$?
  local rss
  rss=$(tail -n1 "$work/rss" 2> /dev/null)
  if [[ $status -eq 137 || ! "$rss" =~ ^[0-9]+$ ]]; then
    fail "thumbnailing $1 did not end within 20 s"
  elif ((rss > 512 * 1024)); then
    fail "thumbnailing $1 took $rss KB"
  fi
  return $status
}
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1" 2> /dev/null; }

if thumbnail "$level" "$work/out/level.png" 256; then
  [[ "$(png_size "$work/out/level.png")" == 256x192 ]] ||
    fail "the thumbnail is $(png_size "$work/out/level.png"), not 256x192 (longer side 256, 4:3)"
  # With --level-data the textures are found from the level's own path, wherever the command starts.
  if [[ "$(cat "$work/stdout")" =~ textures_failed=([0-9]+)/([0-9]+) ]]; then
    ((BASH_REMATCH[1] < BASH_REMATCH[2])) ||
      fail "no texture found for the thumbnail (lightmaps only: --level-data did not find the data folder)"
  else
    fail "no statistics from the thumbnailer: $(cat "$work/stdout")"
  fi
else
  fail "the thumbnailer failed on a real level: $(cat "$work/stderr")"
fi
[[ -z "$(ls -A "$elsewhere")" ]] || fail "the thumbnailer wrote into the folder it was started in: $(ls -A "$elsewhere")"
rm -f "$work/out/level.png"

# Files that are no level: refused with a non-zero exit, and nothing written anywhere.
hostile=$work/hostile
mkdir -p "$hostile"
: > "$hostile/empty.bsp"
printf 'hello\n' > "$hostile/text.bsp"
head -c 100 "$level" > "$hostile/short-header.bsp"
head -c 300000 /dev/urandom > "$hostile/garbage.bsp"
mkdir "$hostile/folder.bsp"
mkfifo "$hostile/fifo.bsp"
ln -s /dev/zero "$hostile/zero.bsp"
ln -s "$hostile/missing-target" "$hostile/dangling.bsp"
for file in "$hostile"/*.bsp; do
  name=$(basename "$file" .bsp)
  if thumbnail "$file" "$work/out/$name.png" 128; then
    fail "the thumbnailer accepted $name"
  fi
  [[ -z "$(ls -A "$work/out")" ]] && [[ -z "$(ls -A "$elsewhere")" ]] ||
    fail "the thumbnailer left files after refusing $name: $(ls -A "$work/out" "$elsewhere")"
  rm -f "$work/out"/*
done
# Malformed levels made from a real one: each refused as above or drawn at the size asked for.
python3 "$source_dir/tests/e2e/malformed_levels.py" "$level" "$work/malformed" > "$work/malformed.list" ||
  fail "could not write the malformed levels"
while read -r file; do
  name=$(basename "$file" .bsp)
  if thumbnail "$file" "$work/out/$name.png" 128; then
    [[ "$(png_size "$work/out/$name.png")" == 128x96 ]] || fail "$name drawn, but not as a 128x96 PNG"
  elif [[ -n "$(ls -A "$work/out")" ]]; then
    fail "the thumbnailer refused $name but left $(ls -A "$work/out")"
  fi
  [[ -z "$(ls -A "$elsewhere")" ]] || fail "the thumbnailer wrote into its start folder for $name"
  rm -f "$work/out"/*
done < "$work/malformed.list"

# ---- the .deb: the same files under /usr, its library dependencies computed ----
if (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1); then
  deb=$(ls "$work/package"/*.deb 2> /dev/null | head -n1)
  if [[ -z "$deb" ]]; then
    fail "cpack made no .deb"
  else
    packed=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
    [[ "$packed" == "$expected" ]] || fail "the .deb holds other files: $(diff <(echo "$expected") <(echo "$packed"))"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ "$depends" == *libgtk-3-0* && "$depends" == *libc6* ]] || fail "the .deb's dependencies were not computed: $depends"
  fi
else
  fail "cpack -G DEB failed: $(tail -n 20 "$work/cpack.log")"
fi

if ((failures > 0)); then
  echo "install: $failures checks failed" >&2
  exit 1
fi
echo "install: every check passed"
