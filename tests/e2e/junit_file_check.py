"""The JUnit file beside the console report, read by real consumers of the format.

Runs the built suite with CASERUN_JUNIT_FILE (or XML_OUTPUT_FILE) set: passing, failing and
fail-fast runs leave a document that is byte for byte the --format junit report of the run,
validates against the CI schema with xmllint and parses with junitparser; a run killed midway
leaves no file at the path; a folder that cannot be written ends the run before any case; a
listing writes no file.

Usage: junit_file_check.py SUITE_EXE FAKE_VORN_EXE SCHEMA
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from junitparser import JUnitXml

SUITE, FAKE_VORN, SCHEMA = sys.argv[1:4]
PREVIEW = ["-Z", "unstable-options"]


def clean_env(work, tool=None, **extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("CASERUN_", "TEST_", "FAKE_VORN_")) and k != "XML_OUTPUT_FILE"}
    env["TMPDIR"] = work
    env["CASERUN_PREVIEW"] = "1"
    if tool:
        env["CASERUN_BIN_EXE_vorn"] = FAKE_VORN
        env["FAKE_VORN_MODE"] = tool
    env.update(extra)
    return env


def run(args, env):
    return subprocess.run([SUITE, "--test-threads", "1", *args], env=env, capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def without_thread_ids(document):
    return re.sub(rb"' \(\d+\) panicked", b"' (TID) panicked", document)


class JunitFile(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = self.tmp.name
        self.path = os.path.join(self.work, "report.xml")

    def tearDown(self):
        self.tmp.cleanup()

    def assert_consumers_accept(self, path, tests, failures, elements):
        lint = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path], capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stderr.decode())
        xml = JUnitXml.fromfile(path)
        suites = list(xml)
        self.assertEqual(len(suites), 1)
        self.assertEqual((suites[0].tests, suites[0].failures), (tests, failures))
        self.assertEqual(len(list(suites[0])), elements)

    def test_file_is_the_junit_report_of_the_same_run(self):
        # Standard output carries the chosen format; the file, the junit document of that run.
        # A run stopped by fail fast counts the cases it meant to run in "tests", but has elements
        # only for those that ran.
        for extra, tool, status, tests, failures, elements in [
            ([], None, 0, 4, 0, 4),                    # passing
            ([], "exit1", 101, 4, 1, 4),               # one case fails
            (["--fail-fast"], "exit1", 101, 4, 1, 2),  # stopped at the failing second case
        ]:
            with self.subTest(extra=extra, tool=tool):
                env = clean_env(self.work, tool, CASERUN_JUNIT_FILE=self.path)
                pretty = run([*PREVIEW, *extra], env)
                self.assertEqual(pretty.returncode, status, pretty.stderr)
                self.assertIn(b"test result:", pretty.stdout)
                self.assert_consumers_accept(self.path, tests, failures, elements)
                file_of_pretty_run = read(self.path)

                junit = run([*PREVIEW, "--format", "junit", *extra], env)
                self.assertEqual(junit.returncode, status, junit.stderr)
                self.assertEqual(read(self.path), junit.stdout)
                self.assertEqual(without_thread_ids(file_of_pretty_run), without_thread_ids(junit.stdout))
                self.assertEqual(sorted(os.listdir(self.work)), ["report.xml"])

    def test_xml_output_file_when_caserun_junit_file_is_unset(self):
        bazel_path = os.path.join(self.work, "test.xml")
        self.assertEqual(run([], clean_env(self.work, XML_OUTPUT_FILE=bazel_path)).returncode, 0)
        self.assert_consumers_accept(bazel_path, 4, 0, 4)
        os.remove(bazel_path)
        both = clean_env(self.work, XML_OUTPUT_FILE=bazel_path, CASERUN_JUNIT_FILE=self.path)
        self.assertEqual(run([], both).returncode, 0)
        self.assertTrue(os.path.exists(self.path))
        self.assertFalse(os.path.exists(bazel_path))

    def test_listing_writes_no_file(self):
        listed = run(["--list"], clean_env(self.work, CASERUN_JUNIT_FILE=self.path))
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(os.listdir(self.work), [])

    def test_unwritable_folder_ends_the_run_before_any_case(self):
        path = os.path.join(self.work, "missing", "report.xml")
        ran = run([], clean_env(self.work, CASERUN_JUNIT_FILE=path))
        self.assertEqual(ran.returncode, 101)
        self.assertEqual(ran.stdout, b"")
        self.assertTrue(ran.stderr.startswith(b"error: "), ran.stderr)
        self.assertIn(path.encode(), ran.stderr)

    def test_run_killed_midway_leaves_no_file(self):
        hang = os.path.join(self.work, "hang.sh")
        with open(hang, "w") as f:
            f.write("#!/bin/sh\nexec sleep 60\n")
        os.chmod(hang, 0o755)
        env = clean_env(self.work, CASERUN_JUNIT_FILE=self.path, CASERUN_BIN_EXE_vorn=hang)
        # A session of its own, so that the hung tool goes down with the suite.
        suite = subprocess.Popen([SUITE, "--test-threads", "1"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = time.monotonic() + 30
            while len(os.listdir(self.work)) < 3 and time.monotonic() < deadline:  # hang.sh, temp file, a home
                time.sleep(0.05)
            self.assertGreaterEqual(len(os.listdir(self.work)), 3, os.listdir(self.work))
        finally:
            os.killpg(suite.pid, signal.SIGKILL)
            suite.wait()
        self.assertFalse(os.path.exists(self.path))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
