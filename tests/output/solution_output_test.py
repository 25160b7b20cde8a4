#!/usr/bin/env python3
"""Process tests of "OutValues.dat" and the console status line, through a
small program linked with the driver's library (argv[1])."""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal, ROUND_HALF_EVEN

PROBE = None
NAME = "OutValues.dat"


def bits(value):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def line(field):
    assert len(field) == 25
    return b" " + field.encode() + b"\r\n"


def field(value):
    """The 25-character text of a finite value, from its exact decimal expansion."""
    exact = Decimal(value)
    if exact == 0:
        return "0.0000000000000000D+00".rjust(25)
    e = exact.adjusted() + 1
    digits = int(abs(exact).scaleb(16 - e).quantize(Decimal(1), rounding=ROUND_HALF_EVEN))
    if digits == 10 ** 16:
        digits, e = 10 ** 15, e + 1
    text = "%s0.%dD%s%02d" % ("-" if exact < 0 else "", digits, "-" if e < 0 else "+", abs(e))
    return text.rjust(25)


def probe_values(nrow):
    """The lines the probe writes when it is given no patterns: (i + 1) / 8."""
    return b"".join(line(field((i + 1) / 8)) for i in range(nrow))


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr


class OutputCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="output_test_")
        self.path = os.path.join(self.dir, NAME)

    def tearDown(self):
        if os.path.isdir(self.path) and not os.path.islink(self.path):
            os.chmod(self.path, 0o755)
        shutil.rmtree(self.dir)

    def run_probe(self, *args, stdout=subprocess.PIPE, preexec_fn=None):
        completed = subprocess.run([PROBE, *map(str, args)], cwd=self.dir, stdout=stdout,
                                   stderr=subprocess.PIPE, preexec_fn=preexec_fn, timeout=60)
        return Run(completed)

    def content(self):
        with open(self.path, "rb") as f:
            return f.read()

    def assert_fatal(self, run, number, text, unit, file_name, system_line):
        """The diagnostic on standard error: an optional system-error line,
        then the message line, then the traceback."""
        lines = run.stderr.split(b"\r\n")
        if system_line is not None:
            self.assertEqual(lines[0], b"rtl: " + system_line.encode())
            lines = lines[1:]
        expected = "rtl: severe (%d): %s, unit %d, file %s" % (number, text, unit, file_name)
        self.assertEqual(lines[0], expected.encode(), run.stderr)
        self.assertEqual(run.status, number)


class SolutionFile(OutputCase):
    def test_three_values_make_84_bytes(self):
        run = self.run_probe("solution", 3, bits(1.0), bits(-2.5e-5), bits(0.0))
        self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))
        self.assertEqual(self.content(),
                         b"    0.1000000000000000D+01\r\n"
                         b"   -0.2500000000000000D-04\r\n"
                         b"    0.0000000000000000D+00\r\n")

    def test_special_values_are_words(self):
        run = self.run_probe("solution", 4, "7ff0000000000001", "fff8000000000000",
                             "7ff0000000000000", "fff0000000000000")
        self.assertEqual(run.status, 0)
        self.assertEqual(self.content(),
                         line(" " * 22 + "NaN") + line(" " * 22 + "NaN") +
                         line(" " * 17 + "Infinity") + line(" " * 16 + "-Infinity"))

    def test_existing_file_is_cut_to_this_runs_lines(self):
        # (lines before, NROW): longer and shorter old files.
        for before, nrow in ((100, 2), (1, 5), (3, 3)):
            with self.subTest(before=before, nrow=nrow):
                with open(self.path, "wb") as f:
                    f.write((b" " + b"y" * 25 + b"\r\n") * before)
                run = self.run_probe("solution", nrow)
                self.assertEqual((run.status, run.stderr), (0, b""))
                self.assertEqual(self.content(), probe_values(nrow))

    def test_no_values_give_one_empty_line(self):
        for nrow in (0, -1, -2147483648):
            with self.subTest(nrow=nrow):
                with open(self.path, "wb") as f:
                    f.write(b"old content\r\n" * 10)
                run = self.run_probe("solution", nrow)
                self.assertEqual((run.status, run.stderr), (0, b""))
                self.assertEqual(self.content(), b"\r\n")

    def test_missing_file_is_created(self):
        run = self.run_probe("solution", 1, bits(-1.0))
        self.assertEqual(run.status, 0)
        self.assertEqual(self.content(), line("  -0.1000000000000000D+01"))

    def test_read_only_file_stops_before_any_byte(self):
        # The permission bits alone decide, also for root.
        old = b"earlier run\r\n" * 7
        with open(self.path, "wb") as f:
            f.write(old)
        os.chmod(self.path, 0o444)
        before = os.stat(self.path)
        run = self.run_probe("solution", 2, bits(1.0), bits(2.0))
        self.assert_fatal(run, 47, "write to READONLY file", 10, self.path, None)
        self.assertEqual(self.content(), old)
        self.assertEqual(os.stat(self.path).st_mtime_ns, before.st_mtime_ns)

    def test_folder_of_that_name_is_refused(self):
        os.mkdir(self.path)
        run = self.run_probe("solution", 1, bits(1.0))
        self.assert_fatal(run, 9, "permission to access file denied", 10, self.path, None)

    def test_failed_write_reports_the_system_error(self):
        os.symlink("/dev/full", self.path)
        run = self.run_probe("solution", 2, bits(1.0), bits(2.0))
        self.assert_fatal(run, 38, "error during write", 10, self.path, os.strerror(28))

    def test_device_under_that_name_is_written_without_cut(self):
        os.symlink("/dev/null", self.path)
        run = self.run_probe("solution", 3)
        self.assertEqual((run.status, run.stderr), (0, b""))

    def test_one_write_per_line_and_cut_after_the_first(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        log = os.path.join(self.dir, "trace")
        completed = subprocess.run(["strace", "-qq", "-e", "trace=openat,write,ftruncate", "-o", log,
                                    PROBE, "solution", "4"], cwd=self.dir, capture_output=True,
                                   timeout=60)
        if completed.returncode != 0 or not os.path.exists(log):
            self.skipTest("strace cannot trace here: %r" % completed.stderr[-200:])
        with open(log) as f:
            calls = [c for c in f.read().splitlines() if NAME in c or c.startswith(("write(", "ftruncate("))]
        opened = calls[0]
        self.assertIn(NAME, opened)
        fd = opened.rsplit("=", 1)[1].strip()
        ours = [c.split("(", 1)[0] for c in calls[1:]
                if c.startswith(("write(%s," % fd, "ftruncate(%s," % fd))]
        self.assertEqual(ours, ["write", "ftruncate", "write", "write", "write"])
        self.assertEqual(self.content(), probe_values(4))


class StatusLine(OutputCase):
    def status_into_file(self, status):
        out_path = os.path.join(self.dir, "stdout.txt")
        with open(out_path, "wb") as out:
            run = self.run_probe("status", status, stdout=out)
        with open(out_path, "rb") as f:
            return run, f.read()

    def test_line_into_a_file_is_42_bytes(self):
        for status, digits in ((-9, " " * 10 + "-9"), (7, " " * 11 + "7"), (-26, " " * 9 + "-26"),
                               (-2147483648, " -2147483648"), (2147483647, "  2147483647")):
            with self.subTest(status=status):
                run, data = self.status_into_file(status)
                self.assertEqual((run.status, run.stderr), (0, b""))
                self.assertEqual(data, b" Solver returned error code " + digits.encode() + b"\r\n")
                self.assertEqual(len(data), 42)
        self.assertFalse(os.path.exists(self.path))

    def test_closed_pipe_ends_with_38_for_standard_output(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            run = self.run_probe("status", -9, stdout=writer)
        finally:
            os.close(writer)
        self.assert_fatal(run, 38, "error during write", -1, "CONOUT$", os.strerror(32))

    def test_full_device_ends_with_38(self):
        with open("/dev/full", "wb") as out:
            run = self.run_probe("status", -9, stdout=out)
        self.assert_fatal(run, 38, "error during write", -1, "CONOUT$", os.strerror(28))

    def test_no_standard_output_drops_the_line(self):
        run = self.run_probe("status", -9, stdout=None, preexec_fn=lambda: os.close(1))
        self.assertEqual((run.status, run.stderr), (0, b""))


if __name__ == "__main__":
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
