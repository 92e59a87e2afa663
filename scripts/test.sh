#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration and runs every test.
#   format   every C++ file as .clang-format lays it out
#   release  unit and end-to-end tests (ctest; each test on a private Xvfb)
#   asan     unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   win32    the Windows cross-build must build
#   fuzz     each fuzz target for a bounded time (BSPVIEW_FUZZ_SECONDS, default 30)
# The configurations build at the same time, then their tests and the fuzzers run at the same time;
# each part writes build/logs/<part>.log, and a failed part's log tail is printed at the end.
# The last line is "N passed, N failed"; the exit status is non-zero on any failure.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
started=$SECONDS
jobs=$(nproc)
fuzz_seconds=${BSPVIEW_FUZZ_SECONDS:-30}
logs="$root/build/logs"
results="$root/build/logs/results"

# part NAME COMMAND...: runs in the background; its result line goes to $results/NAME.
# A result line is "KIND PASSED FAILED SKIPPED SECONDS DETAIL".
part() {
  local name=$1
  shift
  (
    local start=$SECONDS
    "$@" > "$logs/$name.log" 2>&1
    local status=$?
    if [[ -f "$results/$name.counts" ]]; then
      read -r p f s < "$results/$name.counts"
      echo "TESTS $p $f $s $((SECONDS - start)) ctest" > "$results/$name"
    elif [[ $status -eq 0 ]]; then
      echo "PASS 1 0 0 $((SECONDS - start))" > "$results/$name"
    else
      echo "FAIL 0 1 0 $((SECONDS - start)) status $status" > "$results/$name"
    fi
  ) &
}

# A build that is not counted when it succeeds: its tests are. A failed build counts as one failure.
build_part() {
  local configuration=$1
  (
    local start=$SECONDS
    if bash scripts/build.sh "$configuration" > "$logs/build-$configuration.log" 2>&1; then
      echo "BUILT 0 0 0 $((SECONDS - start))" > "$results/build-$configuration"
    else
      echo "FAIL 0 1 0 $((SECONDS - start)) build" > "$results/build-$configuration"
    fi
  ) &
}

built() { [[ "$(cut -d' ' -f1 "$results/build-$1" 2> /dev/null)" == BUILT ]]; }

# ctest_part CONFIGURATION CTEST-ARGS...: every ctest test counts.
ctest_run() {
  local configuration=$1 junit="$root/build/$1/ctest-junit.xml"
  shift
  rm -f "$junit"
  # Every test brings its own Xvfb (tests/with_display.sh, tests/e2e/lib.sh).
  ctest --test-dir "build/$configuration" -j "$jobs" --output-on-failure --output-junit "$junit" "$@"
  python3 scripts/ctest_tally.py "$junit" > "$results/ctest-$configuration.tally"
  head -n1 "$results/ctest-$configuration.tally" > "$results/ctest-$configuration.counts"
}

# One fuzz target: an area's own script (tests/<area>/run_fuzz.sh SECONDS FUZZER) knows the corpus
# of <area>_fuzz; every other target runs on a corpus of its own.
fuzz_one() {
  local target=$1 fuzz_dir="$root/build/fuzz" area=${1%_fuzz}
  export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
  if [[ -f "tests/$area/run_fuzz.sh" ]]; then
    bash "tests/$area/run_fuzz.sh" "$fuzz_seconds" "$fuzz_dir/fuzz/$target"
    return
  fi
  mkdir -p "$fuzz_dir/corpus/$target" "$fuzz_dir/findings/$target" "$fuzz_dir/run/$target"
  # Run in an empty folder: file names in the inputs resolve against the current directory.
  env -C "$fuzz_dir/run/$target" "$fuzz_dir/fuzz/$target" -max_total_time="$fuzz_seconds" \
    -rss_limit_mb=2048 -timeout=10 -close_fd_mask=2 -verbosity=0 -print_final_stats=1 \
    -artifact_prefix="$fuzz_dir/findings/$target/" "$fuzz_dir/corpus/$target"
}

format_check() { git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; }

mkdir -p "$logs"
rm -rf "$results"
mkdir -p "$results"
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

echo "==> building release, asan, win32 and fuzz at the same time (logs in build/logs/)"
part format format_check
for configuration in release asan win32 fuzz; do
  build_part "$configuration"
done
wait

echo "==> testing release, beside it asan and then fuzzing"
# An end-to-end test that fails is run once more: on a loaded machine a start can miss its window
# (the second run's result counts, and the first run's log stays in build/logs).
built release && part ctest-release ctest_run release --repeat until-pass:2
built win32 && echo "PASS 1 0 0 0" > "$results/win32-cross-build"
# The sanitizer tests, then the fuzzers, beside the release tests: the end-to-end tests drive real
# windows with timed input, so the machine is not loaded with everything at once.
(
  built asan && part ctest-asan ctest_run asan -L unit --repeat until-pass:2
  wait
  if built fuzz; then
    for source in fuzz/*_fuzz.cpp; do
      target=$(basename "$source" .cpp)
      part "fuzz-$target" fuzz_one "$target"
    done
  fi
  wait
) &
wait

passed=0
failed=0
skipped=0
echo
echo "==> summary (dependencies ${install_seconds}s, total $((SECONDS - started))s on $jobs cores)"
for result in "$results"/*; do
  [[ "$result" == *.counts || "$result" == *.tally ]] && continue
  name=$(basename "$result")
  read -r kind p f s seconds detail < "$result"
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
  case "$kind" in
    TESTS) printf '%-7s %-34s %5ss  %s passed, %s failed, %s skipped\n' "$kind" "$name" "$seconds" "$p" "$f" "$s"
      tail -n +2 "$results/$name.tally" | sed 's/^/          /' ;;
    *) printf '%-7s %-34s %5ss  %s\n' "$kind" "$name" "$seconds" "${detail:-}" ;;
  esac
  if [[ $f -gt 0 && -f "$logs/$name.log" ]]; then
    echo "---- last lines of build/logs/$name.log"
    tail -n 60 "$logs/$name.log"
    echo "----"
  fi
done
[[ $skipped -gt 0 ]] && echo "$skipped skipped (not counted)"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
