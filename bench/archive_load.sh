#!/usr/bin/env bash
# Level load time from the archives against the same level loose, each a first load in a fresh process.
#   bench/archive_load.sh BSPRENDER [RUNS] [LEVEL...]
# Loose: in the unpacked data folder (scripts/levels.sh). Archives: in a folder that holds only the
# game's .pk3 files (links to BSPVIEW_PAKS, default /usr/share/games/openarena/baseoa), with --archives.
# Prints the median load_ms of each and their ratio, per level.
set -euo pipefail

render=$(realpath "$1")
runs=${2:-7}
shift $(($# >= 2 ? 2 : $#))
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
loose=$("$root/scripts/levels.sh")
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}
packed=$(mktemp -d)
trap 'rm -rf "$packed"' EXIT
ln -s "$paks"/*.pk3 "$packed/"
[[ $# -gt 0 ]] || set -- maps/oa_bases3.bsp maps/oa_ctf2.bsp maps/aggressor.bsp maps/oasago2.bsp

load_ms() {
  (cd "$1" && shift && "$render" "$@" 2>/dev/null) | sed -n 's/.*load_ms=\([0-9.]*\).*/\1/p'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The two kinds of run alternate, so a busy moment of the machine falls on both alike.
for level in "$@"; do
  a=()
  b=()
  for ((i = 0; i < runs; i++)); do
    a+=("$(load_ms "$loose" "$level")")
    b+=("$(load_ms "$packed" --archives "$level")")
  done
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v l="$level" -v a="$ma" -v b="$mb" \
    'BEGIN { printf "%-24s loose %7.1f ms  archives %7.1f ms  ratio %.2f\n", l, a, b, b / a }'
done
