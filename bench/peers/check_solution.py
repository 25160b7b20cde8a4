#!/usr/bin/env python3
"""Accuracy of one or more OutValues.dat files for the system in DIR.

usage: check_solution.py DIR OUT [OUT...]

For each OUT prints, on one line: the normwise backward error
||b - A x||inf / (||A||inf ||x||inf + ||b||inf), the forward error against
DIR/x_true.txt (max |x - x_true| / max |x_true|) when that file exists, and
the difference to the first OUT (max |x - x_first| / max |x_first|).
Standard library only; the sums are exact (math.fsum) so the residual is
that of the written values, not of the checker's rounding.
"""

import math
import os
import sys


def fixed_column_values(path, count, width, real):
    out = []
    with open(path, 'rb') as f:
        for line in f:
            if len(out) == count:
                break
            field = line.rstrip(b'\r\n')[1:1 + width]
            if real:
                field = field.replace(b'D', b'E').replace(b'd', b'e')
                out.append(float(field))
            else:
                out.append(int(field))
    if len(out) != count:
        raise SystemExit('%s: %d values, %d wanted' % (path, len(out), count))
    return out


def read_system(d):
    with open(os.path.join(d, 'testInfo.dat'), 'rb') as f:
        line = f.readline()
    nnz, n = int(line[1:13]), int(line[14:26])
    columns = fixed_column_values(os.path.join(d, 'columns.dat'), nnz, 5, False)
    row_starts = fixed_column_values(os.path.join(d, 'rowIndex.dat'), n + 1, 5, False)
    values = fixed_column_values(os.path.join(d, 'values.dat'), nnz, 25, True)
    b = fixed_column_values(os.path.join(d, 'loadVector.dat'), n, 25, True)
    return n, row_starts, columns, values, b


def read_solution(path, n):
    x = []
    with open(path, 'rb') as f:
        for line in f:
            text = line.strip()
            if text:
                x.append(float(text.replace(b'D', b'E').replace(b'Infinity', b'inf')))
    if len(x) != n:
        raise SystemExit('%s: %d values, %d wanted' % (path, len(x), n))
    return x


def backward_error(n, row_starts, columns, values, b, x):
    norm_a = 0.0
    res = 0.0
    for i in range(n):
        lo, hi = row_starts[i] - 1, row_starts[i + 1] - 1
        r = math.fsum([values[k] * x[columns[k] - 1] for k in range(lo, hi)] + [-b[i]])
        res = max(res, abs(r))
        norm_a = max(norm_a, math.fsum(abs(values[k]) for k in range(lo, hi)))
    norm_x = max((abs(v) for v in x), default=0.0)
    norm_b = max((abs(v) for v in b), default=0.0)
    return res / (norm_a * norm_x + norm_b)


def rel_diff(x, y):
    scale = max((abs(v) for v in y), default=0.0) or 1.0
    return max((abs(p - q) for p, q in zip(x, y)), default=0.0) / scale


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    d = argv[1]
    n, row_starts, columns, values, b = read_system(d)
    truth_path = os.path.join(d, 'x_true.txt')
    truth = None
    if os.path.exists(truth_path):
        with open(truth_path) as f:
            truth = [float(t) for t in f.read().split()]
    first = None
    for path in argv[2:]:
        x = read_solution(path, n)
        be = backward_error(n, row_starts, columns, values, b, x)
        fe = rel_diff(x, truth) if truth else float('nan')
        if first is None:
            first = x
        print('%s backward %.3e forward %.3e diff_first %.3e'
              % (path, be, fe, rel_diff(x, first)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
