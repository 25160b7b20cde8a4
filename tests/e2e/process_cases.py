#!/usr/bin/env python3
"""Process cases of the program: how a run ends when the caller set console
signals to be ignored, when the process signals itself, under resource
limits, with FIFOs in place of files, and when two runs share one
out-of-core folder.

usage: process_cases.py --driver BINARY --preload LIBRARY --group plain|address-space

Each row of CASES runs the real program in fresh folders and says what the
run must end with: the exit status (low 8 bits), the first line of standard
error, "OutValues.dat" and the out-of-core folder afterwards. Where the order
of events matters, an input file is a FIFO: the program waits on it until the
case opens the other end, sends its signals, and writes the lines. The
address-space group holds the rows under an address-space limit, which the
sanitizers cannot run under.
"""

import argparse
import errno
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DRIVER = PRELOAD = None
TIMEOUT = int(os.environ.get("PROCESS_CASES_TIMEOUT", "120"))
# A user and group that no other process uses, for the rows that limit the
# number of processes (the limit counts every process of the user).
LIMITED_ID = 64999


class Failure(Exception):
    pass


# ---- the system ---------------------------------------------------------------

def system_files(k=8):
    """Convection-diffusion on a k x k x k grid (512 rows for k = 8): small,
    non-symmetric, and out-of-core under a 1 MB core limit."""
    n, h = k ** 3, 1.0 / (k + 1)
    c = 10 * h
    starts, columns, values = [1], [], []
    for z in range(k):
        for y in range(k):
            for x in range(k):
                i = (z * k + y) * k + x
                row = [(i, 6.0)]
                row += [(i - 1, -1 - c)] if x > 0 else []
                row += [(i + 1, -1 + c)] if x < k - 1 else []
                row += [(i - k, -1.0)] if y > 0 else []
                row += [(i + k, -1.0)] if y < k - 1 else []
                row += [(i - k * k, -1.0)] if z > 0 else []
                row += [(i + k * k, -1.0)] if z < k - 1 else []
                for j, v in sorted(row):
                    columns.append(j + 1)
                    values.append(v)
                starts.append(len(columns) + 1)
    rhs = [1.0 + (i % 7) for i in range(n)]
    lines = {
        'testInfo.dat': [' %12d %12d' % (len(columns), n)],
        'columns.dat': [' %5d' % j for j in columns],
        'rowIndex.dat': [' %5d' % s for s in starts],
        'values.dat': [' %25.16E' % v for v in values],
        'loadVector.dat': [' %25.16E' % v for v in rhs],
    }
    files = {name: ''.join(l + '\r\n' for l in text).encode() for name, text in lines.items()}
    return files, (n, starts, columns, values, rhs)


FILES, SYSTEM = system_files()
# 4096 rows: its factorisation lasts long enough to hold a run in it, and
# goes to files under a 4 MB core limit.
OOC_FILES, OOC_SYSTEM = system_files(16)
OOC_CORE_LIMIT_MB = '4'


def solves(data, system=SYSTEM):
    """The bytes are NROW well-formed solution lines solving the system."""
    n, starts, columns, values, rhs = system
    if len(data) != 28 * n:
        return False
    x = []
    for i in range(n):
        line = data[28 * i:28 * i + 28].decode('latin-1')
        if not re.fullmatch(r' +-?0\.\d{16}D[+-]\d{2,3}\r\n', line):
            return False
        x.append(float(line.replace('D', 'E')))
    residual = max(abs(sum(values[p] * x[columns[p] - 1] for p in range(starts[i] - 1, starts[i + 1] - 1)) - rhs[i])
                   for i in range(n))
    norm = max(sum(abs(values[p]) for p in range(starts[i] - 1, starts[i + 1] - 1)) for i in range(n))
    return residual <= 1e-14 * (norm * max(map(abs, x)) + max(map(abs, rhs)))


REFERENCE = None  # "OutValues.dat" of a plain run


# ---- running the program ------------------------------------------------------

def make_work(top, name, fifo=None, files=FILES):
    work = os.path.join(top, name)
    os.mkdir(work)
    for file, data in files.items():
        if file != fifo:
            with open(os.path.join(work, file), 'wb') as out:
                out.write(data)
    if fifo:
        os.mkfifo(os.path.join(work, fifo))
    return work


def environment(extra=None, preload=False):
    env = {k: v for k, v in os.environ.items() if not k.startswith(('SPM_OOC_', 'MUMPS_OOC_'))}
    if preload:
        env['LD_PRELOAD'] = PRELOAD
        # Under AddressSanitizer the preloaded library stands before its runtime.
        env['ASAN_OPTIONS'] = ':'.join(filter(None, [env.get('ASAN_OPTIONS'), 'verify_asan_link_order=0']))
    env.update(extra or {})
    return env


def start(work, env=None, ignored=(), limits=(), user=None):
    def prepare_child():
        for sig in ignored:
            signal.signal(sig, signal.SIG_IGN)
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    return subprocess.Popen([DRIVER], cwd=work, env=env or environment(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=prepare_child)


def open_other_end(proc, fifo):
    """Opens the FIFO for writing once the program has opened it for reading:
    from then on the program waits on it."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
            if proc.poll() is not None:
                raise Failure('the program ended (%s) before it opened %s' % (proc.returncode, fifo))
            if time.monotonic() > deadline:
                raise Failure('the program never opened %s' % fifo)
            time.sleep(0.005)
            continue
        os.set_blocking(fd, True)
        return fd


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def finish(proc):
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return 'hung', err
    status = proc.returncode
    return ('signal %s' % signal.Signals(-status).name if status < 0 else status), err


def first_line(err):
    return err.decode('latin-1').split('\r\n', 1)[0].split('\n', 1)[0]


def outvalues_state(work, system=SYSTEM):
    path = os.path.join(work, 'OutValues.dat')
    if not os.path.lexists(path):
        return 'absent'
    with open(path, 'rb') as f:
        data = f.read()
    if solves(data, system):
        return 'solution'
    if data and REFERENCE.startswith(data):
        whole, part = divmod(len(data), 28)
        return 'first %d bytes of the solution (%d lines and %d bytes)' % (len(data), whole, part)
    return 'other (%d bytes)' % len(data)


def ooc_state(folder):
    """The out-of-core files in the folder, names with their random part masked."""
    names = sorted(re.sub(r'_mumps_(\d+)_[A-Za-z0-9]{6}', r'_mumps_\1_XXXXXX', n)
                   for n in os.listdir(folder) if n.startswith('ooc_temp'))
    if not names:
        return 'none'
    counts = {}
    for n in names:
        counts[n] = counts.get(n, 0) + 1
    return ', '.join('%d x %s' % (c, n) for n, c in sorted(counts.items()))


def observed(work, status, err, ooc_folder=None, system=SYSTEM):
    return (status, first_line(err), outvalues_state(work, system), ooc_state(ooc_folder or work))


def run_plain(top, **kw):
    work = make_work(top, 'run')
    status, err = finish(start(work, **kw))
    return observed(work, status, err)


def run_with_signals(top, signals, feed=True, **kw):
    """The program waits on "columns.dat" while the signals are sent; then,
    with `feed`, it gets its lines once a second has shown that the signals
    did not end it (a console event ends the run in a few milliseconds)."""
    work = make_work(top, 'run', fifo='columns.dat')
    proc = start(work, **kw)
    fd = open_other_end(proc, os.path.join(work, 'columns.dat'))
    try:
        for sig in signals:
            os.kill(proc.pid, sig)
        if feed:
            try:
                proc.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                write_all(fd, FILES['columns.dat'])
            os.close(fd)
            fd = None
        status, err = finish(proc)
    finally:
        if fd is not None:
            os.close(fd)
    return observed(work, status, err)


# ---- the rows -------------------------------------------------------------------

def hangup_ignored(top):
    # nohup solver_driver &, then the terminal goes away.
    return run_with_signals(top, [signal.SIGHUP], ignored=[signal.SIGHUP])


def interrupt_and_quit_ignored(top):
    # A background job of a non-interactive shell, then control-C and
    # control-backslash at the terminal.
    return run_with_signals(top, [signal.SIGINT, signal.SIGQUIT], ignored=[signal.SIGINT, signal.SIGQUIT])


def hangup_ignored_quit_taken(top):
    return run_with_signals(top, [signal.SIGHUP, signal.SIGQUIT], feed=False, ignored=[signal.SIGHUP])


def file_size_limit(top):
    # ulimit -f 1: 1024 bytes. The child starts with SIGXFSZ at its default
    # disposition, as from a shell (the interpreter resets it for children).
    return run_plain(top, limits=[(resource.RLIMIT_FSIZE, 1024)])


def own_signals_while_loading(top):
    return run_plain(top, env=environment(preload=True))


def no_thread_at_all(top):
    os.chmod(top, 0o755)
    return run_plain(top, env=environment({'OPENBLAS_NUM_THREADS': '1'}, preload=True), user=LIMITED_ID,
                     limits=[(resource.RLIMIT_NPROC, 1)])


def events_without_their_thread(top):
    # The main program gets the one thread there is; the console events are
    # then taken by the process's first thread.
    os.chmod(top, 0o755)
    return run_with_signals(top, [signal.SIGINT], feed=False,
                            env=environment({'OPENBLAS_NUM_THREADS': '1'}, preload=True),
                            user=LIMITED_ID, limits=[(resource.RLIMIT_NPROC, 2)])


def settings_file_not_regular(top):
    results = []
    for make in (os.mkfifo, os.mkdir):
        work = make_work(top, make.__name__)
        make(os.path.join(work, 'solver_ooc.cfg'))
        status, err = finish(start(work))
        results.append(observed(work, status, err))
    return merge(results)


def input_fifo_closed_early(top):
    work = make_work(top, 'run', fifo='columns.dat')
    proc = start(work)
    fd = open_other_end(proc, os.path.join(work, 'columns.dat'))
    write_all(fd, b''.join(FILES['columns.dat'].splitlines(keepends=True)[:3]))
    os.close(fd)
    status, err = finish(proc)
    return observed(work, status, err)


def solution_fifo_read_by_another_process(top):
    # The program opens it for writing alone and waits for the reader.
    work = make_work(top, 'run', fifo='OutValues.dat')
    proc = start(work)
    reader = subprocess.Popen(['cat', os.path.join(work, 'OutValues.dat')], stdout=subprocess.PIPE)
    try:
        received, _ = reader.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        reader.kill()
        received, _ = reader.communicate()
    status, err = finish(proc)
    got = 'the reader got the solution' if solves(received) else 'the reader got %d bytes' % len(received)
    return (status, first_line(err), got, ooc_state(work))


def ooc_files(folder):
    return {n for n in os.listdir(folder) if n.startswith('ooc_temp')}


def stop_when_files_appear(proc, folder, known):
    """Stops the run (SIGSTOP) as soon as files of its own stand in the
    folder, which is while it factorises: the engine makes its files when
    the factorisation starts."""
    deadline = time.monotonic() + TIMEOUT
    while not ooc_files(folder) - known:
        if proc.poll() is not None:
            raise Failure('the run ended (%s) before it wrote files' % proc.returncode)
        if time.monotonic() > deadline:
            raise Failure('the run wrote no files')
        time.sleep(0.001)
    proc.send_signal(signal.SIGSTOP)
    return ooc_files(folder)


def two_runs_one_folder(top, second_keeps):
    """Two runs with one out-of-core folder and prefix; the first keeps its
    files (keep-file 0) and is held in the middle of its factorisation while
    the second, with keep-file `second_keeps`, makes its files: the second
    runs to its end, or with keep-file 1, is held too until the first ended."""
    shared = os.path.join(top, 'shared')
    os.mkdir(shared)

    def run(name, keep):
        work = make_work(top, name, files=OOC_FILES)
        env = environment({'SPM_OOC_PATH': os.path.join(shared, 'ooc_temp'),
                           'SPM_OOC_MAX_CORE_SIZE': OOC_CORE_LIMIT_MB, 'SPM_OOC_KEEP_FILE': keep})
        return work, start(work, env=env)

    started = []
    try:
        first_work, first = run('first', '0')
        started.append(first)
        first_files = stop_when_files_appear(first, shared, set())
        second_work, second = run('second', second_keeps)
        started.append(second)
        if second_keeps == '0':
            ended_second = finish(second)
            first.send_signal(signal.SIGCONT)
            ended_first = finish(first)
        else:
            stop_when_files_appear(second, shared, first_files)
            first.send_signal(signal.SIGCONT)
            ended_first = finish(first)
            second.send_signal(signal.SIGCONT)
            ended_second = finish(second)
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return merge([observed(first_work, *ended_first, shared, OOC_SYSTEM),
                  observed(second_work, *ended_second, shared, OOC_SYSTEM)])


def merge(results):
    """One row for several runs: each column lists the runs' values when they differ."""
    return tuple(values[0] if len(set(values)) == 1 else ' | '.join(map(str, values))
                 for values in zip(*results))


def address_space_limit(top):
    # ulimit -v 500000 on a small system: the BLAS library may fail to start
    # its threads and raise an interrupt in its own process.
    results = []
    for attempt in range(3):
        work = make_work(top, 'run%d' % attempt)
        status, err = finish(start(work, limits=[(resource.RLIMIT_AS, 500000 * 1024)]))
        # The BLAS library may write lines of its own before the program's.
        ours = [l.rstrip('\r') for l in err.decode('latin-1').split('\n') if l.startswith('rtl: ')]
        results.append((status, ours[0] if ours else '', outvalues_state(work), ooc_state(work)))
    return merge(results)


ANY = object()

# name, group, needs root, run, expected (exit, first line of standard error,
# "OutValues.dat", out-of-core folder); a set lists the values allowed.
CASES = [
    ('hang-up ignored at start (nohup)', 'plain', False, hangup_ignored,
     (0, '', 'solution', 'none')),
    ('interrupt and quit ignored at start (background job)', 'plain', False, interrupt_and_quit_ignored,
     (0, '', 'solution', 'none')),
    ('hang-up ignored at start, then quit', 'plain', False, hangup_ignored_quit_taken,
     (1, 'rtl: error (200): program aborting due to control-BREAK event', 'absent', 'none')),
    ('file-size limit of 1024 bytes while "OutValues.dat" is written', 'plain', False, file_size_limit,
     (38, 'rtl: %s' % os.strerror(errno.EFBIG),
      'first 1024 bytes of the solution (36 lines and 16 bytes)', 'none')),
    ('a library sends the console signals to its own process while loading', 'plain', False,
     own_signals_while_loading, (0, '', 'solution', 'none')),
    ('no thread can be created (and a library raised an interrupt)', 'plain', True, no_thread_at_all,
     (41, 'rtl: severe (41): insufficient virtual memory', 'absent', 'none')),
    ('no thread for the console events, then control-C', 'plain', True, events_without_their_thread,
     (0, 'rtl: error (200): program aborting due to control-C event', 'absent', 'none')),
    ('"solver_ooc.cfg" is a FIFO, or a folder', 'plain', False, settings_file_not_regular,
     (0, '', 'solution', 'none')),
    ('"columns.dat" is a FIFO whose writer closes after 3 lines', 'plain', False, input_fifo_closed_early,
     (24, 'rtl: severe (24): end-of-file during read, unit 10, file {work}/columns.dat', 'absent', 'none')),
    ('"OutValues.dat" is a FIFO that another process reads', 'plain', False,
     solution_fifo_read_by_another_process, (0, '', 'the reader got the solution', 'none')),
    ('two runs at once in one out-of-core folder, keep-file 0 and 0', 'plain', False,
     lambda top: two_runs_one_folder(top, '0'),
     (0, '', 'solution', '4 x ooc_temp_mumps_0_XXXXXX')),
    ('two runs at once in one out-of-core folder, keep-file 0 and 1', 'plain', False,
     lambda top: two_runs_one_folder(top, '1'),
     (0, '', 'solution', '2 x ooc_temp_mumps_0_XXXXXX')),
    ('address-space limit of 500000 KB, three runs', 'address-space', False, address_space_limit,
     ({0, 41, 254}, ANY, {'solution', 'absent'}, 'none')),
]


def matches(expected, got, top):
    if expected is ANY:
        return True
    if isinstance(expected, set):
        # Each run of a row of several runs gives one of the values.
        return set(str(got).split(' | ')) <= {str(e) for e in expected}
    if isinstance(expected, str):
        expected = expected.replace('{work}', os.path.join(top, 'run'))
    return got == expected


def check_address_space_row(got):
    # Never a death by signal, never message 200; message 41 with status 41.
    statuses = str(got[0]).split(' | ')
    lines = got[1].split(' | ') if got[1] else []
    if any(l.startswith('rtl: error (200)') for l in lines):
        raise Failure('a console event was reported: %r' % (got,))
    if '41' in statuses and 'rtl: severe (41): insufficient virtual memory' not in lines:
        raise Failure('status 41 without its message: %r' % (got,))


def main():
    global DRIVER, PRELOAD, REFERENCE
    parser = argparse.ArgumentParser()
    parser.add_argument('--driver', required=True)
    parser.add_argument('--preload', required=True)
    parser.add_argument('--group', required=True, choices=['plain', 'address-space'])
    args = parser.parse_args()
    DRIVER, PRELOAD = os.path.abspath(args.driver), os.path.abspath(args.preload)

    top = os.path.realpath(tempfile.mkdtemp(prefix='process-cases-'))
    try:
        status, err = finish(start(make_work(top, 'reference')))
        with open(os.path.join(top, 'reference', 'OutValues.dat'), 'rb') as f:
            REFERENCE = f.read()
        if status != 0 or not solves(REFERENCE):
            print('FAIL: the plain run does not solve the system: %s %r' % (status, err[:500]))
            return 1
    finally:
        shutil.rmtree(top, ignore_errors=True)

    failures = 0
    for name, group, needs_root, run, expected in CASES:
        if group != args.group:
            continue
        if needs_root and os.geteuid() != 0:
            print('skipped (needs root to limit the processes of another user): %s' % name)
            continue
        top = os.path.realpath(tempfile.mkdtemp(prefix='process-cases-'))
        try:
            got = run(top)
            bad = [i for i in range(4) if not matches(expected[i], got[i], top)]
            if group == 'address-space':
                check_address_space_row(got)
            if bad:
                raise Failure('column %s: got %r' % (', '.join(str(i + 1) for i in bad), got))
            print('ok   %s: %r' % (name, got))
        except Failure as failure:
            failures += 1
            print('FAIL %s: %s' % (name, failure))
        finally:
            for root, dirs, files in os.walk(top):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(top, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
