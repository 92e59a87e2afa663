#!/usr/bin/env bash
# The headless bsprender and the windowed viewer draw the same opening frame of a real level:
# the viewer under Xvfb, started on maps/oasago2.bsp, against `bsprender --overlay` at the same pose.
# Usage: test_bsprender_matches_viewer.sh path/to/bspview   (BSPVIEW_SOURCE_DIR, BSPVIEW_BINARY_DIR set)
set -euo pipefail

viewer=${1:?usage: $0 path/to/bspview}
source_dir=${BSPVIEW_SOURCE_DIR:?}
tool=${BSPVIEW_BINARY_DIR:?}/bsprender
level=maps/oasago2.bsp
# Per-channel difference that still counts as equal, and how many pixels may differ beyond it.
fuzz=3%
max_differing=480  # 0.1% of 800x600

if [[ ! -f /usr/share/games/openarena/baseoa/pak6-patch088.pk3 ]]; then
  echo "skipped: OpenArena levels are not installed"
  exit 0
fi
data=$(bash "$source_dir/scripts/levels.sh")
work=$(mktemp -d /tmp/bsprender-e2e.XXXXXX)
xvfb_pid=
viewer_pid=
cleanup() {
  [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The tool first: it needs no display.
(cd "$data" && "$tool" "$level" --overlay -o "$work/tool.png") > "$work/tool.txt"
echo "bsprender: $(cat "$work/tool.txt")"

display=
for n in $(seq 71 130); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=:$n
    break
  fi
done
[[ -n $display ]] || { echo "FAIL: no free X display number"; exit 1; }
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do
  xdotool getdisplaygeometry > /dev/null 2>&1 && break
  sleep 0.05
done

(cd "$data" && GSETTINGS_BACKEND=memory exec "$viewer" "$level") > "$work/viewer.log" 2>&1 &
viewer_pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^\[Karuvel\] BSP Viewer for D3D$' 2>/dev/null | head -1 || true)
  [[ -n $window ]] && break
  kill -0 "$viewer_pid" 2>/dev/null || { echo "FAIL: the viewer exited"; cat "$work/viewer.log"; exit 1; }
  sleep 0.05
done
[[ -n $window ]] || { echo "FAIL: the viewer's window did not appear"; exit 1; }
# Loading takes well under a second; give the frames time to settle on screen.
sleep 2

# The client area is the window's bottom 800x600, under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
if (( WIDTH != 800 || HEIGHT < 600 )); then
  echo "FAIL: window is ${WIDTH}x${HEIGHT}, expected 800 wide with a 800x600 client area"
  exit 1
fi
client_y=$((Y + HEIGHT - 600))
import -window root -crop "800x600+$X+$client_y" +repage "$work/viewer.png"

# Line 1 of the overlay shows the frame rate, which differs: mask its band in both pictures.
mask=(-fill black -draw "rectangle 0,9 799,31")
convert "$work/viewer.png" "${mask[@]}" "$work/viewer-masked.png"
convert "$work/tool.png" "${mask[@]}" "$work/tool-masked.png"

differing=$(compare -metric AE -fuzz "$fuzz" "$work/viewer-masked.png" "$work/tool-masked.png" \
              "$work/diff.png" 2>&1 || true)
# ImageMagick may print large counts in exponent form.
differing=$(awk '{ printf "%d", $1 }' <<< "$differing")
echo "pixels differing beyond $fuzz: $differing (allowed $max_differing)"
if ! [[ $differing =~ ^[0-9]+$ ]] || (( differing > max_differing )); then
  keep=/tmp/bsprender-e2e-failure
  rm -rf "$keep" && cp -r "$work" "$keep"
  echo "FAIL: bsprender's frame differs from the viewer's (pictures kept in $keep)"
  exit 1
fi
echo "PASS"
