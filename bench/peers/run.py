#!/usr/bin/env python3
"""Whole-process comparison of solver_driver with two peer scripts.

usage: run.py --program PATH [--workdir DIR] [--runs N] [--budget S]
              [--systems a,b,...] [--shared DIR] [--engine-lab PATH]
              [--whole-run PATH] [--load-floor PATH] [--peers scipy,octave]
              [--side-by-side SYSTEM] [--copies K] [--baseline PATH]

Generates the systems (gen_systems.py, and the corpus matrices through the
shared mtx2dat.py when the shared folder is there), runs each program in its
own copy of each system's folder, and prints one table: median whole-process
wall time and processor time (user + system, all threads) of N interleaved
runs per program, peak memory (maximum resident set size of the process), our
read/solve/write split when a whole-run split tool is given, and the floor
(best raw engine time + plain read + one write per line) when engine_lab is
given. Our program also runs as `ours-ob1`, with OPENBLAS_NUM_THREADS=1 (the
BLAS library started with one thread), the reference for what its threads
cost; a baseline build of the program (another commit) runs as `base` and
`base-ob1` in the same interleaved rounds. A last row runs K copies of every program side by side on one system
(each copy in its own folder; wall time from the first start to the last
exit, processor time summed). With a load floor (a program that only loads
our libraries) its times are printed under the table. Then an accuracy table:
backward error of each program's OutValues.dat, its forward error against the
generating solution, and its difference to ours.

A program whose first run already takes longer than --budget / N seconds
gets fewer timed runs (at least one besides the first); the table says how
many. Standard library only; the peers themselves need NumPy/SciPy and
Octave (run.sh installs them).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INPUTS = ('testInfo.dat', 'columns.dat', 'rowIndex.dat', 'values.dat',
          'loadVector.dat')
# Real matrices near the format's limit (NNONZEROS + 1 <= 99999), and a tiny
# one whose run is mostly start-up.
CORPUS = ('bcsstk13', 'bayer10', 'west0067')
# Our program again, with the BLAS library started with one thread.
ONE_THREAD_ENV = {'OPENBLAS_NUM_THREADS': '1'}


def peer_commands():
    return {
        'scipy': ['/usr/bin/python3', os.path.join(HERE, 'peer_scipy.py')],
        'octave': ['octave-cli', '-q', '-f', '--no-history',
                   os.path.join(HERE, 'peer_octave.m')],
    }


def run_timed(cmd, cwd, env=None):
    """Wall seconds, processor seconds, peak RSS in MB, exit status, stderr."""
    wall, cpu, mb, statuses, texts = run_side_by_side(cmd, [cwd], env)
    return wall, cpu, mb, statuses[0], texts[0]


def run_side_by_side(cmd, dirs, env=None):
    """Starts one copy of cmd in each folder at once and waits for all.

    Wall seconds from the first start to the last exit, processor seconds
    (user + system) summed over the copies, the largest peak RSS in MB, and
    each copy's exit status and stderr text.
    """
    errs = [open(os.path.join(d, '.stderr'), 'wb') for d in dirs]
    t0 = time.perf_counter()
    procs = [subprocess.Popen(cmd, cwd=d, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=e, env=env)
             for d, e in zip(dirs, errs)]
    cpu, mb, last = 0.0, 0.0, t0
    for proc in procs:
        _, status, usage = os.wait4(proc.pid, 0)
        last = time.perf_counter()
        cpu += usage.ru_utime + usage.ru_stime
        mb = max(mb, usage.ru_maxrss / 1024.0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    wall = last - t0
    texts = []
    for d, e in zip(dirs, errs):
        e.close()
        with open(os.path.join(d, '.stderr'), 'rb') as err:
            texts.append(err.read().decode('ascii', 'replace'))
    return wall, cpu, mb, [p.returncode for p in procs], texts


def prepare_systems(args):
    root = os.path.join(args.workdir, 'systems')
    os.makedirs(root, exist_ok=True)
    only = [s for s in args.systems.split(',') if s]
    generated = subprocess.run(
        [sys.executable, os.path.join(HERE, 'gen_systems.py'), '--list'],
        check=True, capture_output=True, text=True).stdout.split('\n')
    names = [line.split()[0] for line in generated if line.strip()]
    names = [n for n in names if not only or n in only]
    if names:
        subprocess.run([sys.executable, os.path.join(HERE, 'gen_systems.py'),
                        root, '--only', ','.join(names)], check=True)
    systems = list(names)
    tool = os.path.join(args.shared, 'tools', 'mtx2dat.py') if args.shared else ''
    for name in CORPUS:
        if only and name not in only:
            continue
        mtx = os.path.join(args.shared, 'corpus', name + '.mtx') if args.shared else ''
        if not (tool and os.path.exists(tool) and os.path.exists(mtx)):
            print('run: %s skipped: no shared corpus at %r' % (name, args.shared))
            continue
        d = os.path.join(root, name)
        subprocess.run([sys.executable, tool, mtx, d, '--rhs', 'random',
                        '--seed', '1', '--crlf', '--xtrue-out',
                        os.path.join(d, 'x_true.txt')], check=True)
        systems.append(name)
    return root, systems


def system_size(d):
    with open(os.path.join(d, 'testInfo.dat'), 'rb') as f:
        line = f.readline()
    return int(line[14:26]), int(line[1:13])


def fresh_copy(src, dst):
    if os.path.exists(dst):
        shutil.rmtree(dst)
    os.makedirs(dst)
    for name in INPUTS:
        shutil.copyfile(os.path.join(src, name), os.path.join(dst, name))


def floor_figures(lab, d, workdir):
    """(best engine s, read s, write s) from engine_lab, or None."""
    out = os.path.join(workdir, 'floor_out.dat')
    r = subprocess.run([lab, d, '--repeat', '3', '--io', out],
                       capture_output=True, text=True)
    for line in r.stdout.splitlines():
        w = line.split()
        if w and w[0] == 'io':
            best = [float(x.split()[1]) for x in r.stdout.splitlines()
                    if x.startswith('best_total')][0]
            return best, float(w[2]), float(w[4])
    return None


def our_split(tool, d):
    """(read, solve, write) seconds from the whole-run split tool, or None.

    The tool (bench/whole_run's whole_run_split) is run in a copy of the
    system's folder with 3 repeats of each part and prints a line
    'read X solve Y write Z' (medians, seconds).
    """
    r = subprocess.run([tool, '3'], cwd=d, capture_output=True, text=True)
    for line in (r.stdout + r.stderr).splitlines():
        w = line.replace('=', ' ').replace(':', ' ').split()
        try:
            vals = {w[i]: float(w[i + 1]) for i in range(len(w) - 1)
                    if w[i] in ('read', 'solve', 'write')}
        except ValueError:
            continue
        if len(vals) == 3:
            return vals['read'], vals['solve'], vals['write']
    return None


def accuracy(d, outs):
    r = subprocess.run([sys.executable, os.path.join(HERE, 'check_solution.py'),
                        d] + outs, capture_output=True, text=True)
    rows = []
    for line in r.stdout.splitlines():
        w = line.split()
        rows.append((float(w[2]), float(w[4]), float(w[6])))
    if len(rows) != len(outs):
        rows = [(float('nan'),) * 3] * len(outs)
    return rows


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--program', required=True, help='build/solver_driver')
    ap.add_argument('--workdir', default='/tmp/peers-bench')
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--budget', type=float, default=120.0,
                    help='seconds of timed runs per program and system')
    ap.add_argument('--systems', default='')
    ap.add_argument('--shared', default='')
    ap.add_argument('--engine-lab', default='')
    ap.add_argument('--whole-run', default='')
    ap.add_argument('--load-floor', default='',
                    help='a program that only loads our libraries')
    ap.add_argument('--peers', default='scipy,octave')
    ap.add_argument('--side-by-side', default='conv2d',
                    help='system of the side-by-side row ("" for none)')
    ap.add_argument('--copies', type=int, default=8)
    ap.add_argument('--baseline', default='',
                    help='another build of solver_driver to compare with')
    args = ap.parse_args(argv)
    args.program = os.path.abspath(args.program)
    if args.load_floor:
        args.load_floor = os.path.abspath(args.load_floor)

    root, systems = prepare_systems(args)
    commands = {'ours': [args.program], 'ours-ob1': [args.program]}
    if args.baseline:
        base = os.path.abspath(args.baseline)
        commands.update({'base': [base], 'base-ob1': [base]})
    envs = {p: dict(os.environ, **ONE_THREAD_ENV) if p.endswith('-ob1') else None
            for p in commands}
    peers = peer_commands()
    for name in [p for p in args.peers.split(',') if p]:
        commands[name] = peers[name]
        envs[name] = None
    names = list(commands)

    table = []
    for system in systems:
        row = measure_system(args, root, system, names, commands, envs)
        table.append(row)
        print_row_detail(row, names)
    if args.side_by_side in systems:
        row = measure_side_by_side(args, root, args.side_by_side, names,
                                   commands, envs)
        table.append(row)
        print_row_detail(row, names)
    floor = (measure_load_floor(args, root, names, commands, envs)
             if args.load_floor else None)
    print_table(table, names, args, floor)
    return 0


def measure_system(args, root, system, names, commands, envs):
    d = os.path.join(root, system)
    n, nnz = system_size(d)
    dirs = {p: os.path.join(args.workdir, 'run', system, p) for p in names}
    samples = {p: [] for p in names}
    cpus = {p: [] for p in names}
    rss = {p: 0.0 for p in names}
    quota = {}
    failed = {}
    # first run of each: its output is checked, its time sets the quota
    for p in names:
        fresh_copy(d, dirs[p])
        wall, cpu, mb, status, err = run_timed(commands[p], dirs[p], envs[p])
        rss[p] = max(rss[p], mb)
        out = os.path.join(dirs[p], 'OutValues.dat')
        if status != 0 or not os.path.exists(out):
            failed[p] = 'exit %d: %s' % (status, err.strip()[-200:])
            quota[p] = 0
            continue
        os.replace(out, os.path.join(dirs[p], 'first.dat'))
        fit = int(args.budget // max(wall, 1e-3))
        if fit >= args.runs:
            quota[p] = args.runs
        else:                            # slow: the first run counts too
            samples[p].append(wall)
            cpus[p].append(cpu)
            quota[p] = 1 + max(1, fit)
    # timed runs, interleaved, the order rotating from round to round
    for r in range(args.runs):
        order = names[r % len(names):] + names[:r % len(names)]
        for p in order:
            if len(samples[p]) >= quota[p]:
                continue
            wall, cpu, mb, status, err = run_timed(commands[p], dirs[p], envs[p])
            if status != 0:
                failed[p] = 'exit %d: %s' % (status, err.strip()[-200:])
                continue
            samples[p].append(wall)
            cpus[p].append(cpu)
            rss[p] = max(rss[p], mb)
    outs = [p for p in names if p not in failed]
    acc = dict(zip(outs, accuracy(d, [os.path.join(dirs[p], 'first.dat')
                                       for p in outs])))
    split = None
    if args.whole_run:
        split_dir = os.path.join(args.workdir, 'run', system, 'split')
        fresh_copy(d, split_dir)
        split = our_split(args.whole_run, split_dir)
    floor = None
    if args.engine_lab:
        floor = floor_figures(args.engine_lab, d, args.workdir)
    return {'system': system, 'n': n, 'nnz': nnz, 'samples': samples,
            'cpu': cpus, 'rss': rss, 'acc': acc, 'failed': failed,
            'split': split, 'floor': floor}


def measure_side_by_side(args, root, system, names, commands, envs):
    """K copies of each program at once, interleaved rounds as above."""
    d = os.path.join(root, system)
    n, nnz = system_size(d)
    dirs = {p: [os.path.join(args.workdir, 'side', system, p, str(k))
                for k in range(args.copies)] for p in names}
    for p in names:
        for copy in dirs[p]:
            fresh_copy(d, copy)
    samples = {p: [] for p in names}
    cpus = {p: [] for p in names}
    rss = {p: 0.0 for p in names}
    failed = {}
    for r in range(args.runs):
        order = names[r % len(names):] + names[:r % len(names)]
        for p in order:
            if p in failed:
                continue
            wall, cpu, mb, statuses, texts = run_side_by_side(
                commands[p], dirs[p], envs[p])
            bad = [(st, t) for st, t in zip(statuses, texts) if st != 0]
            if bad:
                failed[p] = 'exit %d: %s' % (bad[0][0], bad[0][1].strip()[-200:])
                continue
            samples[p].append(wall)
            cpus[p].append(cpu)
            rss[p] = max(rss[p], mb)
    return {'system': '%s x%d' % (system, args.copies), 'n': n, 'nnz': nnz,
            'samples': samples, 'cpu': cpus, 'rss': rss, 'acc': None,
            'failed': failed, 'split': None, 'floor': None}


def measure_load_floor(args, root, names, commands, envs):
    """Median wall and processor seconds of the load floor, started by default
    and with OPENBLAS_NUM_THREADS=1, interleaved with runs of our builds on
    west0067 when that system is there: (floor, {program: west0067 times})."""
    d = os.path.join(args.workdir, 'run', 'load_floor')
    os.makedirs(d, exist_ok=True)
    runs = {'floor': ([args.load_floor], None),
            'floor-ob1': ([args.load_floor], dict(os.environ, **ONE_THREAD_ENV))}
    tiny = os.path.join(root, 'west0067')
    dirs = {p: d for p in runs}
    if os.path.isdir(tiny):
        for p in names:
            if p in ('ours', 'base'):
                runs[p] = (commands[p], envs[p])
                dirs[p] = os.path.join(args.workdir, 'run', 'load_floor', p)
                fresh_copy(tiny, dirs[p])
    order = list(runs)
    times = {p: ([], []) for p in order}
    for r in range(max(args.runs, 21)):
        for p in order[r % len(order):] + order[:r % len(order)]:
            cmd, env = runs[p]
            wall, cpu, _, status, err = run_timed(cmd, dirs[p], env)
            if status != 0:
                raise SystemExit('load floor: %s exit %d: %s' % (p, status, err))
            times[p][0].append(wall)
            times[p][1].append(cpu)
    return {p: (med(w), med(c)) for p, (w, c) in times.items()}


def med(xs):
    return statistics.median(xs) if xs else float('nan')


def print_row_detail(row, names):
    parts = []
    for p in names:
        s = row['samples'][p]
        parts.append('%s %s' % (p, ' '.join('%.3f' % x for x in s) or row['failed'].get(p, '-')))
    print('run: %-9s %s' % (row['system'], ' | '.join(parts)), flush=True)


def print_columns(head, rows):
    widths = [max(len(h), *(len(c[i]) for c in rows)) for i, h in enumerate(head)]
    print('  '.join(h.rjust(w) for h, w in zip(head, widths)))
    for c in rows:
        print('  '.join(x.rjust(w) for x, w in zip(c, widths)))


def ratio(a, b):
    return '%.2fx' % (a / b) if a == a and b == b and b > 0 else '-'


def print_table(table, names, args, load_floor):
    ours = [p for p in ('ours', 'base') if p in names]
    peers = [p for p in names if p not in ours and not p.endswith('-ob1')]
    print()
    print('Whole process, median of up to %d interleaved runs: wall time (s) and '
          'processor time (s, user + system, all threads); the x%d row: copies '
          'side by side, wall to the last exit, processor time summed'
          % (args.runs, args.copies))
    head = ['system', 'NROW', 'NNZ'] + ['%s s' % p for p in names] \
        + ['%s cpu' % p for p in names] \
        + ['%s/ob1 %s' % (p, k) for p in ours for k in ('s', 'cpu')] \
        + (['ours/base s', 'ours/base cpu'] if 'base' in names else []) \
        + ['%s/ours' % p for p in peers]
    rows = []
    for r in table:
        m = {p: med(r['samples'][p]) for p in names}
        c = {p: med(r['cpu'][p]) for p in names}
        cells = [r['system'], str(r['n']), str(r['nnz'])]
        for p in names:
            k = len(r['samples'][p])
            cells.append('%.3f%s' % (m[p], '' if k >= args.runs else ' (%d)' % k)
                         if k else 'failed')
        for p in names:
            cells.append('%.3f' % c[p] if r['cpu'][p] else 'failed')
        for p in ours:
            cells += [ratio(m[p], m[p + '-ob1']), ratio(c[p], c[p + '-ob1'])]
        if 'base' in names:
            cells += [ratio(m['ours'], m['base']), ratio(c['ours'], c['base'])]
        for p in peers:
            cells.append(ratio(m[p], m['ours']))
        rows.append(cells)
    print_columns(head, rows)

    print()
    print('Peak RSS (MB)' + (', our read/solve/write split (s)' if any(r['split'] for r in table) else '')
          + (', floor (s)' if any(r['floor'] for r in table) else ''))
    head = ['system'] + ['%s MB' % p for p in names]
    has_split = any(r['split'] for r in table)
    has_floor = any(r['floor'] for r in table)
    if has_split:
        head += ['ours read', 'ours solve', 'ours write']
    if has_floor:
        head += ['floor s', 'ours/floor']
    rows = []
    for r in table:
        cells = [r['system']] + ['%.0f' % r['rss'][p] for p in names]
        if has_split:
            cells += ['%.3f' % v for v in r['split']] if r['split'] else ['-'] * 3
        if has_floor:
            if r['floor']:
                f = sum(r['floor'])
                cells += ['%.3f' % f, '%.2f' % (med(r['samples']['ours']) / f)]
            else:
                cells += ['-', '-']
        rows.append(cells)
    print_columns(head, rows)
    single = [r for r in table if r['acc'] is not None]
    ratios = {p: sorted(med(r['samples'][p]) / med(r['samples']['ours'])
                        for r in single if r['samples'][p] and r['samples']['ours'])
              for p in peers}
    for p in peers:
        if ratios[p]:
            print('%s/ours: median %.2fx, min %.2fx over %d systems'
                  % (p, statistics.median(ratios[p]), ratios[p][0], len(ratios[p])))
    if has_floor:
        print('floor = best of 3 raw engine solves (analyse+factor+solve, engine_lab with the '
              'program\'s settings) + plain read of the five files + one write() per line')
    if load_floor:
        w1, c1 = load_floor['floor-ob1']
        w0, c0 = load_floor['floor']
        print('load floor (a program that only loads our libraries): %.4f s wall, %.4f s cpu '
              'with OPENBLAS_NUM_THREADS=1; %.4f s, %.4f s by default' % (w1, c1, w0, c0))
        for p in ours:
            if p in load_floor:
                w, c = load_floor[p]
                print('west0067 %s in the same rounds: %.4f s wall, %.4f s cpu: %.2fx the floor '
                      '(%.2fx the default floor)' % (p, w, c, w / w1, w / w0))
    print()
    print('Accuracy of the first run\'s OutValues.dat: backward error '
          '||b-Ax||/(||A|| ||x||+||b||), forward error vs the generating x, '
          'max|x-x_ours|/max|x_ours|')
    head = ['system'] + ['%s %s' % (p, k) for p in names
                         for k in ('backward', 'forward', 'vs ours')]
    rows = []
    for r in single:
        cells = [r['system']]
        for p in names:
            a = r['acc'].get(p)
            cells += ['%.1e' % v for v in a] if a else ['failed'] * 3
        rows.append(cells)
    print_columns(head, rows)
    for r in table:
        for p, why in r['failed'].items():
            print('%s: %s failed: %s' % (r['system'], p, why))


if __name__ == '__main__':
    sys.exit(main())
