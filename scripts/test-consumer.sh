#!/usr/bin/env bash
# Installs the build (default build) into a fresh prefix and checks what was installed, moves the
# prefix elsewhere, and builds against the moved prefix: integrations/consumer (every discovery
# option at work, and a program with platform/ and runner/ folders of its own), every C++ and
# CMake example of the README and of docs/ as written (the first one's report compared with the README's), and
# programs through pkg-config. Then the tree added to a parent project (integrations/parent, and
# the README's FetchContent example): only the libraries are built, nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh consumer
root=$PWD
build=${1:-build}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-consumer: $*" >&2; exit 1; }

echo "==== install $build into $work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
for f in bin/auto_pick_integration \
         lib/libcaserun_platform.a lib/libcaserun_runner.a lib/libcaserun_main.a \
         lib/cmake/caserun/caserunConfig.cmake lib/cmake/caserun/caserunConfigVersion.cmake \
         lib/pkgconfig/caserun.pc lib/pkgconfig/caserun-main.pc; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done
[[ -z $(find "$prefix" -name 'vorn*') ]] || fail "the stand-in vorn was installed: $(find "$prefix" -name 'vorn*')"
# Nothing sits at a generic top level of the include path: everything is under caserun/, and the
# headers are the public ones, as listed, no more and no fewer.
[[ $(ls "$prefix/include") == caserun ]] || fail "installed beside caserun/: $(ls "$prefix/include")"
(cd "$prefix/include" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed-headers.txt"
diff -u tests/golden/installed-headers.txt "$work/installed-headers.txt" ||
  fail "the installed headers are not tests/golden/installed-headers.txt"
# The package records no path of this machine: not the build's, not the source's, not libtinfo's.
if grep -rnE "$build|$root|/usr/lib|libtinfo\.so" "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  fail "the package records an absolute path"
fi

echo "==== every installed header compiles on its own"
(cd "$prefix/include" && find . -name '*.hpp' | sed 's|^\./||') | sort >"$work/headers.txt"
xargs -P "$(nproc)" -I{} sh -c \
  'printf "#include \"%s\"\n" "$1" | g++ -std=c++20 -fsyntax-only -I"$2" -x c++ - || { echo "does not compile alone: $1" >&2; exit 255; }' \
  _ {} "$prefix/include" <"$work/headers.txt"
echo "$(wc -l <"$work/headers.txt") headers"

echo "==== move the prefix"
mkdir "$work/elsewhere"
mv "$prefix" "$work/elsewhere/prefix"
prefix=$work/elsewhere/prefix

echo "==== consumer project"
cp -r integrations/consumer "$work/consumer"
cmake -S "$work/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.txt" 2>&1 ||
  { cat "$work/configure.txt"; fail "the consumer project does not configure"; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.txt" 2>&1 ||
  { cat "$work/build.txt"; fail "the consumer project does not build"; }
# POST_BUILD listed more_cases during the build; PRE_TEST leaves consumer_cases to ctest.
[[ -f $work/build/more_cases_cases.cmake ]] || fail "DISCOVERY_MODE POST_BUILD did not list after the build"
[[ ! -f $work/build/consumer_cases_cases.cmake ]] || fail "DISCOVERY_MODE PRE_TEST listed before ctest"

status=0
ctest --test-dir "$work/build" --no-tests=error -j 2 >"$work/ctest.txt" 2>&1 || status=$?
cat "$work/ctest.txt"
((status != 0)) || fail "ctest passed, but one case fails on purpose"
expect() { grep -Eq "$1" "$work/ctest.txt" || fail "ctest did not show: $1"; }
expect 'Test +#[0-9]+: adds_up \.+ +Passed'
expect 'Test +#[0-9]+: reports_a_failure \.+\*+Failed'
expect 'Test +#[0-9]+: fails_as_expected \.+ +Passed'
expect 'Test +#[0-9]+: sees_its_properties \.+ +Passed'
expect 'Test +#[0-9]+: not_yet \.+\*+Not Run \(Disabled\)'
expect 'Test +#[0-9]+: more\.adds_up\.again \.+ +Passed'
expect '80% tests passed, 1 tests failed out of 5'
# An ignored case is listed again at every rediscovery: no developer warning may come with it.
touch "$work/build/consumer_cases"
ctest --test-dir "$work/build" -N >"$work/ctest-n.txt" 2>&1
if grep -nE 'CMake Warning|CMP[0-9]{4}|Policy' "$work/ctest.txt" "$work/ctest-n.txt" "$work/configure.txt"; then
  fail "CMake printed a warning"
fi

# EXTRA_ARGS (--show-output) reach the run: the passing case's output is shown.
ctest --test-dir "$work/build" -R '^sees_its_properties$' -V >"$work/verbose.txt" 2>&1
grep -q 'extra arguments reached the run' "$work/verbose.txt" || { cat "$work/verbose.txt"; fail "EXTRA_ARGS did not reach the run"; }

# Its own platform/ and runner/ folders and its own platform::write_stderr, beside the package's.
status=0
"$work/build/own_names" >"$work/own-names.txt" 2>&1 || status=$?
((status == 0)) && grep -q '^test uses_its_own_names \.\.\. ok$' "$work/own-names.txt" &&
  grep -q '^own platform::write_stderr$' "$work/own-names.txt" || { cat "$work/own-names.txt"; fail "own_names"; }

echo "==== ctest --show-only=json-v1"
ctest --test-dir "$work/build" --show-only=json-v1 >"$work/tests.json"
python3 - "$work/tests.json" <<'PY'
import json, sys
tests = {t["name"]: t for t in json.load(open(sys.argv[1]))["tests"]}
def props(t):
    return {p["name"]: p["value"] for p in t.get("properties", [])}
own = ["adds_up", "fails_as_expected", "not_yet", "reports_a_failure", "sees_its_properties"]
assert sorted(tests) == sorted(own + ["more.adds_up.again"]), sorted(tests)
for name in own:
    t, p = tests[name], props(tests[name])
    assert t["command"][-3:] == ["--exact", name, "--show-output"], t["command"]
    assert p.get("ENVIRONMENT") == ["CONSUMER_MARK=from-properties"], p
    assert p.get("TIMEOUT") == 30, p
    assert sorted(p.get("LABELS", [])) == ["consumer", "listed"], p  # labelled through TEST_LIST
assert props(tests["not_yet"]).get("DISABLED") is True, props(tests["not_yet"])
more = tests["more.adds_up.again"]
assert more["command"][-2:] == ["--exact", "adds_up"], more["command"]
assert props(more).get("LABELS") == ["consumer"], props(more)
print("names, commands and properties as declared")
PY

echo "==== a listing that hangs, and one that fails"
cmake -S "$work/consumer" -B "$work/faulty" -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_FAULTY=ON >/dev/null
cmake --build "$work/faulty" --target faulty >/dev/null
start=$SECONDS
CONSUMER_FAULT=hang ctest --test-dir "$work/faulty" -N >"$work/hang.txt" 2>&1 || true
took=$((SECONDS - start))
cat "$work/hang.txt"
((took < 20)) || fail "ctest -N took ${took} s with a hanging listing (DISCOVERY_TIMEOUT 2)"
grep -q 'did not finish within 2 s (DISCOVERY_TIMEOUT) and was ended' "$work/hang.txt" || fail "no timeout error"
grep -q 'faulty: stuck before listing' "$work/hang.txt" || fail "the hanging listing's output is not shown"
! pgrep -f "$work/faulty/faulty" >/dev/null || fail "the hanging listing still runs"
CONSUMER_FAULT=exit ctest --test-dir "$work/faulty" -N >"$work/exit.txt" 2>&1 || true
cat "$work/exit.txt"
grep -q "listing the cases of $work/faulty/faulty failed (3)" "$work/exit.txt" || fail "no error for a failed listing"
grep -q 'faulty: cannot list today' "$work/exit.txt" || fail "the failed listing's output is not shown"
ctest --test-dir "$work/faulty" -N >"$work/fine.txt" 2>&1
grep -Eq 'Test +#[0-9]+: only_case' "$work/fine.txt" || { cat "$work/fine.txt"; fail "the listing did not recover"; }

echo "==== 25 cases for jq and sqlite3 under ctest -j"
# integrations/consumer/tools: a suite a new user writes from the README, on the installed package
# alone. ctest runs its cases at once; each keeps a JUnit file of its own under XML_OUTPUT_DIR.
tools=$work/consumer/tools
cmake -S "$tools" -B "$work/tools" -DCMAKE_PREFIX_PATH="$prefix" >"$work/tools-configure.txt" 2>&1 ||
  { cat "$work/tools-configure.txt"; fail "the jq and sqlite3 suite does not configure"; }
cmake --build "$work/tools" -j 4 >"$work/tools-build.txt" 2>&1 ||
  { cat "$work/tools-build.txt"; fail "the jq and sqlite3 suite does not build"; }
ctest --test-dir "$work/tools" --no-tests=error -j 4 --output-on-failure >"$work/tools-ctest.txt" 2>&1 ||
  { cat "$work/tools-ctest.txt"; fail "the jq and sqlite3 suite fails under ctest"; }
cat "$work/tools-ctest.txt"
expect_tools() { grep -Eq "$1" "$work/tools-ctest.txt" || fail "ctest did not show for the jq and sqlite3 suite: $1"; }
expect_tools '^100% tests passed, 0 tests failed out of 25$'
expect_tools 'Test +#[0-9]+: sqlite_reads_a_server_database \.+\*+Skipped'
expect_tools 'Test +#[0-9]+: jq_accepts_trailing_commas \.+ +Passed'
expect_tools 'Test +#[0-9]+: jq_filters::missing field \.+ +Passed'
expect_tools '^slow += +[0-9.]+ sec\*proc \(2 tests\)$'
expect_tools '^jq += +[0-9.]+ sec\*proc \(7 tests\)$'
expect_tools '^sqlite += +[0-9.]+ sec\*proc \(5 tests\)$'
# The expected failure did fail, with the text it expects (else the run fails it).
"$work/tools/tool_cases" --exact jq_accepts_trailing_commas sqlite_reads_a_server_database >"$work/tools-two.txt"
grep -q '^test jq_accepts_trailing_commas - should panic \.\.\. ok$' "$work/tools-two.txt" ||
  { cat "$work/tools-two.txt"; fail "the expected failure did not fail as expected"; }
grep -q '^test sqlite_reads_a_server_database \.\.\. ignored, SHOP_DATABASE_URL is not set$' "$work/tools-two.txt" ||
  { cat "$work/tools-two.txt"; fail "the skipped case was not ignored with its reason"; }
# The golden files matched as they are: none was written.
diff -r integrations/consumer/tools/golden "$tools/golden" || fail "the jq and sqlite3 suite changed its golden files"
# A case's folder is removed when the case passes, and kept whole when it fails: here jq is not on
# the PATH of the case that pipes sqlite3's rows into it.
mkdir "$work/tools-tmp" "$work/tools-kept" "$work/tools-bin"
ln -s "$(command -v sqlite3)" "$work/tools-bin/sqlite3"
TEST_TMPDIR=$work/tools-tmp CASERUN_ARTIFACT_DIR=$work/tools-kept "$work/tools/tool_cases" --exact shop_counts_people >/dev/null ||
  fail "shop_counts_people with its folder in TEST_TMPDIR"
[[ -z $(ls -A "$work/tools-tmp") && -z $(ls -A "$work/tools-kept") ]] ||
  fail "a passing case left its folder: $(ls -RA "$work/tools-tmp" "$work/tools-kept")"
status=0
PATH=$work/tools-bin TEST_TMPDIR=$work/tools-tmp CASERUN_ARTIFACT_DIR=$work/tools-kept \
  "$work/tools/tool_cases" --exact shop_exports_json_to_jq >"$work/tools-kept.txt" 2>&1 || status=$?
kept=$work/tools-kept/shop_exports_json_to_jq
((status == 101)) && grep -q '^failed to run jq: ' "$work/tools-kept.txt" &&
  grep -qF "note: the case's folder is kept in $kept" "$work/tools-kept.txt" || { cat "$work/tools-kept.txt"; fail "the case without jq"; }
# The fixture's sqlite3 run, the case's sqlite3 run, and the jq run that could not start with the
# rows it was to read.
for f in folder/people.json folder/shop.db run-1/command run-1/exit_status run-2/stdout run-3/command run-3/stdin; do
  [[ -f $kept/$f ]] || fail "the kept folder has no $f: $(cd "$kept" && find . | sort)"
done
cmp -s "$kept/run-2/stdout" "$kept/run-3/stdin" || fail "the kept jq run did not get sqlite3's rows"
[[ -z $(ls -A "$work/tools-tmp") ]] || fail "the failing case's folder was not removed"

ctest --test-dir "$work/tools" --show-only=json-v1 >"$work/tools-tests.json"
python3 - "$work/tools-tests.json" "$work/tools/junit" <<'PY'
import json, os, re, sys
import xml.etree.ElementTree as ET
tests = [t["name"] for t in json.load(open(sys.argv[1]))["tests"]]
files = sorted(os.listdir(sys.argv[2]))
assert len(tests) == 25 and len(files) == 25, (tests, files)
for name in tests:
    root = ET.parse(os.path.join(sys.argv[2], re.sub(r"[^A-Za-z0-9_.-]", "_", name) + ".xml")).getroot()
    (case,) = root.iter("testcase")
    table, _, row = name.rpartition("::")
    assert (case.get("classname"), case.get("name")) == (table or "main", row), (name, case.attrib)
    skipped = case.find("skipped")
    if name == "sqlite_reads_a_server_database":
        assert skipped is not None and skipped.get("message") == "SHOP_DATABASE_URL is not set", name
    else:
        assert skipped is None and case.find("failure") is None, name
print("25 JUnit files, one per test, each holding its case")
PY

echo "==== the README's examples, as written"
# The README and the pages under docs/ hold the examples: the README the first case, its CMake
# project and its report; docs/ the rest.
pages=(README.md docs/*.md)
# Every C++ and CMake block of those pages is an example built here, marked by the name it is
# saved as, each name once; a block of failure messages is a golden file's. Nothing else may drift.
python3 - tests/golden/checks "${pages[@]}" <<'PY'
import os, re, sys
goldens = "".join(open(os.path.join(sys.argv[1], f), encoding="utf-8").read() for f in os.listdir(sys.argv[1]))
code = re.compile(r"#include|CASERUN_[A-Z_]+\(|find_package\(|add_executable\(|cmake_minimum_required\(")
problems, places = [], {}
for page in sys.argv[2:]:
    readme = open(page, encoding="utf-8").read().split("\n")
    for number, line in enumerate(readme, 1):
        if line.startswith("<!-- example: "):
            if line in places:
                problems.append(f"{page} line {number}: {line} is also at {places[line]}")
            places[line] = f"{page}:{number}"
    i = 0
    while i < len(readme):
        if not readme[i].startswith("    ") or (i > 0 and readme[i - 1].strip() != ""):
            i += 1
            continue
        start = i
        block = []
        while i < len(readme) and (readme[i].startswith("    ") or readme[i] == ""):
            block.append(readme[i][4:])
            i += 1
        text = "\n".join(block).strip("\n")
        marker = next((readme[k] for k in range(start - 1, -1, -1) if readme[k].strip()), "")
        if text.startswith("check `"):
            if text + "\n" not in goldens:
                problems.append(f"{page} line {start + 1}: a failure message that no golden file under tests/golden/checks holds")
        elif code.search(text) and not marker.startswith("<!-- example: ") and not text.startswith("caserun_discover_tests(TARGET"):
            problems.append(f"{page} line {start + 1}: a code block without an example marker")
for name in ("cases.cpp", "CMakeLists.txt", "output"):
    if not places.get(f"<!-- example: {name} -->", "").startswith("README.md:"):
        problems.append(f"the first case's {name} is not on the README's front page")
for problem in problems:
    print(problem)
print(f"{len(places)} examples marked in {len(sys.argv) - 2} pages")
sys.exit(1 if problems else 0)
PY
# The indented block after each `<!-- example: NAME -->` marker, without its indent (a page's end
# ends it too).
example_block() {
  awk -v want="<!-- example: $1 -->" '
    FNR == 1 && on { exit }
    $0 == want { on = 1; next }
    !on { next }
    /^    / { for (; pending > 0; pending--) print ""; print substr($0, 5); seen = 1; next }
    /^$/ { if (seen) pending++; next }
    { exit }
  ' "${pages[@]}"
}
mkdir "$work/readme"
example_block cases.cpp >"$work/readme/cases.cpp"
example_block CMakeLists.txt >"$work/readme/CMakeLists.txt"
example_block output >"$work/readme-output.txt"
[[ -s $work/readme/cases.cpp && -s $work/readme-output.txt ]] || fail "the README's example blocks are missing"
cmake -S "$work/readme" -B "$work/readme-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/readme-build" >/dev/null
status=0
"$work/readme-build/my_cases" >"$work/readme-run.txt" 2>&1 || status=$?
((status == 101)) || fail "the README's example ended with $status, not 101"
# What varies: the thread id, the folder of cases.cpp, the time, the order of the case lines. The
# README cannot show the blank lines that open and close the report.
normalise() {
  grep -E '^test [a-z_]+ \.\.\. ' "$1" | sort
  grep -vE '^test [a-z_]+ \.\.\. ' "$1" |
    sed -E -e 's/\(([0-9]+)\) panicked at .*cases\.cpp:/(ID) panicked at cases.cpp:/' \
           -e 's/finished in [0-9.]+s$/finished in Ts/' | sed -e '/./,$!d' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
if ! diff <(normalise "$work/readme-output.txt") <(normalise "$work/readme-run.txt"); then
  fail "the README's example reports otherwise than the README shows"
fi
ctest --test-dir "$work/readme-build" >"$work/readme-ctest.txt" 2>&1 || true
grep -Eq 'Test +#[0-9]+: greets_by_name \.+\*+Failed' "$work/readme-ctest.txt" &&
  grep -Eq 'Test +#[0-9]+: adds_up \.+ +Passed' "$work/readme-ctest.txt" ||
  { cat "$work/readme-ctest.txt"; fail "the README's example under ctest"; }

echo "==== pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[[ $(pkg-config --modversion caserun) == 1.0.0 ]] || fail "caserun.pc: version $(pkg-config --modversion caserun)"
# shellcheck disable=SC2046
g++ -std=c++20 "$work/readme/cases.cpp" $(pkg-config --cflags --libs caserun-main) -o "$work/pc_cases"
status=0
"$work/pc_cases" >"$work/pc-run.txt" 2>&1 || status=$?
((status == 101)) && grep -q '^test result: FAILED. 1 passed; 1 failed; 1 ignored;' "$work/pc-run.txt" ||
  { cat "$work/pc-run.txt"; fail "the program built through caserun-main.pc"; }
# shellcheck disable=SC2046
g++ -std=c++20 "$work/consumer/more_cases.cpp" $(pkg-config --cflags --libs caserun) -o "$work/pc_more"
"$work/pc_more" | grep -q '^test result: ok. 1 passed;' || fail "the program built through caserun.pc"

echo "==== the README's other C++ examples"
# Each builds through caserun-main.pc and passes, run in $work/readme; a benchmark passes with
# --bench too; golden files are missing at first, then written in the update mode and compared with.
others=0
for name in $(sed -n 's/^<!-- example: \([a-z_]*\.cpp\) -->$/\1/p' "${pages[@]}"); do
  [[ $name == cases.cpp ]] && continue
  example_block "$name" >"$work/readme/$name"
  # shellcheck disable=SC2046
  g++ -std=c++20 -Wall -Wextra -Werror "$work/readme/$name" $(pkg-config --cflags --libs caserun-main) \
    -o "$work/readme/${name%.cpp}" || fail "the README's $name does not build"
  program=./${name%.cpp}
  if grep -q CASERUN_CHECK_GOLDEN "$work/readme/$name"; then
    status=0
    (cd "$work/readme" && "$program") >"$work/readme/$name.txt" 2>&1 || status=$?
    ((status == 101)) && grep -q 'the golden file does not exist: run with `CASERUN_UPDATE_GOLDEN=1`' "$work/readme/$name.txt" ||
      { cat "$work/readme/$name.txt"; fail "the README's $name did not fail for its missing golden file"; }
    (cd "$work/readme" && CASERUN_UPDATE_GOLDEN=1 "$program") >"$work/readme/$name.txt" 2>&1 ||
      { cat "$work/readme/$name.txt"; fail "the README's $name fails writing its golden files"; }
    # What the example says its golden file holds, the case folder's path replaced.
    [[ $name != golden_files.cpp || $(cat "$work/readme/golden/found.txt") == '<folder>/notes/a.txt' ]] ||
      fail "golden_files.cpp wrote: $(cat "$work/readme/golden/found.txt")"
  fi
  (cd "$work/readme" && "$program") >"$work/readme/$name.txt" 2>&1 || { cat "$work/readme/$name.txt"; fail "the README's $name fails"; }
  if grep -q CASERUN_BENCHMARK "$work/readme/$name"; then
    (cd "$work/readme" && "$program" --bench) >"$work/readme/$name.txt" 2>&1 ||
      { cat "$work/readme/$name.txt"; fail "the README's $name fails with --bench"; }
  fi
  echo "$name: built and passed"
  others=$((others + 1))
done
echo "$others other C++ examples built and passed"

echo "==== the tags example's project under ctest, as written"
# Its CMake project and its two ctest commands, run from the project's folder: the labels pick
# the cases, and each test leaves its JUnit file under XML_OUTPUT_DIR.
mkdir "$work/tags"
example_block tags/CMakeLists.txt >"$work/tags/CMakeLists.txt"
cp "$work/readme/tags.cpp" "$work/tags/"
cmake -S "$work/tags" -B "$work/tags/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/tags/build" >/dev/null
mapfile -t commands < <(example_block tags/ctest | sed 's/ *#.*//')
((${#commands[@]} == 2)) || fail "the tags example has ${#commands[@]} ctest commands, not 2"
for i in 0 1; do
  (cd "$work/tags" && eval "${commands[$i]}") >"$work/tags/ctest-$i.txt" 2>&1 ||
    { cat "$work/tags/ctest-$i.txt"; fail "the tags example's ${commands[$i]}"; }
done
ran() {  # output, the case ctest ran alone
  grep -Eq "Test +#[0-9]+: $2 \.+ +Passed" "$1" && grep -q '^100% tests passed, 0 tests failed out of 1$' "$1" ||
    { cat "$1"; fail "the tags example's ctest did not run $2 alone"; }
}
ran "$work/tags/ctest-0.txt" loads_a_large_file
ran "$work/tags/ctest-1.txt" adds_quickly
[[ $(ls "$work/tags/build/junit") == $'adds_quickly.xml\nloads_a_large_file.xml' ]] ||
  fail "the tags example's JUnit files: $(ls "$work/tags/build/junit")"
ctest --test-dir "$work/tags/build" -N -L mine | grep -q '^Total Tests: 2$' || fail "the tags example's label mine"

echo "==== added to a parent project"
# integrations/parent finds the consumer project's files beside it.
cp -r integrations/parent "$work/parent"
cmake -S "$work/parent" -B "$work/parent-build" -DCASERUN_SOURCE_DIR="$root" >"$work/parent-configure.txt" 2>&1 ||
  { cat "$work/parent-configure.txt"; fail "the parent project does not configure"; }
for option in CASERUN_SUITE CASERUN_TESTS CASERUN_BENCH CASERUN_FUZZ CASERUN_INSTALL; do
  grep -q "^$option:BOOL=OFF$" "$work/parent-build/CMakeCache.txt" || fail "$option is not off under a parent project"
done
! grep -q '^nlohmann_json_DIR:' "$work/parent-build/CMakeCache.txt" || fail "the libraries alone looked for nlohmann-json"
# The targets a parent sees: the three libraries, its own program, nothing of the suite or the tests.
only_libraries() {  # build dir
  # (The Makefiles' help also lists each source's .o, .i and .s.)
  cmake --build "$1" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' | grep -vE '\.[ois]$' | sort >"$work/targets.txt"
  grep -vxE 'all|clean|depend|edit_cache|rebuild_cache|install(/local|/strip)?|list_install_components|test|caserun_(platform|runner|main)|parent_cases' \
    "$work/targets.txt" >"$work/extra-targets.txt" || true
  [[ ! -s $work/extra-targets.txt ]] || { cat "$work/extra-targets.txt"; fail "$1 has targets beyond the libraries"; }
}
only_libraries "$work/parent-build"
if grep -nE 'CMake Warning|CMP[0-9]{4}' "$work/parent-configure.txt"; then fail "CMake printed a warning for the parent"; fi
cmake --build "$work/parent-build" -j "$(nproc)" >"$work/parent-build.txt" 2>&1 ||
  { cat "$work/parent-build.txt"; fail "the parent project does not build"; }
[[ -z $(find "$work/parent-build" -name 'auto_pick_integration*' -o -name 'vorn*' -o -name 'libsuite*') ]] ||
  fail "the parent built the suite"
status=0
"$work/parent-build/parent_cases" >"$work/parent-run.txt" 2>&1 || status=$?
((status == 0)) && grep -q '^test uses_its_own_names \.\.\. ok$' "$work/parent-run.txt" &&
  grep -q '^own platform::write_stderr$' "$work/parent-run.txt" || { cat "$work/parent-run.txt"; fail "the parent's cases"; }
ctest --test-dir "$work/parent-build" >"$work/parent-ctest.txt" 2>&1 ||
  { cat "$work/parent-ctest.txt"; fail "the parent's cases under ctest"; }
grep -Eq 'Test +#1: uses_its_own_names \.+ +Passed' "$work/parent-ctest.txt" || fail "ctest did not run the parent's case"
cmake --install "$work/parent-build" --prefix "$work/parent-prefix" >/dev/null
[[ -z $(find "$work/parent-prefix" -type f 2>/dev/null) ]] || fail "a parent's install installed: $(find "$work/parent-prefix" -type f)"

# The README's parent project, as written: FetchContent from a local path.
mkdir -p "$work/readme-parent/third_party"
ln -s "$root" "$work/readme-parent/third_party/caserun"
example_block parent/CMakeLists.txt >"$work/readme-parent/CMakeLists.txt"
cp "$work/readme/cases.cpp" "$work/readme-parent/"
cmake -S "$work/readme-parent" -B "$work/readme-parent-build" >/dev/null
cmake --build "$work/readme-parent-build" -j "$(nproc)" >"$work/readme-parent-build.txt" 2>&1 ||
  { cat "$work/readme-parent-build.txt"; fail "the README's parent project does not build"; }
status=0
"$work/readme-parent-build/my_cases" >"$work/readme-parent-run.txt" 2>&1 || status=$?
((status == 101)) && grep -q '^test result: FAILED. 1 passed; 1 failed; 1 ignored;' "$work/readme-parent-run.txt" ||
  { cat "$work/readme-parent-run.txt"; fail "the README's parent project's cases"; }

echo "consumer: installed package as declared, moved prefix used, every discovery option at work"
