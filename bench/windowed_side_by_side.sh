#!/usr/bin/env bash
# The viewer's windowed frame rate beside bsprender's headless one and the peer's GL window, on
# oasago2 from the opening pose at 800x600, interleaved REPS times on one private Xvfb, so the ratios
# hold on a busy machine. Prints every run and the median frames per second of each.
#   bench/windowed_side_by_side.sh [BUILD_DIR]   (build/release)
# Env: REPS (5), FRAMES (300), PEER (the peer's program; built by shared/peers/build.sh beside the
# repository when unset and that script exists, else left out), BSPVIEW_DATA (else scripts/levels.sh).
# Compared at the median frame (bsprender's frame_ms is a median); the windowed bench and the peer
# also print their rate over the whole run, spikes of a busy machine included.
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
# Per run, the rate of the median frame (bsprender's frame_ms is a median, the others print one) and
# the rate over the whole run where there is one.
median_rate, whole_rate = {}, {}
for line in open(sys.argv[1]):
    name = line.split()[0]
    fields = dict(f.split('=', 1) for f in line.split()[1:] if '=' in f)
    frame = fields.get('frame_ms_median', fields.get('frame_ms'))
    if frame:
        median_rate.setdefault(name, []).append(1000 / float(frame))
    if name != 'bsprender' and 'fps' in fields:
        whole_rate.setdefault(name, []).append(float(fields['fps']))
for name, values in median_rate.items():
    whole = f", {statistics.median(whole_rate[name]):.1f} over whole runs" if name in whole_rate else ''
    print(f'{name}: {statistics.median(values):.1f} fps at the median frame{whole} ({len(values)} runs)')
for other in ('bsprender', 'peer'):
    if 'windowed' in median_rate and other in median_rate:
        ratio = statistics.median(median_rate['windowed']) / statistics.median(median_rate[other])
        print(f'windowed / {other} at the median frame: {ratio:.2f}')
PY
