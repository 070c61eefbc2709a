#!/usr/bin/env bash
# Runs the built suite as a Bazel test in two shards, offline, and checks what Bazel got: both
# shards passed, together they ran each case exactly once, and each shard's test.xml is the
# suite's JUnit file for CI (a passing run also proves that the premature-exit file is removed,
# or Bazel would fail it). Then the rest of the test protocol: --test_filter runs only the named
# case, and a run against a failing tool leaves each failing case's run in the undeclared outputs.
# Takes the CMake build directory (default build), which must hold bin/auto_pick_integration,
# bin/vorn and test-bin/fake_vorn.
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

fake_vorn=$build/test-bin/fake_vorn
[[ -x $fake_vorn ]] || { echo "test-bazel.sh: $fake_vorn is missing; build the target fake_vorn" >&2; exit 1; }

# One `bazel test` of the suite with the given extra flags; its status in $status.
bazel_test() {
  status=0
  (cd "$workspace" && "${bazel[@]}" test //:auto_pick_integration \
    --override_repository=suite_bin="$suite_bin" \
    --override_repository=platforms="$platforms" \
    --override_repository=rules_cc="$workspace/stand_ins/rules_cc" \
    --override_repository=rules_java="$workspace/stand_ins/rules_java" \
    --override_repository=remote_coverage_tools="$workspace/stand_ins/remote_coverage_tools" \
    --spawn_strategy=standalone --symlink_prefix=/ --nocache_test_results --test_output=errors \
    --color=no --curses=no "$@") || status=$?
}

# The names of the testcases in both shards' test.xml, one a line, sorted.
cases_run() {
  cat "$logs"/shard_{1,2}_of_2/test.xml | grep -o '<testcase [^>]*name="[^"]*"' | sed 's/.* name="//; s/"$//' | sort
}

echo "==== Bazel: //:auto_pick_integration in two shards"
bazel_test
logs=$(cd "$workspace" && "${bazel[@]}" info bazel-testlogs 2>/dev/null)/auto_pick_integration

for shard in 1 2; do
  echo "---- shard $shard of 2: test.log"
  cat "$logs/shard_${shard}_of_2/test.log"
done
((status == 0)) || { echo "Bazel test failed (status $status)" >&2; exit 1; }

# Each shard's test.xml is the suite's JUnit file for CI (its testsuites named after the
# program), valid against the CI schema; together the shards ran every case the suite lists,
# each once.
for shard in 1 2; do
  xml=$logs/shard_${shard}_of_2/test.xml
  head -c 120 "$xml" | tr -d '\n' | grep -q '^<?xml version="1.0" encoding="UTF-8"?><testsuites name="auto_pick_integration"' \
    || { echo "shard $shard: test.xml is not the suite's JUnit document:" >&2; cat "$xml" >&2; exit 1; }
  xmllint --noout --schema tests/golden/reports/junit-10.xsd "$xml"
done
ran=$(cases_run)
listed=$("$build/bin/auto_pick_integration" --list -q | sed 's/: test$//' | sort)
if [[ "$ran" != "$listed" ]]; then
  printf 'the shards ran:\n%s\nthe suite lists:\n%s\n' "$ran" "$listed" >&2
  exit 1
fi
echo "both shards passed; together they ran each of the $(wc -l <<<"$listed") cases once"

echo "==== Bazel: --test_filter=emits_auto_pick_on_clean_startup"
bazel_test --test_filter=emits_auto_pick_on_clean_startup
((status == 0)) || { echo "the filtered Bazel test failed (status $status)" >&2; exit 1; }
ran=$(cases_run)
[[ $ran == emits_auto_pick_on_clean_startup ]] || { printf 'the filtered run ran:\n%s\n' "$ran" >&2; exit 1; }
echo "the filtered run ran emits_auto_pick_on_clean_startup alone"

# fake_vorn exiting 1 fails the one case that wants exit status 0; the others pass.
echo "==== Bazel: against a failing tool, with its run kept in the undeclared outputs"
bazel_test --test_env=CASERUN_BIN_EXE_vorn="$fake_vorn" --test_env=FAKE_VORN_MODE=exit1
((status == 3)) || { echo "the Bazel test against a failing tool gave status $status, not 3 (tests failed)" >&2; exit 1; }
kept=$work/kept
rm -rf "$kept"
mkdir -p "$kept"
for shard in 1 2; do
  outputs=$logs/shard_${shard}_of_2/test.outputs
  if [[ -f $outputs/outputs.zip ]]; then
    unzip -q -o "$outputs/outputs.zip" -d "$kept"
  elif [[ -d $outputs ]]; then
    cp -R "$outputs"/. "$kept"/
  fi
done
run=$kept/emits_auto_pick_on_clean_startup
for file in event.json stdout stderr exit_status; do
  [[ -f $run/$file ]] || { echo "the undeclared outputs lack $run/$file:" >&2; find "$kept" >&2; exit 1; }
done
[[ -d $run/home ]] || { echo "the undeclared outputs lack the copy of the home" >&2; exit 1; }
[[ $(cat "$run/exit_status") == 'ExitStatus(ExitStatus(1))' ]] || { echo "exit_status: $(cat "$run/exit_status")" >&2; exit 1; }
[[ $(cat "$run/stderr") == 'boom: config unreadable' ]] || { echo "stderr: $(cat "$run/stderr")" >&2; exit 1; }
grep -q '"source":"startup"' "$run/event.json" || { echo "event.json: $(cat "$run/event.json")" >&2; exit 1; }
others=$(find "$kept" -mindepth 1 -maxdepth 1 ! -name emits_auto_pick_on_clean_startup)
[[ -z $others ]] || { printf 'passing cases left outputs too:\n%s\n' "$others" >&2; exit 1; }
grep -h 'note: the run of vorn plugin-session-start is kept in ' "$logs"/shard_{1,2}_of_2/test.log \
  || { echo "no test.log names the kept run" >&2; exit 1; }
echo "the failing case's run is in the undeclared outputs: $(cd "$run" && find . -mindepth 1 | sort | tr '\n' ' ')"
