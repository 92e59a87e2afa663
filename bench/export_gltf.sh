#!/usr/bin/env bash
# What `bsprender --export` costs on three OpenArena levels (scripts/levels.sh): the run's wall time
# with and without the export (the difference is the export), load_ms (reading the level and its
# textures), the peak resident memory of each run (/usr/bin/time -v) and the size of the .glb.
# Wall times are medians of RUNS (default 5) fresh processes.
#   bench/export_gltf.sh [BSPRENDER]   (default build/release/bsprender)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bsprender=${1:-$root/build/release/bsprender}
runs=${RUNS:-5}
data=${BSPVIEW_DATA:-$("$root/scripts/levels.sh")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run: prints "wall_ms peak_kb load_ms".
run() {
  local log="$work/time.log" stats
  stats=$(cd "$data" && /usr/bin/time -v -o "$log" "$bsprender" "$@")
  local wall peak load
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s * 1000 }' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  load=$(sed -n 's/.*load_ms=\([0-9.]*\).*/\1/p' <<< "$stats")
  echo "$wall $peak $load"
}

printf '%-16s %9s %9s %10s %10s %10s %12s %10s\n' level load_ms plain_ms export_ms plain_peak export_peak glb_bytes triangles
for level in oasago2 oa_thor am_underworks2; do
  plain=() exported=()
  for ((i = 0; i < runs; i++)); do
    plain+=("$(run "maps/$level.bsp")")
    exported+=("$(run "maps/$level.bsp" --export "$work/$level.glb")")
  done
  load=$(printf '%s\n' "${plain[@]}" | awk '{ print $3 }' | median)
  plain_ms=$(printf '%s\n' "${plain[@]}" | awk '{ print $1 }' | median)
  export_ms=$(printf '%s\n' "${exported[@]}" | awk '{ print $1 }' | median)
  plain_peak=$(printf '%s\n' "${plain[@]}" | awk '{ print $2 }' | median)
  export_peak=$(printf '%s\n' "${exported[@]}" | awk '{ print $2 }' | median)
  size=$(stat -c %s "$work/$level.glb")
  triangles=$(python3 - "$work/$level.glb" <<'PY'
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
document = json.loads(data[20:20 + struct.unpack_from('<I', data, 12)[0]])
print(sum(document['accessors'][p['indices']]['count'] // 3 for m in document.get('meshes', []) for p in m['primitives']))
PY
)
  printf '%-16s %9s %9.0f %10.0f %9sK %9sK %12s %10s\n' "$level" "$load" "$plain_ms" "$((${export_ms%.*} - ${plain_ms%.*}))" \
    "$plain_peak" "$export_peak" "$size" "$triangles"
done
echo "(plain_ms: the whole run without --export; export_ms: what --export adds to it; peaks in KiB)"
