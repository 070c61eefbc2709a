#!/usr/bin/env bash
# Builds the suite and the bundled stand-in vorn in build-suite/ (tests off; build/ stays the full
# build with the tests), then runs the suite against it. Extra arguments go to the suite (try
# --help). The suite's report alone goes to standard output: everything this script and the build
# print goes to standard error, so `scripts/run-suite.sh ... --format json > report.json` holds the
# report only.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
scripts/setup.sh
cmake -S . -B build-suite -DCASERUN_TESTS=OFF >/dev/null
cmake --build build-suite -j "$(nproc)" --target auto_pick_integration vorn
exec build-suite/bin/auto_pick_integration "$@" 1>&3 3>&-
