#!/usr/bin/env python3
"""Solver reports seen from outside the process: the exact bytes on standard
output, nothing on standard error, and the exit status (its low 8 bits).

usage: process_reports.py SEQUENCE_PROBE
"""

import os
import subprocess
import sys
import tempfile
import unittest

PROBE = None


def run_probe(*args, cwd=None, env=None):
    full_env = {k: v for k, v in os.environ.items() if not k.startswith('SPM_OOC_')}
    full_env.update(env or {})
    return subprocess.run([PROBE, *args], cwd=cwd, env=full_env,
                          capture_output=True, timeout=120)


def line(severity, text):
    return b'SPM-DSS-DSS-' + severity + b', ' + text + b'\r\n'


class ProcessReports(unittest.TestCase):
    CASES = [
        # args, standard output, exit status
        (('define', '0', '0'), line(b'Error', b'Number of columns less than one'), 256 - 5),
        (('define', '-5', '-5'), line(b'Error', b'Number of columns less than one'), 256 - 5),
        (('define', '3', '2'), line(b'Error', b'Number of non-zeros less than nRows'), 256 - 6),
        (('define', '2', '5'),
         line(b'Error', b'Number of non-zeros greater than nRows*nCols'), 256 - 7),
        (('singular',), line(b'Error', b'Zero pivot detected'), 256 - 1),
        (('malformed',), line(b'Error', b'reordering problem'), 256 - 20),
        (('factor-option',), line(b'Fatal', b'Invalid factor option'), 256 - 16),
        (('solve',), b'', 0),
        (('unsymmetric',), b'', 0),
        (('singular-unsymmetric',), line(b'Error', b'Zero pivot detected'), 256 - 1),
    ]

    def test_reports(self):
        with tempfile.TemporaryDirectory() as work:
            for args, stdout, status in self.CASES:
                with self.subTest(args=args):
                    r = run_probe(*args, cwd=work)
                    self.assertEqual(r.stdout, stdout)
                    self.assertEqual(r.stderr, b'')
                    self.assertEqual(r.returncode, status)
            # A successful run leaves nothing behind in the working directory.
            self.assertEqual(os.listdir(work), [])

    def test_out_of_core_files_stay_when_the_process_ends_on_an_error(self):
        with tempfile.TemporaryDirectory() as work:
            env = {'SPM_OOC_PATH': os.path.join(work, 'left'), 'SPM_OOC_MAX_CORE_SIZE': '12'}
            r = run_probe('singular-out-of-core', cwd=work, env=env)
            self.assertEqual(r.stdout, line(b'Error', b'Zero pivot detected'))
            self.assertEqual(r.returncode, 256 - 1)
            left = [n for n in os.listdir(work) if n.startswith('left')]
            self.assertTrue(left)


if __name__ == '__main__':
    PROBE = sys.argv.pop(1)
    unittest.main()
