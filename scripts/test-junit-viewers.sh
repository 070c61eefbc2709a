#!/usr/bin/env bash
# Feeds the JUnit file of a passing, a failing and an ignored-case run of the suite, and of the
# runner's synthetic case table (every kind of ending), to the JUnit consumers of CI pages:
# junitparser, xmllint with the schema, and from npm junit2json, junit-viewer (its page opened in
# headless Chromium), junit-cli-report-viewer and junit-to-ctrf; fails unless each shows each
# failure's message. The npm packages are installed from the committed lock file into
# BUILD_DIR/junit-viewers.
#
# Usage: scripts/test-junit-viewers.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh junit
build=${1:-build}

echo "==== JUnit consumers ($build)"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target auto_pick_integration vorn fake_vorn synthetic_cases >/dev/null

viewers=$(realpath "$build")/junit-viewers
mkdir -p "$viewers"
cp scripts/junit-viewers/package.json scripts/junit-viewers/package-lock.json "$viewers/"
(cd "$viewers" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/junit-viewers/check.py check "$(realpath "$build")" "$viewers" "$work" \
  tests/golden/reports/junit-10.xsd
