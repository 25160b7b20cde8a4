#!/usr/bin/env python3
"""The whole run on the largest systems the input format holds.

usage: run.py --program build/solver_driver --split build/bench/whole_run/whole_run_split
              [--runs N] [--workdir DIR] [--systems conv2d,conv3d,kkt]

Generates the systems with bench/peers/gen_systems.py (2-D and 3-D
convection-diffusion, a saddle-point matrix; about 99,998 stored entries
each), then for each system prints the median wall time of N whole runs of the
program (a process per run, in a fresh copy of the folder) and the
read/solve/write split measured inside one process by whole_run_split.
Standard library only.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, '..', 'peers', 'gen_systems.py')
INPUTS = ('testInfo.dat', 'columns.dat', 'rowIndex.dat', 'values.dat', 'loadVector.dat')


def fresh_copy(source, target):
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for name in INPUTS:
        shutil.copyfile(os.path.join(source, name), os.path.join(target, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--split', required=True)
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--workdir')
    parser.add_argument('--systems', default='conv2d,conv3d,kkt')
    args = parser.parse_args()

    work = args.workdir or tempfile.mkdtemp(prefix='whole-run-')
    systems_dir = os.path.join(work, 'systems')
    subprocess.run([sys.executable, GENERATOR, systems_dir, '--only', args.systems], check=True,
                   stdout=subprocess.DEVNULL)
    print('%-8s %7s %7s %11s %9s %9s %9s %9s' % ('system', 'NROW', 'NNZ', 'process s', 'read s', 'solve s',
                                                  'write s', 'read MB/s'))
    for system in args.systems.split(','):
        source = os.path.join(systems_dir, system)
        with open(os.path.join(source, 'testInfo.dat')) as handle:
            fields = handle.readline()
        nnz, nrow = int(fields[1:13]), int(fields[14:26])
        run_dir = os.path.join(work, 'run', system)
        walls = []
        for _ in range(args.runs):
            fresh_copy(source, run_dir)
            start = time.perf_counter()
            done = subprocess.run([os.path.abspath(args.program)], cwd=run_dir, capture_output=True)
            walls.append(time.perf_counter() - start)
            if done.returncode != 0 or done.stdout or done.stderr:
                print('%s: exit %d %r %r' % (system, done.returncode, done.stdout[:200], done.stderr[:200]))
                return 1
        fresh_copy(source, run_dir)
        split = subprocess.run([os.path.abspath(args.split), str(args.runs)], cwd=run_dir, capture_output=True,
                               text=True, check=True).stdout.split()
        read, solve, write = float(split[1]), float(split[3]), float(split[5])
        rate = float(split[split.index('MB/s') - 1])
        print('%-8s %7d %7d %11.4f %9.4f %9.4f %9.4f %9.0f' % (system, nrow, nnz, statistics.median(walls), read,
                                                              solve, write, rate))
    if not args.workdir:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
