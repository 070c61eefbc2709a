#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 and runs the tests and the suite under Wine.
# The build directory (default build-win) holds GoogleTest for the target and the Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh windows

build=${1:-build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/mingw-deps
jobs=$(nproc)

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

if [[ ! -f $deps/gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "==== GoogleTest for x86_64-w64-mingw32"
  cmake -S /usr/src/googletest -B "$deps/gtest-build" --toolchain "$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$deps/gtest" >/dev/null
  cmake --build "$deps/gtest-build" -j "$jobs"
  cmake --install "$deps/gtest-build" >/dev/null
fi

# One Wine server for the whole run. A Wine process that had to start the server itself would
# hand it the test's output pipes, and every later run would wait for them to close. The server
# and the prefix set-up get no terminal and no pipe of ours.
echo "==== Wine prefix $WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -f -p </dev/null >/dev/null 2>&1 &
server_pid=$!
stop_server() {
  # Ends the Wine processes of this prefix (services started by wineboot), then its server.
  "$wineserver" -k 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT
"$wine" wineboot.exe -i </dev/null >/dev/null 2>&1

echo "==== $build"
cmake -S . -B "$build" --toolchain "$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGTest_DIR="$deps/gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs"
# A safety net: should a test process ever hang under Wine (as one did while exiting, before the
# runner's thread_locals became trivially destructible), it is timed out and run once more rather
# than holding the whole run.
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs" --timeout 180 --repeat until-pass:2

echo "==== suite under Wine"
"$wine" "$build/bin/auto_pick_integration.exe" || exit
echo "==== suite under Wine, JSON report"
CASERUN_PREVIEW=1 "$wine" "$build/bin/auto_pick_integration.exe" -Z unstable-options --format json >"$build/suite.json"
cat "$build/suite.json"
if command -v python3 >/dev/null; then
  python3 -c 'import json, sys; [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]' "$build/suite.json"
fi
