"""What the JUnit consumers of CI pages show of a run's JUnit file.

check BUILD VIEWERS WORK SCHEMA: runs the built suite (a passing, a failing and an ignored-case
run) and the runner's synthetic case table (every kind of ending) with CASERUN_JUNIT_FILE set,
feeds each file to junitparser, xmllint with the schema, junit2json, junit-viewer (its page opened
in headless Chromium), junit-cli-report-viewer and junit-to-ctrf, and fails unless each consumer
shows each failure's message and the counts of the run.

show VIEWERS WORK SCHEMA FILE...: prints, for each file and consumer, what it shows of each failing
testcase (the record of a document from another build), and fails on nothing.
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

from junitparser import JUnitXml

CHROMIUM = "/usr/bin/chromium"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=180, **kwargs)


def failing_cases(path):
    """(testcase name, message attribute) of every failing testcase, from the document itself."""
    root = ET.parse(path).getroot()
    return [(case.get("name"), case.find("failure").get("message") or "")
            for case in root.iter("testcase") if case.find("failure") is not None]


# Each consumer gives, per testcase name, the text it shows for that case's failure ("" when none).

def junitparser_view(path, viewers, work):
    shown = {}
    for suite in JUnitXml.fromfile(path):
        for case in suite:
            for result in case.result:
                if result._tag == "failure":
                    shown[case.name] = result.message or ""
    return shown


def xmllint_view(path, viewers, work, schema):
    lint = run(["xmllint", "--noout", "--schema", schema, path])
    if lint.returncode != 0:
        raise AssertionError("xmllint: " + lint.stderr)
    shown = {}
    for name, _ in failing_cases(path):
        query = run(["xmllint", "--xpath", f'string(//testcase[@name="{name}"]/failure/@message)', path])
        shown[name] = query.stdout
    return shown


def junit2json_view(path, viewers, work):
    out = run([os.path.join(viewers, "node_modules/.bin/junit2json"), path])
    document = json.loads(out.stdout)
    shown = {}
    suites = document.get("testsuite", []) if "testsuite" in document else [document]
    for suite in suites:
        for case in suite.get("testcase", []):
            for failure in case.get("failure", []):
                shown[case["name"]] = str(failure.get("message", ""))
    return shown


def page_text(dom):
    return html.unescape(re.sub(r"<[^>]+>", " ", dom))


def junit_viewer_view(path, viewers, work):
    results = os.path.join(work, "viewer-results")
    shutil.rmtree(results, ignore_errors=True)
    os.makedirs(results)
    shutil.copy(path, results)
    page = os.path.join(work, "viewer.html")
    made = run([os.path.join(viewers, "node_modules/.bin/junit-viewer"), f"--results={results}", f"--save={page}"])
    if not os.path.exists(page):
        raise AssertionError("junit-viewer wrote no page: " + made.stdout + made.stderr)
    profile = os.path.join(work, "chromium-profile")
    shutil.rmtree(profile, ignore_errors=True)
    os.makedirs(profile)
    dom = run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--dump-dom", "file://" + page]).stdout
    if "<body" not in dom:
        raise AssertionError("Chromium showed no page")
    text = " ".join(page_text(dom).split())
    # The page is one text: a failure's message is shown when the page holds it.
    return {name: message for name, message in failing_cases(path)
            if message and " ".join(message.split()) in text} | {"<page>": text}


def cli_viewer_view(path, viewers, work):
    out = run(["node", os.path.join(viewers, "node_modules/.bin/junit-cli-report-viewer"), path])
    # A failing case's line is followed by its message, indented by a tab.
    shown = {}
    lines = out.stdout.splitlines()
    for i, line in enumerate(lines):
        match = re.match(r"\s+\S+ (.+) \([^)]*\)$", line)
        if match and i + 1 < len(lines) and lines[i + 1].startswith("\t"):
            shown[match.group(1)] = lines[i + 1][1:]
    return shown | {"<output>": out.stdout}


def ctrf_view(path, viewers, work):
    out = os.path.join(work, "ctrf.json")
    if os.path.exists(out):
        os.remove(out)
    made = run([os.path.join(viewers, "node_modules/.bin/junit-to-ctrf"), path, "-o", out])
    with open(out) as f:
        report = json.load(f)
    shown = {}
    for test in report["results"]["tests"]:
        if test["status"] == "failed":
            name = test["name"].split(": ", 1)[-1]
            shown[name] = test.get("message") or ""
    return shown


def consumers(schema):
    return [
        ("junitparser", junitparser_view),
        ("xmllint", lambda p, v, w: xmllint_view(p, v, w, schema)),
        ("junit2json", junit2json_view),
        ("junit-viewer", junit_viewer_view),
        ("junit-cli-report-viewer", cli_viewer_view),
        ("junit-to-ctrf", ctrf_view),
    ]


def first_line(text, width=100):
    line = (text or "").split("\n")[0]
    return line if len(line) <= width else line[:width] + "..."


def show(viewers, work, schema, paths):
    for path in paths:
        print(f"== {path}")
        failing = [name for name, _ in failing_cases(path)]
        for consumer, view in consumers(schema):
            try:
                shown = view(path, viewers, work)
            except Exception as error:  # a consumer that breaks on the document shows nothing
                print(f"  {consumer}: error: {first_line(str(error))}")
                continue
            for name in failing:
                print(f"  {consumer}: {name}: {first_line(shown.get(name)) or '(no message)'}")


# The runs: (label, program, arguments, environment, expected counts, failing case -> words its
# message must hold).
def scenarios(build):
    suite = os.path.join(build, "bin", "auto_pick_integration")
    fake = os.path.join(build, "test-bin", "fake_vorn")
    synthetic = os.path.join(build, "test-bin", "synthetic_cases")
    stand_in = {"CASERUN_BIN_EXE_vorn": os.path.join(build, "bin", "vorn")}
    failing_tool = {"CASERUN_BIN_EXE_vorn": fake, "FAKE_VORN_MODE": "exit1"}
    return [
        ("passing", suite, [], stand_in, (4, 0, 0), {}),
        ("failing", suite, [], failing_tool, (4, 1, 0),
         {"emits_auto_pick_on_clean_startup": "vorn plugin-session-start exited non-zero"}),
        ("ignored", suite, ["--bench"], stand_in, (4, 0, 4), {}),
        ("every ending", synthetic, ["--skip", "slow"], {}, (16, 6, 2), {
            "fails": "this case fails",
            "returns_status": "the test returned a termination value with a non-zero status code (3) which indicates a failure",
            "std_exception": "escaped the case",
            "non_text_payload": "expected panic with string value",
            "text_mismatch": "panic did not contain expected string",
            "returns_normally": "test did not panic as expected",
        }),
    ]


def check(build, viewers, work, schema):
    problems = []
    for label, program, args, extra, counts, expected in scenarios(build):
        path = os.path.join(work, label.replace(" ", "_") + ".xml")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("CASERUN_", "TEST_", "FAKE_VORN_")) and k != "XML_OUTPUT_FILE"}
        env.update(extra, CASERUN_JUNIT_FILE=path, TMPDIR=work)
        ran = run([program, "--test-threads", "2", *args], env=env)
        print(f"== {label}: exit status {ran.returncode}")
        if not os.path.exists(path):
            problems.append(f"{label}: no JUnit file; stderr: {ran.stderr}")
            continue
        suite = next(iter(JUnitXml.fromfile(path)))
        if (suite.tests, suite.failures, suite.skipped) != counts or len(list(suite)) != counts[0]:
            problems.append(f"{label}: junitparser counts {(suite.tests, suite.failures, suite.skipped)} "
                            f"with {len(list(suite))} testcases, expected {counts}")
        if sorted(name for name, _ in failing_cases(path)) != sorted(expected):
            problems.append(f"{label}: failing testcases {failing_cases(path)}, expected {sorted(expected)}")
        for consumer, view in consumers(schema):
            try:
                shown = view(path, viewers, work)
            except Exception as error:
                problems.append(f"{label}: {consumer} failed: {error}")
                continue
            for name, words in expected.items():
                message = shown.get(name, "")
                ok = words in message
                print(f"  {consumer}: {name}: {'ok' if ok else 'MISSING'}: {first_line(message)}")
                if not ok:
                    problems.append(f"{label}: {consumer} does not show the message of {name}")
    for problem in problems:
        print("FAILED: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    mode, rest = sys.argv[1], sys.argv[2:]
    if mode == "check":
        sys.exit(check(*rest[:4]))
    show(rest[0], rest[1], rest[2], rest[3:])
