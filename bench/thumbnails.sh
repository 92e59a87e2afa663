#!/usr/bin/env bash
# Thumbnails every level of the test data at 256 px as a file manager makes them: the thumbnailer's own
# command line (resources/desktop/bspview.thumbnailer), one fresh process per file. First one after
# another (median and total wall time per thumbnail), then all at once on every core (total).
#   bench/thumbnails.sh [BSPRENDER]   (default build/release/bsprender)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bsprender=$(cd "$(dirname "${1:-$root/build/release/bsprender}")" && pwd)/$(basename "${1:-bsprender}")
data=${BSPVIEW_DATA:-$("$root/scripts/levels.sh")}
size=${SIZE:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

exec_line=$(sed -n 's/^Exec=//p' "$root/resources/desktop/bspview.thumbnailer")
# The command for one level, one argument a line, as a file manager substitutes it.
command_for() {
  local word
  for word in $exec_line; do
    case $word in
      bsprender) echo "$bsprender" ;;
      %i) echo "$1" ;;
      %o) echo "$work/$(basename "$1" .bsp).png" ;;
      %s) echo "$size" ;;
      *) echo "$word" ;;
    esac
  done
}
now_ms() { date +%s%3N; }

levels=("$data"/maps/*.bsp)
times=()
start=$(now_ms)
failed=0
for level in "${levels[@]}"; do
  mapfile -t args < <(command_for "$level")
  t0=$(now_ms)
  (cd "$work" && "${args[@]}" > /dev/null 2>&1) || failed=$((failed + 1))
  times+=($(($(now_ms) - t0)))
done
total=$(($(now_ms) - start))
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -n1)
echo "one after another: ${#levels[@]} thumbnails of ${size} px, median ${median} ms, slowest ${slowest} ms," \
  "total ${total} ms ($failed failed)"

rm -f "$work"/*.png
cores=$(nproc)
export -f command_for
export exec_line bsprender work size
start=$(now_ms)
printf '%s\n' "${levels[@]}" |
  xargs -d '\n' -P "$cores" -I{} bash -c 'mapfile -t args < <(command_for "$1"); cd "$work" && "${args[@]}" > /dev/null 2>&1' \
    _ {} || true
total=$(($(now_ms) - start))
made=$(ls "$work"/*.png 2> /dev/null | wc -l)
echo "all at once on $cores cores: $made of ${#levels[@]} thumbnails in ${total} ms"
