#!/usr/bin/env python3
"""Solves one matrix of the shared corpus with the program and scores it.

usage: run_corpus.py --driver BINARY --shared SHARED_DIR MATRIX_NAME [--tol T]

Converts SHARED_DIR/corpus/MATRIX_NAME.mtx with SHARED_DIR/tools/mtx2dat.py
(right-hand side from a random true solution), runs the program in a fresh
temporary directory, and scores OutValues.dat with SHARED_DIR/tools/checkout.py:
the normwise backward error must lie below --tol (default 1e-12). Exits 77
(skipped) when the corpus or its tools are absent.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--driver', required=True)
    parser.add_argument('--shared', required=True)
    parser.add_argument('--tol', default='1e-12')
    parser.add_argument('matrix')
    args = parser.parse_args()

    matrix = os.path.join(args.shared, 'corpus', args.matrix + '.mtx')
    converter = os.path.join(args.shared, 'tools', 'mtx2dat.py')
    scorer = os.path.join(args.shared, 'tools', 'checkout.py')
    for path in (matrix, converter, scorer):
        if not os.path.isfile(path):
            print('skipped: %s is absent' % path)
            return SKIPPED

    work = tempfile.mkdtemp(prefix='corpus-')
    try:
        subprocess.run([sys.executable, converter, matrix, work, '--rhs', 'random', '--seed', '7', '--crlf'],
                       check=True)
        run = subprocess.run([os.path.abspath(args.driver)], cwd=work, capture_output=True, timeout=600)
        if run.returncode != 0 or run.stdout or run.stderr:
            print('FAIL %s: exit %d, stdout %r, stderr %r' % (args.matrix, run.returncode, run.stdout[:500],
                                                                run.stderr[:500]))
            return 1
        score = subprocess.run([sys.executable, scorer, work, '--tol', args.tol], capture_output=True, text=True)
        print(score.stdout, end='')
        if score.returncode != 0:
            print('FAIL %s: backward error not below %s\n%s' % (args.matrix, args.tol, score.stderr))
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
