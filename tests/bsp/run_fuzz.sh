#!/usr/bin/env bash
# Runs the level fuzzer for a bounded time on a corpus of small OpenArena levels (when installed)
# and synthetic levels. Exits non-zero when the fuzzer finds a crash, a hang or a leak.
#   tests/bsp/run_fuzz.sh [SECONDS] [FUZZER]
# FUZZER defaults to build-fuzz/fuzz/bsp_fuzz under the source tree, configured and built with clang
# (address and undefined-behaviour sanitizers) when missing.
set -euo pipefail

seconds=${1:-60}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fuzzer=${2:-$source_dir/build-fuzz/fuzz/bsp_fuzz}
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}

if [[ ! -x "$fuzzer" ]]; then
  build=$(dirname "$(dirname "$fuzzer")")
  cmake -S "$source_dir" -B "$build" -G Ninja -DBSPVIEW_FUZZ=ON -DBSPVIEW_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DBSPVIEW_TESTS=OFF -DBSPVIEW_BENCH=OFF >/dev/null
  ninja -C "$build" bsp_fuzz >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bsp-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts" "$work/run"
python3 "$source_dir/tests/bsp/make_fuzz_seeds.py" "$work/corpus"
if [[ -f "$paks/pak6-patch088.pk3" ]]; then
  # The smallest levels: whole real files keep every lump kind in the corpus, and stay quick to run.
  unzip -qqjo "$paks/pak6-patch088.pk3" maps/aggressor.bsp maps/am_lavactf.bsp maps/ps37ctf2.bsp \
    -d "$work/corpus" || true
else
  echo "run_fuzz: no OpenArena levels in $paks; synthetic seeds only" >&2
fi

# Texture names resolve against the current directory, a folder of the run's own: one small image,
# a FIFO by an image's name, and beside the folder a file that names with ".." would reach.
mkdir -p "$work/run/textures/fuzz"
printf '\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\30\0\377\0\0' > "$work/run/textures/fuzz/t0.tga"
mkfifo "$work/run/textures/fuzz/pipe.jpg"
cp "$work/run/textures/fuzz/t0.tga" "$work/outside.tga"
cd "$work/run"
# -close_fd_mask=2 silences the refusal lines; libFuzzer and the sanitizers still report.
# Tight bounds: every input must load or be refused in seconds and well under a gigabyte.
"$fuzzer" "$work/corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -close_fd_mask=2 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -n 40 || status=$?
status=${status:-0}
shopt -s nullglob
artifacts=("$work/artifacts"/*)
if [[ $status -ne 0 || ${#artifacts[@]} -gt 0 ]]; then
  findings="$(dirname "$(dirname "$fuzzer")")/findings/bsp_fuzz"
  mkdir -p "$findings"
  cp "${artifacts[@]}" "$findings/" 2>/dev/null || true
  echo "run_fuzz: FAILED (status $status); inputs kept in $findings" >&2
  exit 1
fi
echo "run_fuzz: no findings in ${seconds}s"
