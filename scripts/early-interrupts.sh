#!/usr/bin/env bash
# Interrupts in the first milliseconds, as CI services cancel jobs: the built suite with four
# workers, a tool that takes 50 ms and a JUnit file, sent SIGINT or SIGTERM 0-5 ms after its start,
# many times; every other pair of runs is given a new folder for kept runs, which its start-up
# trial makes and takes away again. Every run must end by its signal (or pass, when it finished
# first), print no FAILED and nothing on standard error, and leave nothing in its temporary folder:
# no home, no JUnit file, no trial's folder.
# Usage: scripts/early-interrupts.sh [BUILD_DIR] [RUNS] [AT_ONCE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-1000}
at_once=${3:-8}
exec python3 - "$build" "$runs" "$at_once" <<'PY'
import concurrent.futures, os, random, signal, subprocess, sys, tempfile, time

build, runs, at_once = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
suite = os.path.join(build, "bin", "auto_pick_integration")
fake = os.path.join(build, "test-bin", "fake_vorn")
work = tempfile.mkdtemp(prefix="early-interrupts-")

def run(index):
    tmp = os.path.join(work, f"run-{index}")
    os.mkdir(tmp)
    sig = (signal.SIGINT, signal.SIGTERM)[index % 2]
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CASERUN_", "FAKE_VORN_", "TEST_"))}
    env.update(CASERUN_BIN_EXE_vorn=fake, FAKE_VORN_MODE="slow", FAKE_VORN_DELAY_MS="50", TMPDIR=tmp,
               CASERUN_JUNIT_FILE=os.path.join(tmp, "report.xml"))
    if index % 4 >= 2:
        env["CASERUN_ARTIFACT_DIR"] = os.path.join(tmp, "kept", "new")
    child = subprocess.Popen([suite, "--test-threads", "4"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    delay = random.uniform(0, 0.005)
    time.sleep(delay)
    child.send_signal(sig)
    out, err = child.communicate(timeout=120)
    finished = child.returncode == 0
    if finished and os.path.exists(os.path.join(tmp, "report.xml")):
        os.remove(os.path.join(tmp, "report.xml"))  # a run that passed keeps its report
    left = os.listdir(tmp)
    return {
        "signal": sig.name,
        "finished first": finished,
        "wrong status": not (child.returncode == -sig or finished),
        "FAILED printed": b"FAILED" in out,
        "warnings": err.count(b"warning:"),
        "stderr": err != b"",
        "left": left,
        "detail": f"run {index}: {sig.name} after {delay * 1000:.2f} ms, status {child.returncode}, "
                  f"left {left}, stderr {err[:300]!r}",
    }

started = time.monotonic()
with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
    results = list(pool.map(run, range(runs)))
elapsed = time.monotonic() - started
bad = [r for r in results if r["wrong status"] or r["FAILED printed"] or r["stderr"] or r["left"]]
figures = {
    "runs": runs,
    "at once": at_once,
    "seconds": round(elapsed, 1),
    "ended by the signal": sum(1 for r in results if not r["finished first"] and not r["wrong status"]),
    "finished before the signal": sum(1 for r in results if r["finished first"]),
    "wrong status": sum(1 for r in results if r["wrong status"]),
    "FAILED printed": sum(1 for r in results if r["FAILED printed"]),
    "warnings": sum(r["warnings"] for r in results),
    "runs that wrote to standard error": sum(1 for r in results if r["stderr"]),
    "runs that left something": sum(1 for r in results if r["left"]),
    "homes left": sum(1 for r in results for name in r["left"] if name.startswith(".tmp")),
    "artifacts folders left": sum(1 for r in results if "kept" in r["left"]),
}
for key, value in figures.items():
    print(f"{key}: {value}")
for r in bad[:10]:
    print(r["detail"], file=sys.stderr)
subprocess.run(["rm", "-rf", work])
sys.exit(1 if bad else 0)
PY
