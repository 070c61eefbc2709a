#!/usr/bin/env bash
# Installs the runner from a CMake build directory (default build) into a fresh prefix, then
# builds integrations/consumer, a project of its own, against the installed package in a folder
# outside the source tree, and checks that ctest runs its two cases as two tests: one passes, one
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "==== install $build into $work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/auto_pick_integration bin/vorn include/runner/entry.hpp include/platform/error/result.hpp \
         lib/cmake/caserun/caserunConfig.cmake; do
  [[ -e $work/prefix/$f ]] || { echo "not installed: $f" >&2; exit 1; }
done

echo "==== consumer project"
cp -r integrations/consumer "$work/consumer"
cmake -S "$work/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" -j "$(nproc)"
status=0
ctest --test-dir "$work/build" --no-tests=error -j 2 >"$work/ctest.txt" 2>&1 || status=$?
cat "$work/ctest.txt"
grep -Eq 'Test +#[0-9]+: adds_up \.+ +Passed' "$work/ctest.txt" &&
  grep -Eq 'Test +#[0-9]+: reports_a_failure \.+\*+Failed' "$work/ctest.txt" &&
  grep -q '50% tests passed, 1 tests failed out of 2' "$work/ctest.txt" && ((status != 0)) ||
  { echo "the consumer's ctest did not report one pass and one failure" >&2; exit 1; }
echo "consumer project: one pass, one failure, as declared"
