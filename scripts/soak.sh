#!/usr/bin/env bash
# A bounded soak: many whole runs of the built suite against passing, failing and hostile tools,
# several at a time. Checks every verdict and message, then that no home, zombie, process of a
# tool's tree or open file was left behind. Usage: scripts/soak.sh [BUILD_DIR] [RUNS] [AT_ONCE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-1000}
at_once=${3:-20}
exec python3 - "$build" "$runs" "$at_once" <<'PY'
import concurrent.futures, os, subprocess, sys, tempfile, time

build, runs, at_once = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
suite = os.path.join(build, "bin", "auto_pick_integration")
vorn = os.path.join(build, "bin", "vorn")
fake = os.path.join(build, "test-bin", "fake_vorn")
clean = ["--exact", "emits_auto_pick_on_clean_startup"]

# name, tool, FAKE_VORN_MODE, arguments, extra environment, exit status, a text the report holds
scenarios = [
    ("stand-in passes", vorn, "", [], {}, 0, "test result: ok. 4 passed"),
    ("always replies", fake, "good", [], {}, 101, "quenna-wrapper session must NOT emit"),
    ("exits 1", fake, "exit1", [], {}, 101, "exited non-zero: status=ExitStatus(ExitStatus(1))"),
    ("crashes", fake, "crash_noisy", [], {}, 101, "ended abnormally: status=ExitStatus(ExitStatus(signal: 15))"),
    ("floods", fake, "flood", [], {"FAKE_VORN_FLOOD": "4000000"}, 101, "must NOT emit"),
    ("output held briefly", fake, "leak_brief", clean, {}, 0, "test result: ok. 1 passed"),
    ("output held forever", fake, "leak_forever", clean, {}, 101,
     "exited, but a process it started still holds its standard output open"),
    ("hangs", fake, "hang", clean, {"CASERUN_TOOL_TIMEOUT": "1"}, 101, "did not finish within 1 s"),
    ("kills its group", fake, "kill_group", clean, {}, 101, "status=ExitStatus(ExitStatus(signal: 15))"),
    ("deep tree", fake, "deep_tree", clean, {"FAKE_VORN_DEPTH": "300"}, 0, "test result: ok. 1 passed"),
    ("read-only folder", fake, "read_only", clean, {}, 0, "test result: ok. 1 passed"),
]

OURS = ("(fake_vorn)", "(auto_pick_integ)", "(vorn)")  # names as /proc cuts them

def zombies():
    """Zombies of the programs the soak runs (the machine's other processes come and go)."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open(f"/proc/{pid}/stat").read()
        except OSError:
            continue
        name = stat[stat.find("("):stat.rfind(")") + 1]
        if name in OURS and stat[stat.rfind(")") + 2] == "Z":
            count += 1
    return count

def open_files():
    return int(open("/proc/sys/fs/file-nr").read().split()[0])

def ours_alive():
    names = {"fake_vorn", "auto_pick_integ", "vorn"}
    alive = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            name = open(f"/proc/{pid}/comm").read().strip()
        except OSError:
            continue
        if name in names:
            alive.append((pid, name))
    return alive

work = tempfile.mkdtemp(prefix="soak-")
homes = os.path.join(work, "homes")
os.mkdir(homes)

def run(index):
    name, tool, mode, args, extra, status, text = scenarios[index % len(scenarios)]
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CASERUN_", "FAKE_VORN_", "TEST_"))}
    env.update(CASERUN_BIN_EXE_vorn=tool, FAKE_VORN_MODE=mode, TMPDIR=homes, **extra)
    done = subprocess.run([suite, "--test-threads", "1", *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    out = done.stdout.decode("utf-8", "replace")
    wrong = done.returncode != status or text not in out or done.stderr != b""
    return name, wrong, f"{name}: status {done.returncode}, stderr {done.stderr[:200]!r}\n{out[-600:]}"

zombies_before, files_before = zombies(), open_files()
started = time.monotonic()
wrong = {}
with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
    for name, is_wrong, detail in pool.map(run, range(runs)):
        if is_wrong:
            if name not in wrong:
                print("wrong verdict:", detail, file=sys.stderr)
            wrong[name] = wrong.get(name, 0) + 1
elapsed = time.monotonic() - started

# Processes that were ended a moment ago may take that moment to go.
for _ in range(50):
    if not ours_alive():
        break
    time.sleep(0.1)
left = os.listdir(homes)
figures = {
    "runs": runs,
    "at once": at_once,
    "seconds": round(elapsed, 1),
    "wrong verdicts": sum(wrong.values()),
    "homes left": len(left),
    "zombies before/after": f"{zombies_before}/{zombies()}",
    "open files before/after": f"{files_before}/{open_files()}",
    "processes left": len(ours_alive()),
}
for key, value in figures.items():
    print(f"{key}: {value}")
ok = not wrong and not left and zombies() <= zombies_before and not ours_alive()
# Other processes of the machine open and close files meanwhile: a leak of a few per run
# would show as thousands.
ok = ok and open_files() - files_before < 500
subprocess.run(["rm", "-rf", work])
sys.exit(0 if ok else 1)
PY
