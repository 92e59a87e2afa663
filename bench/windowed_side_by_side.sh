#!/usr/bin/env bash
# The viewer's windowed frame rate beside bsprender's headless one and the peer's GL window, on
# oasago2 from the opening pose at 800x600, interleaved REPS times on one private Xvfb, so the ratios
# hold on a busy machine. Prints every run and the median frames per second of each.
#   bench/windowed_side_by_side.sh [BUILD_DIR]   (build/release)
# Env: REPS (5), FRAMES (300), PEER (the peer's program; built by shared/peers/build.sh beside the
# repository when unset and that script exists, else left out), BSPVIEW_DATA (else scripts/levels.sh).
# bsprender's fps is 1000 / its median frame time; the other two count frames over the whole run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$root/build/release}")
reps=${REPS:-5}
frames=${FRAMES:-300}
data=${BSPVIEW_DATA:-$("$root/scripts/levels.sh")}
peer=${PEER:-}
for peers_build in "$root/../shared/peers/build.sh" "$root/../../shared/peers/build.sh"; do
  [[ -z "$peer" && -x "$peers_build" ]] && peer=$("$peers_build" | tail -n1)
done
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 BSPVIEW_DATA=$data

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
server=$!
trap 'kill $server 2> /dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 100; i++)); do
  grep -q '^[0-9]' "$work/display" && break
  sleep 0.1
done
display=:$(head -n1 "$work/display")

for ((rep = 0; rep < reps; rep++)); do
  DISPLAY=$display "$build/bench/bench_windowed_frames" "$frames" | sed 's/^/windowed /'
  (cd "$data" && "$build/bsprender" maps/oasago2.bsp --overlay --frames "$frames") |
    tr ' ' '\n' | awk -F= '$1 == "frame_ms" { printf "bsprender fps=%.1f frame_ms=%s\n", 1000 / $2, $2 }'
  if [[ -n "$peer" ]]; then
    DISPLAY=$display "$peer" maps/oasago2.bsp "$data" opengl "$frames" "$work/peer.png" |
      tr ' ' '\n' | grep -E '^(fps|frame_ms_median)=' | paste -sd' ' | sed 's/^/peer /'
  fi
done | tee "$work/runs"

python3 - "$work/runs" << 'PY'
import re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    found = re.search(r'(?:^| )fps=([\d.]+)', line)
    if found:
        runs.setdefault(line.split()[0], []).append(float(found.group(1)))
medians = {name: statistics.median(values) for name, values in runs.items()}
for name, value in medians.items():
    print(f'{name}: median fps {value:.1f} over {len(runs[name])} runs')
if 'windowed' in medians and 'bsprender' in medians:
    print(f"windowed / bsprender: {medians['windowed'] / medians['bsprender']:.2f}")
if 'windowed' in medians and 'peer' in medians:
    print(f"windowed / peer: {medians['windowed'] / medians['peer']:.2f}")
PY
