#!/usr/bin/env python3
"""Runs the program on one end-to-end case and checks what it did.

usage: run_case.py --driver BINARY [--probe BINARY] CASE_DIR

A case is a folder holding the input files of one run (any of the five may be
missing), optionally a pre-existing OutValues.dat, and expect.json:

  exit           expected exit status (low 8 bits)
  stdout         expected standard output, exact text ("" when omitted)
  stderr         lines expected on standard error before the traceback, with
                 {cwd} standing for the working directory; omitted or [] means
                 standard error stays empty
  traceback      "main" (the frames must include MAIN__) or "any"; required
                 shape of what follows the stderr lines (default "main" when
                 stderr is expected)
  outvalues      "untouched" (a pre-existing OutValues.dat keeps its bytes),
                 "absent", "solution" (well-formed lines whose values solve
                 the system with a normwise backward error below
                 backward_error), or the name of a file in the case folder
                 holding the expected bytes
  inputs_from    a folder, relative to the case folder, to take the input
                 files from (the shipped example)
  created        input files absent before the run that must exist, empty, after it
  generate       {"file": [[text, repeat], ...]}: input files built from
                 pieces (text is taken byte for byte as Latin-1)
  folders        names to create as folders in the working directory
  symlinks       {"name": "target"}: input files made symbolic links
  sparse         {"name": bytes}: input files of that many zero bytes, with
                 no blocks on disk
  deep_workdir   run in a working directory whose path is longer than 256
                 characters ({cwd} then stands for nothing: names are bare)
  readonly       input files whose permission bits grant no write
  fifo           an input file made a named pipe; "signal" is then sent once
                 the program has opened it for reading (and waits on the
                 read, with the pipe's other end held open and nothing written)
  signal         SIGINT, SIGQUIT or SIGHUP
  stdout_closed  standard output is a pipe whose reader has gone
  stdout_missing the program starts with descriptor 1 closed
  stderr_missing the program starts with descriptor 2 closed (standard error
                 is then not checked)
  workdir_readonly
                 the working directory's permission bits grant no write once
                 the inputs are in place; run as root, the program then runs
                 as user and group 65534 so that the bits bind
  random_system  {"rows": n, "per_row": k, "seed": s}: the five input files of
                 a random sparse system, k entries a row with a dominant
                 diagonal
  rlimit_as      address-space limit of the run, in bytes
  binary         "driver" (default) or "probe" (the program with a stand-in
                 solver sequence, see probe_solver.cpp)
  env            extra environment variables
  disabled       why the case is not run yet: it is skipped (exit 77)

Each case runs in a fresh temporary directory. Every input file given must be
byte for byte unchanged after the run. Exit 0 when all checks pass.
"""

import argparse
import errno
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INPUT_FILES = ('testInfo.dat', 'columns.dat', 'rowIndex.dat', 'values.dat', 'loadVector.dat')
OUTPUT_FILE = 'OutValues.dat'
HEADER = 'Image              PC                Routine            Line        Source             '
FRAME = re.compile(r'^.{17}  [0-9A-F]{16}  (.{17})  (.{10})  (.*)$')
OVERFLOW_NOTE = 'Stack trace buffer overflow; further frames not shown.'
TIMEOUT = 300


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def build_inputs(case_dir, work, expect):
    for folder in (os.path.join(case_dir, expect.get('inputs_from', '.')), case_dir):
        for name in os.listdir(folder):
            if name in INPUT_FILES or name == OUTPUT_FILE:
                shutil.copyfile(os.path.join(folder, name), os.path.join(work, name))
    for name, pieces in expect.get('generate', {}).items():
        with open(os.path.join(work, name), 'wb') as out:
            for text, repeat in pieces:
                out.write(text.encode('latin-1') * repeat)
    for name in expect.get('folders', []):
        os.mkdir(os.path.join(work, name))
    for name, target in expect.get('symlinks', {}).items():
        os.symlink(target, os.path.join(work, name))
    for name, size in expect.get('sparse', {}).items():
        with open(os.path.join(work, name), 'wb') as out:
            out.truncate(size)
    for name in expect.get('readonly', []):
        os.chmod(os.path.join(work, name), 0o444)
    if 'fifo' in expect:
        os.mkfifo(os.path.join(work, expect['fifo']))
    if 'random_system' in expect:
        write_random_system(work, **expect['random_system'])


def write_random_system(work, rows, per_row, seed):
    rng = random.Random(seed)
    row_starts, columns, values = [1], [], []
    for i in range(1, rows + 1):
        row = {i}
        while len(row) < min(per_row, rows):
            row.add(rng.randint(1, rows))
        for j in sorted(row):
            columns.append(j)
            values.append(float(per_row) if j == i else rng.uniform(-1.0, 1.0))
        row_starts.append(len(columns) + 1)
    files = {
        'testInfo.dat': [' %12d %12d' % (len(columns), rows)],
        'columns.dat': [' %5d' % j for j in columns],
        'rowIndex.dat': [' %5d' % k for k in row_starts],
        'values.dat': [' %25.16E' % v for v in values],
        'loadVector.dat': [' %25.16E' % 1.0] * rows,
    }
    for name, lines in files.items():
        with open(os.path.join(work, name), 'w', newline='') as out:
            out.write(''.join(line + '\r\n' for line in lines))


def snapshot(work):
    files = {}
    for name in INPUT_FILES + (OUTPUT_FILE,):
        path = os.path.join(work, name)
        if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) < (1 << 24):
            with open(path, 'rb') as handle:
                files[name] = handle.read()
    return files


def run(binary, work, expect):
    env = dict(os.environ)
    env.update(expect.get('env', {}))
    limit = expect.get('rlimit_as')

    drop_to_nobody = expect.get('workdir_readonly') and os.geteuid() == 0
    closed = [fd for fd, key in ((1, 'stdout_missing'), (2, 'stderr_missing')) if expect.get(key)]

    def prepare_child():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if drop_to_nobody:
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        for fd in closed:
            os.close(fd)

    stdout_target = subprocess.PIPE
    closed_pipe = None
    if expect.get('stdout_closed'):
        reader, closed_pipe = os.pipe()
        os.close(reader)
        stdout_target = closed_pipe
    proc = subprocess.Popen([binary], cwd=work, env=env, stdout=stdout_target, stderr=subprocess.PIPE,
                            preexec_fn=prepare_child)
    if closed_pipe is not None:
        os.close(closed_pipe)
    writer = None
    if 'signal' in expect:
        # The program opens the FIFO for reading and waits for a writer: the
        # writer's open succeeds once it does, and the program then waits on
        # the read, which gets nothing.
        fifo = os.path.join(work, expect['fifo'])
        deadline = time.monotonic() + 60
        while writer is None:
            try:
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                check(error.errno == errno.ENXIO, 'cannot open %s: %s' % (expect['fifo'], error))
                check(proc.poll() is None, 'the program ended before it opened %s' % expect['fifo'])
                check(time.monotonic() < deadline, 'the program never opened %s' % expect['fifo'])
                time.sleep(0.01)
        proc.send_signal(getattr(signal, expect['signal']))
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
    finally:
        if writer is not None:
            os.close(writer)
    return proc.returncode, out or b'', err


def plain_values(data, first, last, convert):
    # Fields of plainly written files: column `first` to `last` (one-based).
    lines = data.decode('latin-1').split('\n')
    return [convert(line.rstrip('\r')[first - 1:last].strip().replace('D', 'E')) for line in lines if line]


def check_solution(files, bound):
    nnz, nrow = int(files['testInfo.dat'][1:13]), int(files['testInfo.dat'][14:26])
    columns = plain_values(files['columns.dat'], 2, 6, int)[:nnz]
    row_starts = plain_values(files['rowIndex.dat'], 2, 6, int)[:nrow + 1]
    values = plain_values(files['values.dat'], 2, 26, float)[:nnz]
    rhs = plain_values(files['loadVector.dat'], 2, 26, float)[:nrow]
    out = files.get(OUTPUT_FILE)
    check(out is not None, 'OutValues.dat was not written')
    check(len(out) == 28 * nrow, 'OutValues.dat has %d bytes for %d rows' % (len(out), nrow))
    x = []
    for i in range(nrow):
        line = out[28 * i:28 * i + 28].decode('latin-1')
        check(re.fullmatch(r' +-?0\.\d{16}D[+-]\d{2,3}\r\n', line) and len(line) == 28,
              'OutValues.dat line %d is %r' % (i + 1, line))
        x.append(float(line.replace('D', 'E')))
    residual = norm_a = 0.0
    for i in range(nrow):
        row = range(row_starts[i] - 1, row_starts[i + 1] - 1)
        residual = max(residual, abs(sum(values[k] * x[columns[k] - 1] for k in row) - rhs[i]))
        norm_a = max(norm_a, sum(abs(values[k]) for k in row))
    scale = norm_a * max(map(abs, x)) + max(map(abs, rhs))
    check(residual <= bound * scale, 'backward error %g, above %g' % (residual / scale, bound))


def check_traceback(lines, shape):
    check(lines, 'no traceback after the message')
    check(lines[0] == HEADER, 'traceback header is %r' % lines[0])
    frames = lines[1:]
    routines = []
    for line in frames:
        if line in ('', OVERFLOW_NOTE):
            # The closing note of a cut traceback, after an empty line.
            continue
        match = FRAME.match(line)
        check(match, 'traceback line has the wrong shape: %r' % line)
        routines.append((match.group(1).rstrip(), match.group(2).strip(), match.group(3)))
    check(routines, 'traceback has no frame')
    if shape == 'main':
        main = [r for r in routines if r[0] == 'MAIN__']
        check(main, 'no MAIN__ frame in the traceback: %r' % routines)
        check(main[0][1].isdigit() and main[0][2] == 'run_sequence.cpp',
              'MAIN__ frame without its line and source: %r' % (main[0],))


def check_stderr(err, expect, work):
    # A working directory too long for the name field leaves the bare name.
    prefix = '' if expect.get('deep_workdir') else work + '/'
    wanted = [line.replace('{cwd}/', prefix) for line in expect.get('stderr', [])]
    if not wanted:
        check(err == b'', 'unexpected standard error: %r' % err[:2000])
        return
    text = err.decode('latin-1')
    check(text.endswith('\r\n'), 'standard error does not end with CR LF: %r' % text[-200:])
    lines = text[:-2].split('\r\n')
    check(lines[:len(wanted)] == wanted, 'standard error begins %r, expected %r' % (lines[:len(wanted)], wanted))
    check_traceback(lines[len(wanted):], expect.get('traceback', 'main'))


def run_case(case_dir, driver, probe):
    with open(os.path.join(case_dir, 'expect.json')) as handle:
        expect = json.load(handle)
    if 'disabled' in expect:
        raise Skipped(expect['disabled'])
    binary = probe if expect.get('binary') == 'probe' else driver
    check(binary, 'this case needs the probe program')
    top = os.path.realpath(tempfile.mkdtemp(prefix='e2e-'))
    try:
        work = top
        if expect.get('deep_workdir'):
            while len(work) <= 256:
                work = os.path.join(work, 'a-folder-to-make-the-path-long')
            os.makedirs(work)
        build_inputs(case_dir, work, expect)
        if expect.get('workdir_readonly'):
            os.chmod(top, 0o755)
            os.chmod(work, 0o555)
        before = snapshot(work)
        status, out, err = run(binary, work, expect)
        after = snapshot(work)

        check(status == expect['exit'] & 0xFF,
              'exit status %d, expected %d; stdout %r; stderr %r' % (status, expect['exit'], out[:500], err[:500]))
        wanted_out = expect.get('stdout', '').encode('latin-1')
        check(out == wanted_out, 'standard output %r, expected %r' % (out[:2000], wanted_out))
        if not expect.get('stderr_missing'):
            check_stderr(err, expect, work)

        for name in INPUT_FILES:
            if name in before:
                check(after.get(name) == before[name], 'input file %s was changed' % name)
        for name in expect.get('created', []):
            check(name not in before, 'case error: %s existed' % name)
            check(after.get(name) == b'', '%s was not left behind empty' % name)

        outvalues = expect.get('outvalues', 'untouched')
        if outvalues == 'untouched':
            check(after.get(OUTPUT_FILE) == before.get(OUTPUT_FILE), 'OutValues.dat was changed')
        elif outvalues == 'solution':
            check_solution(after, expect['backward_error'])
        elif outvalues == 'absent':
            check(not os.path.lexists(os.path.join(work, OUTPUT_FILE)), 'OutValues.dat exists')
        else:
            with open(os.path.join(case_dir, outvalues), 'rb') as handle:
                wanted = handle.read()
            got = after.get(OUTPUT_FILE)
            check(got is not None, 'OutValues.dat was not written')
            if got != wanted:
                got_lines = got.split(b'\n')
                wanted_lines = wanted.split(b'\n')
                for number, (g, w) in enumerate(zip(got_lines, wanted_lines), 1):
                    if g != w:
                        raise Failure('OutValues.dat line %d is %r, expected %r' % (number, g, w))
                raise Failure('OutValues.dat has %d bytes, expected %d' % (len(got), len(wanted)))
    finally:
        os.chmod(work, 0o755)
        for root, dirs, files in os.walk(top):
            for name in dirs + files:
                path = os.path.join(root, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(top, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--driver', required=True)
    parser.add_argument('--probe')
    parser.add_argument('case_dir')
    args = parser.parse_args()
    try:
        run_case(os.path.abspath(args.case_dir), os.path.abspath(args.driver),
                 os.path.abspath(args.probe) if args.probe else None)
    except Failure as failure:
        print('FAIL %s: %s' % (os.path.basename(args.case_dir), failure))
        return 1
    except Skipped as reason:
        print('skipped %s: %s' % (os.path.basename(args.case_dir), reason))
        return 77
    print('ok %s' % os.path.basename(args.case_dir))
    return 0


if __name__ == '__main__':
    sys.exit(main())
