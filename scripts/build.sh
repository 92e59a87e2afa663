#!/usr/bin/env bash
# Configures and builds bspview.
#   scripts/build.sh [release|asan|win32|fuzz]...   (default: release)
#     release  build/release: the viewer, the tests and the benchmarks, optimised
#     asan     build/asan: the same with AddressSanitizer and UndefinedBehaviorSanitizer, no benchmarks
#     win32    build/win32: the 32-bit Windows executable, cross-built with mingw-w64
#     fuzz     build/fuzz: the libFuzzer targets, with clang and the sanitizers
# Extra CMake arguments can be given in BSPVIEW_CMAKE_ARGS.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
extra=()
if [[ -n "${BSPVIEW_CMAKE_ARGS:-}" ]]; then
  read -r -a extra <<< "$BSPVIEW_CMAKE_ARGS"
fi

configure_and_build() {
  local dir=$1
  shift
  local start=$SECONDS
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" "${extra[@]}" > "$root/$dir.configure.log" 2>&1 || {
    cat "$root/$dir.configure.log" >&2
    echo "build: configuring $dir failed" >&2
    return 1
  }
  ninja -C "$root/$dir" -j "$jobs" || {
    echo "build: building $dir failed" >&2
    return 1
  }
  echo "build: $dir built in $((SECONDS - start)) s"
}

build_one() {
  mkdir -p "$root/build"
  case "$1" in
    release)
      configure_and_build build/release -DCMAKE_BUILD_TYPE=Release ;;
    asan)
      # -O1 -g1: about half the build time of -O2 -g, and still file:line in every report.
      configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
        "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" -DBSPVIEW_SANITIZE=ON -DBSPVIEW_BENCH=OFF ;;
    win32)
      configure_and_build build/win32 -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" ;;
    fuzz)
      configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
        "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DBSPVIEW_FUZZ=ON -DBSPVIEW_SANITIZE=ON -DBSPVIEW_TESTS=OFF \
        -DBSPVIEW_BENCH=OFF ;;
    *)
      echo "usage: $0 [release|asan|win32|fuzz]..." >&2
      return 2 ;;
  esac
}

[[ $# -gt 0 ]] || set -- release
for configuration in "$@"; do
  build_one "$configuration"
done
