#!/usr/bin/env bash
# A bounded soak: many whole runs of the built suite against passing, failing and hostile tools,
# several at a time, some of them interrupted in their first milliseconds (with four workers, a
# slow tool, a JUnit file, failing runs being kept), some four suites at once sharing a new
# artifacts folder. Checks every verdict and message, then that no home, JUnit file, partial kept
# run, zombie, process of the soak's own runs or descriptor of its own was left behind.
# Usage: scripts/soak.sh [BUILD_DIR] [RUNS] [AT_ONCE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-1000}
at_once=${3:-20}
exec python3 - "$build" "$runs" "$at_once" <<'PY'
import concurrent.futures, os, random, signal, subprocess, sys, tempfile, time, uuid

build, runs, at_once = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
suite = os.path.join(build, "bin", "auto_pick_integration")
vorn = os.path.join(build, "bin", "vorn")
fake = os.path.join(build, "test-bin", "fake_vorn")
# A program on the library whose cases start children of their own beside tool runs.
other_children = os.path.join(build, "test-bin", "other_children_posix")
clean = ["--exact", "emits_auto_pick_on_clean_startup"]
held = "exited, but a process it started still holds its standard output open"
left_one = "note: vorn plugin-session-start left 1 processes running; they were ended\n"

# name, tool, FAKE_VORN_MODE, arguments, extra environment, exit status, a text the report holds.
# A few keys of the extra environment say how the run is made instead: "threads" the worker count
# (1 otherwise); "artifacts" a new folder for kept runs, outside the run's own (the kept runs found
# there must be whole); "together" that many suites started at once, sharing that folder; and
# "signal" marks an interrupted run: the signal is sent to it at a random moment of its first
# "within" ms (10 otherwise), and it must end by that signal or end as it would have (the exit
# status), with no verdict it did not reach (no FAILED from a passing tool).
scenarios = [
    ("stand-in passes", vorn, "", [], {}, 0, "test result: ok. 4 passed"),
    ("always replies", fake, "good", [], {}, 101, "quenna-wrapper session must NOT emit"),
    ("exits 1", fake, "exit1", [], {}, 101, "exited non-zero: status=ExitStatus(ExitStatus(1))"),
    ("crashes", fake, "crash_noisy", [], {}, 101, "ended abnormally: status=ExitStatus(ExitStatus(signal: 15))"),
    ("floods", fake, "flood", [], {"FAKE_VORN_FLOOD": "4000000"}, 101, "must NOT emit"),
    ("output held briefly", fake, "leak_brief", clean, {}, 0, "test result: ok. 1 passed"),
    ("output held forever", fake, "leak_forever", clean, {}, 101, held),
    ("hangs", fake, "hang", clean, {"CASERUN_TOOL_TIMEOUT": "1"}, 101, "did not finish within 1 s"),
    ("kills its group", fake, "kill_group", clean, {}, 101, "status=ExitStatus(ExitStatus(signal: 15))"),
    ("deep tree", fake, "deep_tree", clean, {"FAKE_VORN_DEPTH": "300"}, 0, "test result: ok. 1 passed"),
    ("read-only folder", fake, "read_only", clean, {}, 0, "test result: ok. 1 passed"),
    ("setsid holder", fake, "escape_holder", clean, {"FAKE_VORN_ESCAPE": "setsid"}, 101, held),
    ("setpgid holder", fake, "escape_holder", clean, {"FAKE_VORN_ESCAPE": "setpgid"}, 101, held),
    ("double-forked daemon", fake, "leave_helper", clean + ["--show-output"], {"FAKE_VORN_ESCAPE": "daemon"}, 0,
     left_one),
    ("writes into the home", fake, "leave_helper", clean + ["--show-output"],
     {"FAKE_VORN_JOB": "write_home", "FAKE_VORN_ESCAPE": "setsid"}, 0, left_one),
    ("swaps folders for links", fake, "leave_helper", clean + ["--show-output"],
     {"FAKE_VORN_JOB": "swap_links", "FAKE_VORN_ESCAPE": "setsid"}, 0, left_one),
    ("inherited descriptors", fake, "descriptors", clean, {}, 0, "test result: ok. 1 passed"),
    ("helper with a forged variable", fake, "leave_helper", clean + ["--show-output"],
     {"FAKE_VORN_HELPER_ENV": "forged"}, 0, left_one),
    ("helper without an environment", fake, "leave_helper", clean + ["--show-output"],
     {"FAKE_VORN_HELPER_ENV": "empty"}, 0, left_one),
    ("held past the grace, forged", fake, "escape_holder", clean,
     {"FAKE_VORN_ESCAPE": "setsid", "FAKE_VORN_HELPER_ENV": "forged"}, 101, held),
    ("helper ignoring SIGTERM", fake, "leave_helper", clean + ["--show-output"], {"FAKE_VORN_JOB": "ignore_term"}, 0,
     left_one),
    ("nested runner past the deadline", fake, "nested", clean,
     {"CASERUN_TOOL_TIMEOUT": "1", "FAKE_VORN_SUITE": suite, "FAKE_VORN_INNER_MODE": "hang"}, 101,
     "did not finish within 1 s; it and every process it started were ended; "),
    ("SIGINT early", vorn, "", [], {"signal": signal.SIGINT}, 0, ""),
    ("SIGTERM early", vorn, "", [], {"signal": signal.SIGTERM}, 0, ""),
    ("slow tool, four workers", fake, "slow", [], {"threads": "4"}, 0, "test result: ok. 4 passed"),
    ("SIGINT early, four workers, slow tool", fake, "slow", [], {"signal": signal.SIGINT, "within": 5, "threads": "4"},
     0, ""),
    ("SIGTERM early, four workers, slow tool", fake, "slow", [],
     {"signal": signal.SIGTERM, "within": 5, "threads": "4"}, 0, ""),
    ("SIGINT early, new artifacts folder", fake, "slow", [],
     {"signal": signal.SIGINT, "within": 5, "threads": "4", "artifacts": True}, 0, ""),
    ("SIGTERM early, failing runs kept", fake, "good", [],
     {"signal": signal.SIGTERM, "within": 5, "threads": "4", "artifacts": True}, 101, ""),
    ("four suites at once, new artifacts folder", vorn, "", [], {"together": 4, "artifacts": True}, 0,
     "test result: ok. 4 passed"),
    ("cases beside children of their own", vorn, "", [], {"program": other_children, "threads": "4"}, 0,
     "test result: ok. 4 passed"),
]
KEPT_RUN = {"event.json", "stdout", "stderr", "exit_status", "home"}

# Every run of this soak, and whatever its tools start, carries this variable: the soak counts
# its own processes by it, never by name (other runs of the suite may share the machine).
MARK_NAME = "SOAK_RUN_MARK"
MARK = f"{MARK_NAME}=soak-{os.getpid()}-{uuid.uuid4().hex}".encode()

def ours(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return MARK in f.read().split(b"\0")
    except OSError:
        return False

def stat_of(pid):
    try:
        stat = open(f"/proc/{pid}/stat").read()
    except OSError:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return fields[0], int(fields[1])  # state, parent

def processes():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]

def noted_alive():
    """Processes the fake tools noted (a helper without an environment carries no mark) still running."""
    alive = []
    for name in os.listdir(work):
        if not name.startswith("pids-"):
            continue
        for pid in open(os.path.join(work, name)).read().split():
            try:
                running = (stat_of(int(pid)) or ("Z",))[0] != "Z"
                if running and b"fake_vorn" in open(f"/proc/{pid}/cmdline", "rb").read():
                    alive.append(int(pid))
            except OSError:
                pass
    return alive

def ours_alive():
    return sorted(set(pid for pid in processes() if ours(pid) and (stat_of(pid) or ("Z",))[0] != "Z") |
                  set(noted_alive()))

def zombies():
    """Zombies whose parent is this soak or one of its runs' processes (a zombie's own environment is gone)."""
    count = 0
    for pid in processes():
        state = stat_of(pid)
        if state and state[0] == "Z" and (state[1] == os.getpid() or ours(state[1])):
            count += 1
    return count

def open_files():
    """The machine's open files, shown for information: other processes (a build beside the soak)
    move them by thousands."""
    return int(open("/proc/sys/fs/file-nr").read().split()[0])

def own_descriptors():
    return len(os.listdir("/proc/self/fd"))

work = tempfile.mkdtemp(prefix="soak-")
homes = os.path.join(work, "homes")
outside = os.path.join(work, "outside")
os.mkdir(homes)
os.mkdir(outside)
open(os.path.join(outside, "precious"), "w").write("keep")

def artifacts_left(index):
    """What a run left in its artifacts folder: anything but whole kept runs (and, of suites started
    together, the empty folders one made while another was trying them)."""
    top = os.path.join(work, f"kept-{index}")
    deeper = os.path.join(top, "new", "deeper")
    left, kept = [], 0
    for root, dirs, files in os.walk(top):
        if root == deeper:
            for entry in dirs + files:
                path = os.path.join(root, entry)
                if (os.path.isdir(path) and not entry.startswith(".") and KEPT_RUN <= set(os.listdir(path)) and
                        os.path.isfile(os.path.join(path, "exit_status"))):
                    kept += 1
                else:
                    left.append(f"kept-{index}/new/deeper/{entry}")
            dirs[:] = []
        else:
            left += [os.path.relpath(os.path.join(root, f), work) for f in files]
    together = scenarios[index % len(scenarios)][4].get("together", 1)
    if together == 1 and kept == 0 and os.path.exists(os.path.join(top, "new")):
        left.append(f"kept-{index}/new, with no kept run in it")
    return left

def run(index):
    name, tool, mode, args, extra, status, text = scenarios[index % len(scenarios)]
    extra = dict(extra)
    sig = extra.pop("signal", None)
    program, threads = extra.pop("program", suite), extra.pop("threads", "1")
    within = extra.pop("within", 10)
    together = extra.pop("together", 1)
    artifacts = extra.pop("artifacts", False)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CASERUN_", "FAKE_VORN_", "TEST_"))}
    fds = os.path.join(work, f"fds-{index}")
    # A folder of its own for each run's homes and files, so that whatever is left names its run.
    tmp = os.path.join(homes, f"run-{index}")
    os.mkdir(tmp)
    junit = os.path.join(tmp, f"report-{index}.xml")
    env.update(CASERUN_BIN_EXE_vorn=tool, FAKE_VORN_MODE=mode, TMPDIR=tmp, FAKE_VORN_OUTSIDE=outside,
               FAKE_VORN_FD_FILE=fds, FAKE_VORN_PID_FILE=os.path.join(work, f"pids-{index}"), **extra)
    env[MARK_NAME] = MARK.split(b"=", 1)[1].decode()
    if artifacts:
        env["CASERUN_ARTIFACT_DIR"] = os.path.join(work, f"kept-{index}", "new", "deeper")
    command = [program, "--test-threads", threads, *args]
    if together > 1:
        suites = [subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE) for _ in range(together)]
        ends = [(child.communicate(timeout=120), child.returncode) for child in suites]
        wrong = any(code != status or text.encode() not in out or err != b"" for (out, err), code in ends)
        return name, wrong, f"{name}: " + "; ".join(f"status {code}, stderr {err[:200]!r}" for (out, err), code in ends)
    if sig is not None:
        env["CASERUN_JUNIT_FILE"] = junit
        child = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        delay = random.uniform(0, within / 1000)
        time.sleep(delay)
        child.send_signal(sig)
        out, err = child.communicate(timeout=120)
        # A run that finished before the signal came is no failure, and a signal that came while
        # it was ending finds its report complete: that report is the run's own, no leftover.
        finished = child.returncode == status
        whole = True
        if os.path.exists(junit):
            whole = open(junit, "rb").read().rstrip().endswith(b"</testsuites>")
            os.remove(junit)
        # A cancelled run blames no one: no case cut short is reported as failed.
        false_verdict = status == 0 and b"FAILED" in out
        wrong = not (child.returncode == -sig or finished) or not whole or false_verdict or err != b""
        return name, wrong, (f"{name}: status {child.returncode}, whole report {whole}, signal after "
                             f"{delay * 1000:.2f} ms, stderr {err[:200]!r}, stdout {out[-300:]!r}")
    if mode == "descriptors":
        # Started holding descriptors 10 and 251, as a careless launcher would leave them.
        command = ["/bin/bash", "-c", 'exec 10</dev/null 251</dev/null; exec "$@"', "sh", *command]
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    out = done.stdout.decode("utf-8", "replace")
    wrong = done.returncode != status or text not in out or done.stderr != b""
    if mode == "descriptors":
        listed = open(fds).read() if os.path.exists(fds) else "none"
        wrong = wrong or listed != "0 1 2\n"
        out += f"\ndescriptors: {listed!r}"
    return name, wrong, f"{name}: status {done.returncode}, stderr {done.stderr[:200]!r}\n{out[-600:]}"

zombies_before, files_before, descriptors_before = zombies(), open_files(), own_descriptors()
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
# What each run left in its own folder, named by the run.
left = []
for index in range(runs):
    tmp = os.path.join(homes, f"run-{index}")
    entries = os.listdir(tmp) if os.path.isdir(tmp) else []
    left += [f"run {index} ({scenarios[index % len(scenarios)][0]}): {entry}"
             for entry in entries + artifacts_left(index)]
alive = ours_alive()
files_after, descriptors_after = open_files(), own_descriptors()
figures = {
    "runs": runs,
    "at once": at_once,
    "interrupted early": sum(1 for i in range(runs) if "signal" in scenarios[i % len(scenarios)][4]),
    "seconds": round(elapsed, 1),
    "wrong verdicts": sum(wrong.values()),
    "homes or files left": len(left),
    "outside touched": 0 if os.path.exists(os.path.join(outside, "precious")) else 1,
    "zombies before/after": f"{zombies_before}/{zombies()}",
    "open files before/after": f"{files_before}/{files_after}",
    "soak's own descriptors before/after": f"{descriptors_before}/{descriptors_after}",
    "processes left": len(alive),
}
for key, value in figures.items():
    print(f"{key}: {value}")
for line in left[:20]:
    print("left by", line, file=sys.stderr)
ok = not wrong and not left and zombies() <= zombies_before and not alive and figures["outside touched"] == 0
# Only its own are judged: a descriptor outlives a run only in a process still running, and no
# process of the runs may be (above); the soak itself must hold none more than it did.
ok = ok and descriptors_after <= descriptors_before
subprocess.run(["rm", "-rf", work])
sys.exit(0 if ok else 1)
PY
