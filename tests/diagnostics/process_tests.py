#!/usr/bin/env python3
"""Process tests of the file channel and the diagnostics, through the probe
program: exact bytes on standard error, exit statuses, files left behind,
and the console signals."""
import errno
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = None
PROBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "channel_probe.cpp")

HEADER = ("Image              PC                Routine            Line        Source             \r\n")
FRAME = re.compile(r"^(.{17})  ([0-9A-F]{16})  (.{17})  (.{10})  (.*)$")
OVERFLOW_NOTE = "\r\nStack trace buffer overflow; further frames not shown.\r\n"


def probe_line(function, statement):
    """Line number of `statement` inside `function` of the probe's source."""
    with open(PROBE_SOURCE) as f:
        lines = f.read().split("\n")
    start = next(i for i, l in enumerate(lines) if function + "(" in l and "void" in l)
    return next(i for i in range(start, len(lines)) if statement in lines[i]) + 1


def parse_diagnostic(text):
    """Splits one diagnostic into message line and frame tuples."""
    assert text.endswith("\r\n"), repr(text[-80:])
    lines = text[:-2].split("\r\n")
    message = lines[0]
    assert lines[1] + "\r\n" == HEADER, repr(lines[1])
    frames = []
    for line in lines[2:]:
        m = FRAME.match(line)
        assert m, repr(line)
        frames.append(tuple(g.rstrip() if i != 3 else g for i, g in enumerate(m.groups())))
    return message, frames


class ProbeCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="channel_probe_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def run_probe(self, *args, cwd=None, timeout=30):
        return subprocess.run([PROBE, *args], cwd=cwd or self.dir, capture_output=True,
                              timeout=timeout)

    def path(self, name, base=None):
        return os.path.join(base or self.dir, name)

    def expect_failure(self, result, number, text, name):
        """One diagnostic with no system-error line: message line, header, frames."""
        err = result.stderr.decode()
        self.assertEqual(result.returncode, number, err)
        self.assertTrue(err.startswith("rtl: severe (%d): %s, unit 10, file %s\r\n%s"
                                       % (number, text, name, HEADER)), repr(err[:400]))
        return parse_diagnostic(err)


class Opens(ProbeCase):
    def test_missing_file_is_created_empty(self):
        r = self.run_probe("open", "columns.dat")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), "read_only=0 name=%s\n" % self.path("columns.dat"))
        self.assertEqual(r.stderr, b"")
        self.assertEqual(os.path.getsize(self.path("columns.dat")), 0)

    def test_existing_file_keeps_its_content(self):
        with open(self.path("values.dat"), "wb") as f:
            f.write(b" 1.0\r\n")
        r = self.run_probe("open", "values.dat")
        self.assertEqual(r.stdout.decode(), "read_only=0 name=%s\n" % self.path("values.dat"))
        with open(self.path("values.dat"), "rb") as f:
            self.assertEqual(f.read(), b" 1.0\r\n")

    def test_file_without_write_permission_opens_read_only(self):
        for mode in (0o444, 0o400, 0o000):
            with self.subTest(mode=oct(mode)):
                name = self.path("ro%o.dat" % mode)
                with open(name, "wb") as f:
                    f.write(b"x")
                os.chmod(name, mode)
                r = self.run_probe("open", os.path.basename(name))
                if mode == 0 and os.geteuid() != 0:
                    self.assertEqual(r.returncode, 9)
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.decode(), "read_only=1 name=%s\n" % name)
                self.assertEqual(stat.S_IMODE(os.stat(name).st_mode), mode)

    def test_refusals(self):
        os.mkdir(self.path("folder"))
        os.mkdir(self.path("afile_dir"))
        with open(self.path("plain"), "w"):
            pass
        os.symlink("gone/deeper/columns.dat", self.path("dangling.dat"))
        os.symlink("loop.dat", self.path("loop.dat"))
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(self.path("socket.dat"))
        self.addCleanup(sock.close)
        long_name = "n" * 252 + ".dat"  # 256 characters, one component too long
        cases = [
            ("folder", 9, "permission to access file denied", self.path("folder")),
            ("missing/columns.dat", 29, "file not found", self.path("missing/columns.dat")),
            ("dangling.dat", 29, "file not found", self.path("dangling.dat")),
            ("plain/columns.dat", 29, "file not found", self.path("plain/columns.dat")),
            ("loop.dat", 43, "file name specification error", self.path("loop.dat")),
            (long_name, 43, "file name specification error", long_name),
            ("socket.dat", 42, "no such device", self.path("socket.dat")),
        ]
        for name, number, text, shown in cases:
            with self.subTest(name=name[:20]):
                r = self.run_probe("open", name)
                self.assertEqual(r.stdout, b"")
                _, frames = self.expect_failure(r, number, text, shown)
                routines = [f[2] for f in frames]
                self.assertIn("open_channel_file", routines)
        self.assertFalse(os.path.exists(self.path("missing")))

    def test_traceback_names_the_callers_with_their_lines(self):
        os.mkdir(self.path("columns.dat"))
        r = self.run_probe("open", "columns.dat")
        _, frames = self.expect_failure(r, 9, "permission to access file denied",
                                        self.path("columns.dat"))
        routines = [f[2] for f in frames]
        chain = ["report_io_failure", "open_channel_file", "probe_open", "main"]
        positions = [routines.index(name) for name in chain]
        self.assertEqual(positions, sorted(positions), routines)
        image = os.path.basename(PROBE)[:17]
        by_name = {f[2]: f for f in frames}
        self.assertEqual(by_name["probe_open"][0], image)
        self.assertEqual(by_name["probe_open"][3], "%10d" % probe_line("probe_open", "open_channel_file(channel, name)"))
        self.assertEqual(by_name["probe_open"][4], "channel_probe.cpp")
        self.assertEqual(by_name["open_channel_file"][4], "file_channel.cpp")
        # The walk goes on through the start-up code of the system library.
        self.assertTrue(any(f[0].startswith("libc.so") for f in frames), frames)

    def test_long_working_directory_shows_the_bare_name(self):
        deep = self.dir
        while len(deep) + len("/columns.dat") <= 256:
            deep = os.path.join(deep, "d" * min(40, 257 - len(deep)))
        os.makedirs(deep)
        self.assertGreater(len(os.path.join(deep, "columns.dat")), 256)
        r = self.run_probe("open", "columns.dat", cwd=deep)
        self.assertEqual(r.stdout.decode(), "read_only=0 name=columns.dat\n")
        self.assertTrue(os.path.exists(os.path.join(deep, "columns.dat")))
        os.mkdir(os.path.join(deep, "rowIndex.dat"))
        r = self.run_probe("open", "rowIndex.dat", cwd=deep)
        self.expect_failure(r, 9, "permission to access file denied", "rowIndex.dat")

    def test_path_of_exactly_256_characters_is_kept(self):
        name = "e" * (256 - len(self.dir) - 1)
        r = self.run_probe("open", name)
        self.assertEqual(r.stdout.decode(), "read_only=0 name=%s\n" % self.path(name))

    def test_running_program_opens_read_only(self):
        name = self.path("loadVector.dat")
        shutil.copy("/bin/sleep", name)
        runner = subprocess.Popen([name, "30"])
        self.addCleanup(runner.wait)
        self.addCleanup(runner.kill)
        time.sleep(0.2)
        try:
            os.close(os.open(name, os.O_RDWR))
            self.skipTest("this kernel lets a running program's file be opened for writing")
        except OSError:
            pass
        r = self.run_probe("open", "loadVector.dat")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(), "read_only=1 name=%s\n" % name)

    def test_too_many_open_files_has_no_system_error_line(self):
        r = self.run_probe("too-many", "columns.dat")
        self.expect_failure(r, 30, "open failure", self.path("columns.dat"))


class Failures(ProbeCase):
    def test_saved_system_error_comes_first_in_a_write_of_its_own(self):
        for number, code, text in ((39, 5, "error during read"), (38, 28, "error during write"),
                                   (30, 13, "open failure")):
            with self.subTest(number=number):
                r = self.run_probe("report", str(number), str(code), "values.dat")
                err = r.stderr.decode()
                self.assertEqual(r.returncode, number)
                first = "rtl: %s\r\n" % os.strerror(code)
                self.assertTrue(err.startswith(first), repr(err[:200]))
                message, _ = parse_diagnostic(err[len(first):])
                self.assertEqual(message, "rtl: severe (%d): %s, unit 10, file %s"
                                 % (number, text, self.path("values.dat")))

    def test_failed_close(self):
        r = self.run_probe("close-fails", "testInfo.dat")
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 28)
        first = "rtl: %s\r\n" % os.strerror(9)
        self.assertTrue(err.startswith(first), repr(err[:200]))
        message, _ = parse_diagnostic(err[len(first):])
        self.assertEqual(message, "rtl: severe (28): CLOSE error, unit 10, file %s"
                         % self.path("testInfo.dat"))

    def test_failed_close_in_the_close_down(self):
        r = self.run_probe("closedown-fails", "OutValues.dat")
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 28)
        second = err.index("rtl: severe (28)")
        message, frames = parse_diagnostic(err[:second])
        self.assertEqual(message, "rtl: severe (41): insufficient virtual memory")
        message, frames = parse_diagnostic(err[second:])
        self.assertEqual(message, "rtl: severe (28): CLOSE error, unit 10, file %s"
                         % self.path("OutValues.dat"))
        self.assertIn("close_all_files", [f[2] for f in frames])

    def test_deep_stack_overflows_the_buffer(self):
        r = self.run_probe("deep", "400")
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 41)
        self.assertEqual(len(err), 16384)
        self.assertTrue(err.startswith("rtl: severe (41): insufficient virtual memory\r\n" + HEADER))
        self.assertTrue(err.endswith(OVERFLOW_NOTE))
        body = err[:-len(OVERFLOW_NOTE)].split("\r\n")
        cut = body[-1]
        self.assertLess(len(cut), 70)  # the last line is cut where the room ended
        parse_diagnostic("\r\n".join(body[:-1]) + "\r\n")
        self.assertGreater(sum("probe_deep" in l for l in body), 150)

    def test_message_without_file_and_no_files_open(self):
        r = self.run_probe("memory")
        self.assertEqual(r.returncode, 41)
        message, frames = parse_diagnostic(r.stderr.decode())
        self.assertEqual(message, "rtl: severe (41): insufficient virtual memory")
        self.assertEqual(frames[0][2], "append_traceback")


EVENTS = [(signal.SIGINT, "control-C", 0), (signal.SIGQUIT, "control-BREAK", 1),
          (signal.SIGHUP, "window-CLOSE", 2)]


class ConsoleEvents(ProbeCase):
    def start_blocked(self, command="read"):
        """Probe waiting on the read of a FIFO named like an input file, whose
        other end this test holds open without writing."""
        fifo = self.path("columns.dat")
        os.mkfifo(fifo)
        p = subprocess.Popen([PROBE, command, "columns.dat"], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        deadline = time.monotonic() + 30
        while True:
            try:
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as error:
                # No reader yet: the probe has not opened the FIFO.
                self.assertEqual(error.errno, errno.ENXIO)
                self.assertIsNone(p.poll())
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.005)
        self.addCleanup(os.close, writer)
        p.stdout.read(len(command) + 1 if command == "idle" else len("reading\n"))
        time.sleep(0.1)
        return p

    def test_each_event_ends_with_its_status(self):
        for sig, word, status in EVENTS:
            with self.subTest(word=word):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                p = self.start_blocked()
                p.send_signal(sig)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, status, err)
                self.assertEqual(out, b"")  # the read never returned
                message, frames = parse_diagnostic(err.decode())
                self.assertEqual(message, "rtl: error (200): program aborting due to %s event" % word)
                routines = [f[2] for f in frames]
                # The traceback is the event thread's, not the main program's.
                self.assertIn("handle_console_ev", routines)
                self.assertNotIn("probe_read", routines)
                self.assertNotIn("main", routines)
                self.assertTrue(os.path.exists(self.path("columns.dat")))

    def test_event_while_no_file_is_in_use(self):
        p = self.start_blocked("idle")
        # Every thread blocks the three signals, those the libraries started
        # while loading included, except the one waiting for them.
        blocked = []
        for task in os.listdir("/proc/%d/task" % p.pid):
            with open("/proc/%d/task/%s/status" % (p.pid, task)) as f:
                mask = next(int(l.split()[1], 16) for l in f if l.startswith("SigBlk:"))
            blocked.append(mask & 0x7 == 0x7)
        self.assertEqual(blocked.count(False), 1, blocked)
        with open("/proc/%d/maps" % p.pid) as f:
            if "openblas" in f.read():
                self.assertGreater(len(blocked), 2)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0)
        message, _ = parse_diagnostic(err.decode())
        self.assertEqual(message, "rtl: error (200): program aborting due to control-C event")

    def test_two_events_in_quick_succession(self):
        for _ in range(5):
            shutil.rmtree(self.dir)
            os.mkdir(self.dir)
            p = self.start_blocked()
            os.kill(p.pid, signal.SIGINT)
            os.kill(p.pid, signal.SIGQUIT)
            _, err = p.communicate(timeout=30)
            self.assertIn(p.returncode, (0, 1))
            text = err.decode()
            starts = [m.start() for m in re.finditer(r"rtl: error \(200\)", text)]
            self.assertIn(len(starts), (1, 2), text)
            words = []
            for begin, end in zip(starts, starts[1:] + [len(text)]):
                part = text[begin:end]
                first, rest = part.split("\r\n", 1)
                words.append(first)
                if rest:  # each diagnostic is whole: its traceback follows its own line
                    parse_diagnostic(part)
            self.assertTrue(set(words) <= {
                "rtl: error (200): program aborting due to control-C event",
                "rtl: error (200): program aborting due to control-BREAK event"}, words)

    def test_other_signals_keep_their_default_handling(self):
        p = self.start_blocked()
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, -signal.SIGTERM)
        self.assertEqual(err, b"")


if __name__ == "__main__":
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
