#!/usr/bin/env bash
# Builds and runs every test: the Linux build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the runner's tests under ThreadSanitizer, and the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
jobs=$(nproc)

run_build() {  # name, ctest regex ("" for all), cmake options...
  local dir=$1 regex=$2; shift 2
  echo "==== $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  if [[ -n "$regex" ]]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R "$regex"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}

run_build build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build build-asan "" -DCMAKE_BUILD_TYPE=Debug -DCASERUN_SANITIZE=address,undefined
run_build build-tsan "runner" -DCMAKE_BUILD_TYPE=Debug -DCASERUN_SANITIZE=thread
if [[ -f cmake/mingw-w64.cmake && -x scripts/test-windows.sh ]]; then
  scripts/test-windows.sh
fi
echo "all tests passed"
