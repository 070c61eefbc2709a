#!/usr/bin/env bash
# Builds the suite and the bundled stand-in vorn, then runs the suite against it.
# Extra arguments go to the suite (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCASERUN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target auto_pick_integration vorn
exec build/bin/auto_pick_integration "$@"
