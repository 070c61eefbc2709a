#!/usr/bin/env bash
# Runs the documented report commands through scripts/run-suite.sh and checks what their standard
# output holds: with json, one JSON object per line, each of an event the README or docs/ (the
# reports page) documents; with junit, a document valid against the CI schema.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CASERUN_PREVIEW=1

echo "==== scripts/run-suite.sh -Z unstable-options --format json (run and listing)"
scripts/run-suite.sh -Z unstable-options --format json >"$work/run.json"
scripts/run-suite.sh -Z unstable-options --format json --list >"$work/list.json"
cat "$work/run.json" "$work/list.json"
python3 - "$work/run.json" "$work/list.json" README.md docs/*.md <<'PY'
import json, re, sys

outputs = [path for path in sys.argv[1:] if not path.endswith(".md")]
documented = set()
for page in (path for path in sys.argv[1:] if path.endswith(".md")):
    for line in re.findall(r"^    (\{ .* \})$", open(page, encoding="utf-8").read(), re.M):
        event = json.loads(line)
        documented.add((event["type"], event["event"]))
print(f"{len(documented)} documented JSON events")

for path in outputs:
    lines = open(path, encoding="utf-8").read().split("\n")
    assert lines[-1] == "", f"{path}: the output does not end with a line feed"
    for number, line in enumerate(lines[:-1], 1):
        event = json.loads(line)
        key = (event.get("type"), event.get("event"))
        assert key in documented, f"{path}:{number}: {key} is not in the documented examples"
    print(f"{path}: {len(lines) - 1} lines, each a documented JSON event")
PY

echo "==== scripts/run-suite.sh -Z unstable-options --format junit"
scripts/run-suite.sh -Z unstable-options --format junit >"$work/report.xml"
xmllint --noout --schema tests/golden/reports/junit-10.xsd "$work/report.xml"
