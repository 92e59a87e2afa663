#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration and runs every test.
#   release  unit and end-to-end tests (ctest; each test on a private Xvfb)
#   asan     unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   win32    the Windows cross-build must build
#   fuzz     each fuzz target for a bounded time (BSPVIEW_FUZZ_SECONDS, default 30), when there are any
# The last line is "N passed, N failed"; the exit status is non-zero on any failure.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
started=$SECONDS
jobs=$(nproc)
fuzz_seconds=${BSPVIEW_FUZZ_SECONDS:-30}
logs="$root/build/logs"

passed=0
failed=0
skipped=0
report=()

note() {  # note RESULT NAME SECONDS [DETAIL]
  report+=("$(printf '%-7s %-34s %5ss  %s' "$1" "$2" "$3" "${4:-}")")
}

# step NAME COMMAND...: one counted step; its output goes to the console and to build/logs/NAME.log.
step() {
  local name=$1 start=$SECONDS status
  shift
  echo "==> $name"
  "$@" 2>&1 | tee "$logs/$name.log"
  status=${PIPESTATUS[0]}
  if [[ $status -eq 0 ]]; then
    passed=$((passed + 1))
    note PASS "$name" $((SECONDS - start))
  else
    failed=$((failed + 1))
    note FAIL "$name" $((SECONDS - start)) "(status $status, log build/logs/$name.log)"
  fi
  return "$status"
}

# A build that is not counted when it succeeds: its tests are. A failed build counts as one failure.
build() {
  local configuration=$1 start=$SECONDS
  echo "==> build $configuration"
  if bash scripts/build.sh "$configuration" 2>&1 | tee "$logs/build-$configuration.log"; [[ ${PIPESTATUS[0]} -eq 0 ]]; then
    note BUILT "build $configuration" $((SECONDS - start))
    return 0
  fi
  failed=$((failed + 1))
  note FAIL "build $configuration" $((SECONDS - start)) "(log build/logs/build-$configuration.log)"
  return 1
}

# ctest_run CONFIGURATION CTEST-ARGS...: every ctest test counts.
ctest_run() {
  local configuration=$1 start=$SECONDS junit="$root/build/$1/ctest-junit.xml" line counts
  shift
  echo "==> ctest $configuration"
  rm -f "$junit"
  # Every test brings its own Xvfb (tests/with_display.sh, tests/e2e/lib.sh).
  ctest --test-dir "build/$configuration" -j "$jobs" --output-on-failure --output-junit "$junit" "$@" \
    2>&1 | tee "$logs/ctest-$configuration.log"
  local first=1
  while IFS= read -r line; do
    if [[ $first -eq 1 ]]; then
      read -r -a counts <<< "$line"
      passed=$((passed + counts[0]))
      failed=$((failed + counts[1]))
      skipped=$((skipped + counts[2]))
      note TESTS "ctest $configuration" $((SECONDS - start)) \
        "${counts[0]} passed, ${counts[1]} failed, ${counts[2]} skipped"
      first=0
    else
      report+=("          $line")
    fi
  done < <(python3 scripts/ctest_tally.py "$junit")
}

fuzz() {
  local scripts=() script target fuzz_dir="$root/build/fuzz"
  shopt -s nullglob
  scripts=(tests/*/run_fuzz.sh)
  local sources=(fuzz/*_fuzz.cpp)
  shopt -u nullglob
  if [[ ${#sources[@]} -eq 0 && ${#scripts[@]} -eq 0 ]]; then
    note SKIP "fuzz" 0 "(no fuzz targets yet)"
    return
  fi
  build fuzz || return
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  # An area's own script (tests/<area>/run_fuzz.sh SECONDS FUZZER) knows the corpus of <area>_fuzz;
  # every other target runs here on a corpus of its own.
  local covered=" "
  for script in "${scripts[@]}"; do
    local area
    area=$(basename "$(dirname "$script")")
    covered+="${area}_fuzz "
    step "fuzz-${area}_fuzz" bash "$script" "$fuzz_seconds" "$root/build/fuzz/fuzz/${area}_fuzz"
  done
  for source in "${sources[@]}"; do
    target=$(basename "$source" .cpp)
    [[ "$covered" == *" $target "* ]] && continue
    mkdir -p "$fuzz_dir/corpus/$target" "$fuzz_dir/findings/$target" "$fuzz_dir/run"
    # Run in an empty folder: file names in the inputs resolve against the current directory.
    step "fuzz-$target" env -C "$fuzz_dir/run" "$fuzz_dir/fuzz/$target" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=2048 -timeout=10 -close_fd_mask=2 -verbosity=0 -print_final_stats=1 \
      -artifact_prefix="$fuzz_dir/findings/$target/" "$fuzz_dir/corpus/$target"
  done
}

mkdir -p "$logs"
echo "==> dependencies"
if ! bash scripts/deps.sh test; then
  echo "test: installing the dependencies failed"
  echo "0 passed, 1 failed"
  exit 1
fi
install_seconds=$((SECONDS - started))
if data=$(bash scripts/levels.sh); then
  export BSPVIEW_DATA="$data"
else
  echo "test: unpacking the levels failed; tests that need them will fail"
fi
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# Every C++ file as the tree's .clang-format lays it out.
step format bash -c 'git ls-files -z "*.cpp" "*.h" | xargs -0 clang-format --dry-run --Werror'

if build release; then
  ctest_run release
fi
if build asan; then
  ctest_run asan -L unit
fi
step win32-cross-build bash scripts/build.sh win32
fuzz

echo
echo "==> summary (dependencies ${install_seconds}s, total $((SECONDS - started))s on $jobs cores)"
printf '%s\n' "${report[@]}"
[[ $skipped -gt 0 ]] && echo "$skipped skipped (not counted)"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
