#!/usr/bin/env bash
# The levels of Debian's OpenArena packages as one collection (every .pk3 of openarena-data, -081-maps,
# -081-misc, -081-textures, -085-data, -088-data, -oacmp1, each an add-on over baseoa): levels per second
# of `bsprender --batch` with 1, 2, 4, 8 and all cores, against one plain bsprender process per level in
# sequence, and through a Slurm array of 4 tasks on a one-node cluster started here; peak memory per worker.
#   bench/collection.sh [BSPRENDER]   (default build/release/bsprender); ROUNDS=2 repeats the table
# Installs the packages it lacks (apt-get; sudo when not root). The Slurm row needs root (slurmd).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bsprender=$(cd "$(dirname "${1:-$root/build/release/bsprender}")" && pwd)/$(basename "${1:-bsprender}")
rounds=${ROUNDS:-1}
packages=(openarena-data openarena-081-maps openarena-081-misc openarena-081-textures openarena-085-data
  openarena-088-data openarena-oacmp1)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null | grep -qx installed || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
base=/usr/share/games/openarena/baseoa
work=$(mktemp -d)
slurm_started=0
cleanup() {
  [[ $slurm_started -eq 1 ]] && slurm_stop
  rm -rf "$work"
}
trap cleanup EXIT
# Each archive once (the server package links the same files).
for package in "${packages[@]}"; do dpkg -L "$package" | grep '\.pk3$'; done | xargs realpath | sort -u > "$work/list.txt"
options=(--textures "$base" --archives --shaders --patches)
cores=$(nproc)
now_ms() { date +%s%3N; }
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.2f", n / (ms / 1000) }'; }
# The workers' peak resident memory from the records: median and largest, MB.
memory() {
  python3 - "$1" << 'PY'
import glob, json, sys
peaks = sorted(json.load(open(f))["memory"]["peak_kb"] / 1024 for f in glob.glob(sys.argv[1] + "/*/*.json"))
peaks = [p for p in peaks if p > 0]
print("%.0f %.0f" % (peaks[len(peaks) // 2], peaks[-1]) if peaks else "- -")
PY
}
# Levels only: an archive that holds none has a record too (@archive.json).
records() { find "$1" -name '*.json' -not -name 'index.json' -not -name '@archive.json' | wc -l; }

row() { printf '| %-34s | %7s | %8s | %9s | %13s | %11s |\n' "$@"; }

run_round() {
  row "run" "records" "seconds" "levels/s" "median MB/wkr" "max MB/wkr"
  row "---" "---" "---" "---" "---" "---"
  local jobs out start ms n
  for jobs in 1 2 4 8 "$cores"; do
    out="$work/j$jobs"
    rm -rf "$out"
    start=$(now_ms)
    "$bsprender" --batch "$work/list.txt" -o "$out" -j "$jobs" "${options[@]}" > "$work/j$jobs.out" 2> "$work/j$jobs.err" || true
    ms=$(($(now_ms) - start))
    n=$(records "$out")
    read -r median largest < <(memory "$out")
    row "bsprender --batch -j $jobs" "$n" "$(awk -v ms="$ms" 'BEGIN { printf "%.1f", ms / 1000 }')" \
      "$(rate "$n" "$ms")" "$median" "$largest"
  done
  # One plain bsprender per level, one after another: the add-on linked in last, as the game would read it.
  local archive member name game peak=0 n=0
  start=$(now_ms)
  while read -r archive; do
    game="$work/game"
    rm -rf "$game"
    mkdir -p "$game"
    ln -s "$base"/*.pk3 "$game/"
    ln -sf "$archive" "$game/zzzz-addon.pk3"
    while read -r member; do
      name=$(basename "$member")
      /usr/bin/time -f '%M' -o "$work/time.txt" "$bsprender" --textures "$game" --archives --shaders --patches --spawn \
        -o "$work/plain.png" "maps/$name" > /dev/null 2>&1 || true
      peak=$(awk -v a="$peak" -v b="$(cat "$work/time.txt" | tail -1)" 'BEGIN { print (b > a ? b : a) }')
      n=$((n + 1))
    done < <(unzip -Z1 "$archive" | grep -iE '^maps/[^/]+\.bsp$')
  done < "$work/list.txt"
  ms=$(($(now_ms) - start))
  row "one bsprender per level, in turn" "$n" "$(awk -v ms="$ms" 'BEGIN { printf "%.1f", ms / 1000 }')" \
    "$(rate "$n" "$ms")" "-" "$((peak / 1024))"
  # The Slurm array: 4 tasks of a quarter of the cores each, on a one-node cluster.
  if [[ $(id -u) -eq 0 ]] && command -v slurmd > /dev/null; then
    if [[ $slurm_started -eq 0 ]]; then
      # shellcheck source=../tests/e2e/slurm_cluster.sh
      source "$root/tests/e2e/slurm_cluster.sh"
      slurm_start "$work/slurm" && slurm_started=1
    fi
    if [[ $slurm_started -eq 1 ]]; then
      out="$work/slurm-out"
      rm -rf "$out"
      start=$(now_ms)
      BSPRENDER=$bsprender sbatch --wait --array=0-3 --cpus-per-task=$((cores / 4)) --chdir="$work" \
        --output="$work/task-%A_%a.out" "$root/scripts/cluster/bsprender-array.sbatch" "$work/list.txt" "$out" \
        "${options[@]}" > /dev/null 2>&1 || true
      # Until the last task wrote its last line: sbatch --wait itself polls only every few seconds.
      ms=$(python3 -c 'import glob, os, sys; print(int(max(os.stat(f).st_mtime_ns for f in glob.glob(sys.argv[1])) / 1e6) - int(sys.argv[2]))' \
        "$work/task-*.out" "$start")
      rm -f "$work"/task-*.out
      n=$(records "$out")
      read -r median largest < <(memory "$out")
      row "Slurm array, 4 tasks x $((cores / 4)) cores" "$n" \
        "$(awk -v ms="$ms" 'BEGIN { printf "%.1f", ms / 1000 }')" "$(rate "$n" "$ms")" "$median" "$largest"
    fi
  fi
}

echo "collection: $(wc -l < "$work/list.txt") archives; $cores cores; $(date -u +%FT%TZ)"
for round in $(seq 1 "$rounds"); do
  echo
  echo "round $round:"
  run_round
done
