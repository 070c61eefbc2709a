#!/usr/bin/env bash
# Builds and runs every test: the Linux build; a soak of its suite against hostile tools
# (scripts/soak.sh) and 1,000 interrupts in its first milliseconds (scripts/early-interrupts.sh);
# its suite under Bazel in two shards, its installed package used by a project of its own, the
# README's report commands, and its JUnit file read by the JUnit consumers of CI pages
# (scripts/test-junit-viewers.sh); the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; the runner's tests under ThreadSanitizer; the fuzz targets for a
# bounded time each (scripts/fuzz.sh); and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows bazel junit
jobs=$(nproc)

run_build() {  # build dir, test label ("" for every test), cmake options...
  local dir=$1 label=$2; shift 2
  echo "==== $dir ${label:-all tests}"
  cmake -S . -B "$dir" "$@" >/dev/null
  if [[ -n "$label" ]]; then
    cmake --build "$dir" -j "$jobs" --target "${label}_tests"
    ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs" -L "$label"
  else
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs"
  fi
}

run_build build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "==== soak: 1000 runs, 20 at a time"
scripts/soak.sh build 1000 20
echo "==== 1000 interrupts in the first 5 ms, four workers"
scripts/early-interrupts.sh build 1000 8
scripts/test-bazel.sh build
scripts/test-consumer.sh build
scripts/test-readme.sh
scripts/test-junit-viewers.sh build
run_build build-asan "" -DCMAKE_BUILD_TYPE=Debug -DCASERUN_SANITIZE=address,undefined
run_build build-tsan runner -DCMAKE_BUILD_TYPE=Debug -DCASERUN_SANITIZE=thread
echo "==== fuzzing"
# Eight targets at 30 s each keep the whole command within its time on two cores; fuzz.sh alone
# gives each 50 s, and FUZZ_SECONDS set here is passed on.
FUZZ_SECONDS=${FUZZ_SECONDS:-30} scripts/fuzz.sh
if [[ -f cmake/mingw-w64.cmake && -x scripts/test-windows.sh ]]; then
  scripts/test-windows.sh
fi
echo "all tests passed"
