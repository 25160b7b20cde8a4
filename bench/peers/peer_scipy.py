#!/usr/bin/python3
"""Peer: solve the five-file system with NumPy/SciPy and write OutValues.dat.

What a user would write around a general tool: read the fixed-column files
(column 1 skipped, integer fields of width 5 or 12, real fields of width 25
with D exponents), build the CSR matrix, solve with
scipy.sparse.linalg.spsolve, write each value as a blank and 25 columns
"0.dddddddddddddddd" + "D+XX", lines ended by CR LF.

Runs in the current directory. With PEER_TIMING=1 it prints its read, solve
and write times (seconds) on standard error.
"""

import os
import sys
import time

import numpy as np
import scipy.sparse
import scipy.sparse.linalg

BLANK, CR, LF = 32, 13, 10


def fixed_fields(name, count, skip, width):
    """Bytes of one field per line, as a (count, width) uint8 matrix.

    Lines end with LF, one CR before it is dropped; a short line is padded
    with blanks; the rest of a long line is ignored.
    """
    with open(name, 'rb') as f:
        data = np.frombuffer(f.read(), dtype=np.uint8)
    ends = np.flatnonzero(data == LF)
    if data.size and data[-1] != LF:
        ends = np.append(ends, data.size)            # last line without LF
    if ends.size < count:
        raise SystemExit('%s: %d lines, %d wanted' % (name, ends.size, count))
    ends = ends[:count]
    starts = np.empty_like(ends)
    starts[0] = 0
    starts[1:] = ends[:-1] + 1
    has_cr = (ends > starts) & (data[np.maximum(ends - 1, 0)] == CR)
    ends = ends - has_cr
    if count and np.all(ends - starts == ends[0] - starts[0]) \
            and ends[0] - starts[0] >= skip + width:
        # every line the same length: a strided view, no copy of the rest
        stride = int(starts[1] - starts[0]) if count > 1 else data.size
        rows = np.lib.stride_tricks.as_strided(
            data[int(starts[0]) + skip:], shape=(count, width),
            strides=(stride, 1))
        return np.array(rows)
    idx = starts[:, None] + np.arange(skip, skip + width)[None, :]
    inside = idx < ends[:, None]
    fields = data[np.where(inside, idx, 0)]
    fields[~inside] = BLANK
    return fields


def parse_numbers(fields, dtype):
    """Whitespace-separated text of all fields, one field per row."""
    text = np.empty((fields.shape[0], fields.shape[1] + 1), dtype=np.uint8)
    text[:, :-1] = fields
    text[:, -1] = BLANK
    if dtype is float:
        text[(text == ord('D')) | (text == ord('d'))] = ord('E')
    values = np.array(text.tobytes().split()).astype(dtype)
    if values.size != fields.shape[0]:
        raise SystemExit('a field is blank or holds more than one number')
    return values


def format_solution(x):
    """The OutValues.dat bytes: per value a blank, 25 columns, CR LF."""
    n = x.size
    out = np.full((n, 28), BLANK, dtype=np.uint8)
    out[:, 26] = CR
    out[:, 27] = LF
    if n == 0:
        return out.tobytes()
    a = np.abs(x)
    finite = np.isfinite(a)
    a = np.where(finite, a, 0.0)
    # 16 significant digits, correctly rounded, left-justified in 24 columns:
    # "d.ddddddddddddddde+XX" (21 or 22 characters)
    text = (('%-24.15e' * n) % tuple(a.tolist())).encode('ascii')
    t = np.frombuffer(text, dtype=np.uint8).reshape(n, 24)
    digits = np.empty((n, 16), dtype=np.uint8)
    digits[:, 0] = t[:, 0]
    digits[:, 1:] = t[:, 2:17]
    e = t[:, 19:22].astype(np.int32) - ord('0')
    three = t[:, 21] != BLANK
    exp10 = np.where(three, e[:, 0] * 100 + e[:, 1] * 10 + e[:, 2],
                     e[:, 0] * 10 + e[:, 1])
    exp10 = np.where(t[:, 18] == ord('-'), -exp10, exp10)
    big_e = np.where(a == 0.0, 0, exp10 + 1)         # 0.d... form: one more
    mag = np.abs(big_e)
    negative = (x < 0) & finite
    for wide in (False, True):
        rows = np.flatnonzero((mag >= 100) == wide)
        if rows.size == 0:
            continue
        s = 1 if wide else 0                         # shift left by one
        o = out[rows]
        m = mag[rows]
        if wide:
            o[:, 23] = m // 100 + ord('0')
        o[:, 24] = (m // 10) % 10 + ord('0')
        o[:, 25] = m % 10 + ord('0')
        o[:, 23 - s] = np.where(big_e[rows] < 0, ord('-'), ord('+'))
        o[:, 22 - s] = ord('D')
        o[:, 6 - s:22 - s] = digits[rows]
        o[:, 5 - s] = ord('.')
        o[:, 4 - s] = ord('0')
        o[:, 3 - s] = np.where(negative[rows], ord('-'), BLANK)
        out[rows] = o
    for rows, word in ((np.flatnonzero(np.isnan(x)), b'NaN'),
                       (np.flatnonzero(np.isposinf(x)), b'Infinity'),
                       (np.flatnonzero(np.isneginf(x)), b'-Infinity')):
        if rows.size:
            out[rows, 1:26] = np.frombuffer(word.rjust(25), dtype=np.uint8)
    return out.tobytes()


def main():
    timing = os.environ.get('PEER_TIMING') == '1'
    t0 = time.perf_counter()
    nnz = int(parse_numbers(fixed_fields('testInfo.dat', 1, 1, 12), int)[0])
    n = int(parse_numbers(fixed_fields('testInfo.dat', 1, 14, 12), int)[0])
    columns = parse_numbers(fixed_fields('columns.dat', nnz, 1, 5), np.int64)
    row_starts = parse_numbers(fixed_fields('rowIndex.dat', n + 1, 1, 5), np.int64)
    values = parse_numbers(fixed_fields('values.dat', nnz, 1, 25), float)
    rhs = parse_numbers(fixed_fields('loadVector.dat', n, 1, 25), float)
    t1 = time.perf_counter()
    a = scipy.sparse.csr_matrix((values, columns - 1, row_starts - 1), shape=(n, n))
    x = scipy.sparse.linalg.spsolve(a, rhs)
    t2 = time.perf_counter()
    with open('OutValues.dat', 'wb') as f:
        f.write(format_solution(np.asarray(x, dtype=float)))
    t3 = time.perf_counter()
    if timing:
        print('read %.4f solve %.4f write %.4f' % (t1 - t0, t2 - t1, t3 - t2),
              file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
