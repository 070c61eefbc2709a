#!/usr/bin/env bash
# Runs the built suite as a Bazel test in two shards, offline, and checks what Bazel got: both
# shards passed, together they ran each case exactly once, and each shard's test.xml is the
# suite's own JUnit document. Takes the CMake build directory (default build), which must hold
# bin/auto_pick_integration and bin/vorn.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh bazel

build=$(cd "${1:-build}" && pwd)
work=$build/bazel
workspace=$root/integrations/bazel
platforms=/usr/share/bazel/tools/platforms
mkdir -p "$work"

# The suite's executables as a repository of their own.
suite_bin=$work/suite_bin
mkdir -p "$suite_bin"
echo 'workspace(name = "suite_bin")' >"$suite_bin/WORKSPACE"
echo 'exports_files(["auto_pick_integration", "vorn"])' >"$suite_bin/BUILD"
ln -sf "$build/bin/auto_pick_integration" "$build/bin/vorn" "$suite_bin/"

bazel=(bazel "--output_user_root=$work/root")
stop_server() { (cd "$workspace" && "${bazel[@]}" shutdown) >/dev/null 2>&1 || true; }
trap stop_server EXIT

echo "==== Bazel: //:auto_pick_integration in two shards"
cd "$workspace"
status=0
"${bazel[@]}" test //:auto_pick_integration \
  --override_repository=suite_bin="$suite_bin" \
  --override_repository=platforms="$platforms" \
  --override_repository=rules_cc="$workspace/stand_ins/rules_cc" \
  --override_repository=rules_java="$workspace/stand_ins/rules_java" \
  --override_repository=remote_coverage_tools="$workspace/stand_ins/remote_coverage_tools" \
  --spawn_strategy=standalone --symlink_prefix=/ --nocache_test_results --test_output=errors \
  --color=no --curses=no \
  || status=$?
logs=$("${bazel[@]}" info bazel-testlogs 2>/dev/null)/auto_pick_integration
cd "$root"

for shard in 1 2; do
  echo "---- shard $shard of 2: test.log"
  cat "$logs/shard_${shard}_of_2/test.log"
done
((status == 0)) || { echo "Bazel test failed (status $status)" >&2; exit 1; }

# Each shard's test.xml is the suite's JUnit document, valid against the CI schema; together
# the shards ran every case the suite lists, each once.
for shard in 1 2; do
  xml=$logs/shard_${shard}_of_2/test.xml
  head -c 120 "$xml" | grep -q '^<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test"' \
    || { echo "shard $shard: test.xml is not the suite's JUnit document:" >&2; cat "$xml" >&2; exit 1; }
  xmllint --noout --schema tests/golden/reports/junit-10.xsd "$xml"
done
ran=$(cat "$logs"/shard_{1,2}_of_2/test.xml | grep -o '<testcase [^>]*name="[^"]*"' | sed 's/.* name="//; s/"$//' | sort)
listed=$("$build/bin/auto_pick_integration" --list -q | sed 's/: test$//' | sort)
if [[ "$ran" != "$listed" ]]; then
  printf 'the shards ran:\n%s\nthe suite lists:\n%s\n' "$ran" "$listed" >&2
  exit 1
fi
echo "both shards passed; together they ran each of the $(wc -l <<<"$listed") cases once"
