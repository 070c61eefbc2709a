"""The JUnit file beside the console report, read by real consumers of the format.

Runs the built suite with CASERUN_JUNIT_FILE (or XML_OUTPUT_FILE) set: passing, failing,
fail-fast, ignored-case and several-worker runs leave a document that validates against the CI
schema with xmllint and that junitparser reads with the suite's name, its cases in table order,
their real times and each failure's message; a run killed midway leaves no file at the path; a
folder that cannot be written ends the run before any case; a listing writes no file. A case
declared with tags carries them as its testcase's group, in the file and in the junit format.

Usage: junit_file_check.py SUITE_EXE FAKE_VORN_EXE SCHEMA DECLARED_CASES_EXE
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from junitparser import Attr, JUnitXml, TestCase

SUITE, FAKE_VORN, SCHEMA, DECLARED = sys.argv[1:5]
# The testcase attribute that holds a case's tags, read as junitparser reads any declared one.
TestCase.group = Attr("group")
PREVIEW = ["-Z", "unstable-options"]
CASES = ["coexists_with_velorance_reorientation_on_clear", "emits_auto_pick_on_clean_startup",
         "rejects_quenna_wrapper_agent_type", "rejects_silently_when_handoff_child"]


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


def run(args, env, threads="1"):
    return subprocess.run([SUITE, "--test-threads", threads, *args], env=env, capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class JunitFile(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = self.tmp.name
        self.path = os.path.join(self.work, "report.xml")

    def tearDown(self):
        self.tmp.cleanup()

    def assert_consumers_accept(self, path, tests, failures, skipped=0):
        lint = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path], capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stderr.decode())
        xml = JUnitXml.fromfile(path)
        suites = list(xml)
        self.assertEqual(len(suites), 1)
        suite = suites[0]
        self.assertEqual((suite.tests, suite.failures, suite.skipped), (tests, failures, skipped))
        self.assertEqual(len(list(suite)), tests)
        self.assertEqual(suite.name, "auto_pick_integration")
        self.assertTrue(suite.hostname)
        self.assertRegex(suite.timestamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        return suite

    def test_file_is_a_document_for_ci_tools(self):
        # Whatever the console shows, the file has every case that ran, in table order, with its
        # real run time and, for a failure, the failure's message; a run stopped by fail fast has
        # elements for the cases that ran and counts only those.
        for extra, threads, tool, status, tests, failures in [
            ([], "1", None, 0, 4, 0),                     # passing
            ([], "1", "exit1", 101, 4, 1),                # one case fails
            (["--fail-fast"], "1", "exit1", 101, 2, 1),   # stopped at the failing second case
            ([], "4", "exit1", 101, 4, 1),                # results arrive in any order
            (["--format", "junit"], "1", "exit1", 101, 4, 1),
        ]:
            with self.subTest(extra=extra, threads=threads, tool=tool):
                if os.path.exists(self.path):
                    os.remove(self.path)
                env = clean_env(self.work, tool, CASERUN_JUNIT_FILE=self.path)
                ran = run([*PREVIEW, *extra], env, threads)
                self.assertEqual(ran.returncode, status, ran.stderr)
                suite = self.assert_consumers_accept(self.path, tests, failures)
                self.assertEqual([case.name for case in suite], CASES[:tests])
                for case in suite:
                    # Each case starts the tool: no run takes no time.
                    self.assertGreater(case.time, 0, case.name)
                    self.assertEqual(case.classname, "integration")
                failed = [case for case in suite if not case.is_passed]
                self.assertEqual(len(failed), failures)
                for case in failed:
                    (failure,) = case.result
                    self.assertTrue(failure.message.startswith(
                        "vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(1))"), failure.message)
                    self.assertIn("panicked at", failure.text)
                self.assertEqual(sorted(os.listdir(self.work)), ["report.xml"])
                if "junit" in extra:
                    # The console keeps the format's own document.
                    self.assertTrue(ran.stdout.startswith(b'<?xml version="1.0" encoding="UTF-8"?><testsuites>'
                                                          b'<testsuite name="test" package="test"'), ran.stdout)
                    self.assertNotEqual(read(self.path), ran.stdout)

    def test_tags_are_the_testcase_group(self):
        # In the file and in the junit format alike: the tags in declaration order, "," between
        # them; a case without tags has no group.
        stream = os.path.join(self.work, "stream.xml")
        for args, path in [([], self.path), (["--format", "junit", *PREVIEW], stream)]:
            with self.subTest(args=args):
                env = clean_env(self.work, CASERUN_JUNIT_FILE=self.path)
                ran = subprocess.run([DECLARED, "--exact", "tagged", "parses__zero", *args], env=env,
                                     capture_output=True, timeout=120)
                self.assertEqual(ran.returncode, 0, ran.stderr)
                if path == stream:
                    with open(stream, "wb") as f:
                        f.write(ran.stdout)
                lint = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path], capture_output=True)
                self.assertEqual(lint.returncode, 0, lint.stderr.decode())
                cases = {case.name: case for suite in JUnitXml.fromfile(path) for case in suite}
                self.assertEqual(cases["tagged"].group, "slow,db")
                self.assertIsNone(cases["parses__zero"].group)

    def test_ignored_cases_are_skipped_testcases(self):
        ran = run(["--bench"], clean_env(self.work, CASERUN_JUNIT_FILE=self.path))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        suite = self.assert_consumers_accept(self.path, 4, 0, 4)
        for case in suite:
            (skipped,) = case.result
            self.assertEqual(skipped.message, "ignored")

    def test_xml_output_file_when_caserun_junit_file_is_unset(self):
        bazel_path = os.path.join(self.work, "test.xml")
        self.assertEqual(run([], clean_env(self.work, XML_OUTPUT_FILE=bazel_path)).returncode, 0)
        self.assert_consumers_accept(bazel_path, 4, 0)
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
