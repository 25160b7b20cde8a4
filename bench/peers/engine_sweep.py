#!/usr/bin/env python3
"""Engine choices on the benchmark systems: which ordering, engine and
thread count solve each system fastest (engine_lab, solve phases only).

usage: engine_sweep.py --engine-lab PATH --systems-dir DIR [--systems a,b]
                       [--repeat K] [--threads 1,8] [--configs ...]

DIR holds one folder per system in the five-file format (run.py leaves them
in WORKDIR/systems). Each configuration is run K times (in one process, the
best time counts), the configurations interleaved per system. Prints one
table per system: best analyse+factor+solve seconds, the phases of that run,
factor entries (L+U), peak RSS and backward error.
"""

import argparse
import os
import subprocess
import sys

DEFAULT_CONFIGS = ('mumps:scotch', 'mumps:amf', 'mumps:amd', 'mumps:qamd',
                   'mumps:pord', 'umfpack:amd', 'umfpack:metis')


def parse(line):
    w = line.split()
    return {w[i]: w[i + 1] for i in range(0, len(w) - 1, 2)}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--engine-lab', required=True)
    ap.add_argument('--systems-dir', required=True)
    ap.add_argument('--systems', default='')
    ap.add_argument('--repeat', type=int, default=3)
    ap.add_argument('--threads', default='1,8')
    ap.add_argument('--configs', default=','.join(DEFAULT_CONFIGS))
    args = ap.parse_args(argv)
    systems = [s for s in args.systems.split(',') if s] or sorted(os.listdir(args.systems_dir))
    configs = [c.split(':') for c in args.configs.split(',') if c]
    threads = [int(t) for t in args.threads.split(',') if t]
    for system in systems:
        d = os.path.join(args.systems_dir, system)
        rows = []
        for engine, ordering in configs:
            for t in threads:
                r = subprocess.run([args.engine_lab, d, '--engine', engine, '--ordering', ordering,
                                    '--threads', str(t), '--repeat', str(args.repeat)],
                                   capture_output=True, text=True)
                runs = [parse(l) for l in r.stdout.splitlines() if l.startswith('engine ')]
                if r.returncode != 0 or not runs:
                    rows.append((float('inf'), engine, ordering, t, None))
                    continue
                best = min(runs, key=lambda x: float(x['total']))
                rows.append((float(best['total']), engine, ordering, t, best))
        print('\n%s (best of %d)' % (system, args.repeat))
        print('%-8s %-7s %3s %8s %8s %8s %8s %12s %8s %9s' % (
            'engine', 'order', 'thr', 'total s', 'analyse', 'factor', 'solve', 'LU entries',
            'peak MB', 'backward'))
        for total, engine, ordering, t, b in sorted(rows, key=lambda r: r[0]):
            if b is None:
                print('%-8s %-7s %3d   failed' % (engine, ordering, t))
                continue
            print('%-8s %-7s %3d %8.3f %8s %8s %8s %12s %8s %9s' % (
                engine, ordering, t, total, b['analyse'], b['factor'], b['solve'],
                b['factor_entries'], b['peak_mb'], b['backward']))
        sys.stdout.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main())
