#!/usr/bin/env python3
"""Write benchmark systems in the program's five fixed-column input files.

usage: gen_systems.py OUTDIR [--only NAME[,NAME...]] [--lf] [--list]

Each system goes into OUTDIR/NAME/ as testInfo.dat, columns.dat, rowIndex.dat,
values.dat and loadVector.dat, plus x_true.txt (the solution the right-hand
side was made from, one repr() per line) and info.txt (one line: name, NROW,
NNONZEROS, structure). The systems are as large as the input format holds: a
row start is a 5-column field, so the last one, NNONZEROS + 1, is at most
99999, and so is NROW.

Standard library only. The random systems use a fixed seed, so every run
writes the same bytes.
"""

import argparse
import os
import random
import sys

MAX_FIELD = 99999
MAX_ENTRIES = MAX_FIELD - 1      # the last row start NNONZEROS+1 must fit


# --- matrix builders: each returns (n, rows), rows[i] = {col: value} --------

def grid_convection_diffusion(dims, wind, seed):
    """Upwind convection-diffusion on a structured grid (5- or 7-point).

    Diffusion gives the symmetric part; the upwinded wind (a different
    velocity per axis, varying in space) makes the matrix non-symmetric.
    """
    rng = random.Random(seed)
    n = 1
    for d in dims:
        n *= d
    strides = []
    s = 1
    for d in dims:
        strides.append(s)
        s *= d
    rows = [None] * n
    for p in range(n):
        coords = []
        q = p
        for d in dims:
            coords.append(q % d)
            q //= d
        row = {}
        diag = 0.0
        for axis, d in enumerate(dims):
            c = coords[axis]
            h = 1.0 / (d + 1)
            # velocity along this axis varies smoothly over the domain
            v = wind[axis] * (1.0 + 0.5 * (coords[(axis + 1) % len(dims)]
                                          / max(1, dims[(axis + 1) % len(dims)] - 1)))
            conv = abs(v) * h           # upwind term scaled by h (h^2 diffusion)
            lo = -1.0 - (conv if v > 0 else 0.0)
            hi = -1.0 - (conv if v < 0 else 0.0)
            diag += 2.0 + conv
            if c > 0:
                row[p - strides[axis]] = lo
            if c < d - 1:
                row[p + strides[axis]] = hi
        row[p] = diag * (1.0 + 0.01 * rng.random())
        rows[p] = row
    return n, rows


def saddle_point(k, m_per_row, seed):
    """KKT matrix [H B^T; B 0] with a zero (2,2) block.

    H: non-symmetric 2-D convection-diffusion on a k x k grid. B: one
    constraint row per second grid node, coupling that node with its grid
    neighbours (a discrete divergence-like stencil).
    """
    n1, hrows = grid_convection_diffusion((k, k), (40.0, -25.0), seed)
    rng = random.Random(seed + 1)
    centres = list(range(0, n1, 2))
    m = len(centres)
    b_rows = []
    for p in centres:
        x, y = p % k, p // k
        row = {p: 2.0 + rng.random()}
        nbrs = []
        if x > 0:
            nbrs.append(p - 1)
        if x < k - 1:
            nbrs.append(p + 1)
        if y > 0:
            nbrs.append(p - k)
        if y < k - 1:
            nbrs.append(p + k)
        for q in nbrs[:m_per_row - 1]:
            row[q] = -0.5 + 0.2 * rng.random()
        b_rows.append(row)
    n = n1 + m
    rows = [dict(r) for r in hrows] + [dict() for _ in range(m)]
    for i, brow in enumerate(b_rows):
        for j, v in brow.items():
            rows[n1 + i][j] = v          # B
            rows[j][n1 + i] = v          # B^T
    return n, rows


def circuit(n, n_supply, supply_fanout, one_way_share, seed):
    """Circuit-like nodal matrix: conductance stamps on a mostly local
    netlist (ladders with some long wires), one-way controlled-source
    entries, and a few supply nodes whose rows and columns are dense."""
    rng = random.Random(seed)
    rows = [dict() for _ in range(n)]

    def count():
        return sum(len(r) for r in rows)

    for i in range(n):
        rows[i][i] = 1e-3 * (1.0 + rng.random())   # leakage to ground
    supplies = list(range(n_supply))
    # supply nets: each supply node connects to many nodes (dense row + column)
    for s in supplies:
        for j in rng.sample(range(n_supply, n), supply_fanout):
            g = 0.5 + rng.random()
            rows[s][s] += g
            rows[j][j] += g
            rows[s][j] = rows[s].get(j, 0.0) - g
            rows[j][s] = rows[j].get(s, 0.0) - g
    total = count()
    # local ladder and long wires, stamped symmetrically or one-way
    while total < MAX_ENTRIES - 1:
        a = rng.randrange(n_supply, n)
        if rng.random() < 0.85:
            b = a + rng.choice((1, 2, 3, 17, 41))
            if b >= n:
                continue
        else:
            b = rng.randrange(n_supply, n)
            if b == a:
                continue
        g = 10.0 ** rng.uniform(-2, 2)            # wide spread of conductances
        if rng.random() < one_way_share:
            # transconductance: current into a controlled by voltage at b
            if b not in rows[a]:
                total += 1
            rows[a][b] = rows[a].get(b, 0.0) + g * rng.choice((-1.0, 1.0))
            continue
        new = (b not in rows[a]) + (a not in rows[b])
        if total + new > MAX_ENTRIES:
            break
        total += new
        rows[a][a] += g
        rows[b][b] += g
        rows[a][b] = rows[a].get(b, 0.0) - g
        rows[b][a] = rows[b].get(a, 0.0) - g
    return n, rows


def random_sparse(n, nnz, seed):
    """Random pattern with a full diagonal (structurally non-singular),
    values in [-1, 1] off the diagonal and 1 to 4 in size on it."""
    rng = random.Random(seed)
    rows = [dict() for _ in range(n)]
    for i in range(n):
        rows[i][i] = rng.choice((-1.0, 1.0)) * rng.uniform(1.0, 4.0)
    total = n
    while total < nnz:
        i = rng.randrange(n)
        j = rng.randrange(n)
        if j in rows[i]:
            continue
        rows[i][j] = rng.uniform(-1.0, 1.0)
        total += 1
    return n, rows


def random_symmetric_pattern(n, nnz, seed):
    """Random pattern as random_sparse, every off-diagonal entry with its
    mirror (independent values): the symmetric-pattern engine path, with a
    factorisation above the one-thread limit of the thread rule."""
    rng = random.Random(seed)
    rows = [dict() for _ in range(n)]
    for i in range(n):
        rows[i][i] = rng.choice((-1.0, 1.0)) * rng.uniform(1.0, 4.0)
    total = n
    while total + 2 <= nnz:
        i = rng.randrange(n)
        j = rng.randrange(n)
        if i == j or j in rows[i]:
            continue
        rows[i][j] = rng.uniform(-1.0, 1.0)
        rows[j][i] = rng.uniform(-1.0, 1.0)
        total += 2
    return n, rows


SYSTEMS = {
    # name: (structure text, builder)
    'conv2d': ('2-D convection-diffusion, 5-point, 141 x 141 grid',
               lambda: grid_convection_diffusion((141, 141), (60.0, -35.0), 1)),
    'conv3d': ('3-D convection-diffusion, 7-point, 24 x 24 x 25 grid',
               lambda: grid_convection_diffusion((24, 24, 25), (30.0, -20.0, 10.0), 2)),
    'kkt': ('saddle point [H B^T; B 0], H 2-D conv.-diff. 100 x 100, zero block 5000',
            lambda: saddle_point(100, 5, 3)),
    'circuit': ('circuit-like, 25000 nodes, 4 dense supply rows/columns of 3000',
                lambda: circuit(25000, 4, 3000, 0.10, 4)),
    'random': ('random sparse, 25000 rows, full diagonal, unsymmetric pattern',
               lambda: random_sparse(25000, MAX_ENTRIES, 5)),
    'randsym': ('random sparse, 25000 rows, full diagonal, symmetric pattern',
                lambda: random_symmetric_pattern(25000, MAX_ENTRIES, 7)),
}


# --- writing -------------------------------------------------------------

def to_csr(rows):
    row_starts = [1]
    columns = []
    values = []
    for row in rows:
        for j in sorted(row):
            columns.append(j + 1)
            values.append(row[j])
        row_starts.append(len(columns) + 1)
    return row_starts, columns, values


def multiply(row_starts, columns, values, x):
    b = []
    for i in range(len(row_starts) - 1):
        s = 0.0
        for k in range(row_starts[i] - 1, row_starts[i + 1] - 1):
            s += values[k] * x[columns[k] - 1]
        b.append(s)
    return b


def real_field(v):
    # 17 significant digits (reads back exactly), exponent letter D
    return ('%25.16E' % v).replace('E', 'D')


def write_system(outdir, name, structure, n, rows, eol):
    row_starts, columns, values = to_csr(rows)
    nnz = len(columns)
    if n > MAX_FIELD or nnz + 1 > MAX_FIELD:
        raise SystemExit('%s: NROW %d / NNONZEROS %d do not fit the format'
                         % (name, n, nnz))
    rng = random.Random(sum(map(ord, name)))
    x_true = [rng.uniform(-1.0, 1.0) for _ in range(n)]
    b = multiply(row_starts, columns, values, x_true)
    d = os.path.join(outdir, name)
    os.makedirs(d, exist_ok=True)

    def put(fname, lines):
        with open(os.path.join(d, fname), 'w', encoding='ascii', newline='') as f:
            f.write(eol.join(lines))
            f.write(eol)

    put('testInfo.dat', [' %12d %12d' % (nnz, n)])
    put('columns.dat', [' %5d' % j for j in columns])
    put('rowIndex.dat', [' %5d' % k for k in row_starts])
    put('values.dat', [' ' + real_field(v) for v in values])
    put('loadVector.dat', [' ' + real_field(v) for v in b])
    put('x_true.txt', [repr(v) for v in x_true])
    put('info.txt', ['%s %d %d %s' % (name, n, nnz, structure)])
    return n, nnz


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('outdir', nargs='?', default='.')
    ap.add_argument('--only', default='', help='comma-separated system names')
    ap.add_argument('--lf', action='store_true', help='LF line ends (default CR LF)')
    ap.add_argument('--list', action='store_true', help='print the names and stop')
    args = ap.parse_args(argv)
    if args.list:
        for name, (structure, _) in SYSTEMS.items():
            print('%-8s %s' % (name, structure))
        return 0
    names = [s for s in args.only.split(',') if s] or list(SYSTEMS)
    for name in names:
        if name not in SYSTEMS:
            print('gen_systems: unknown system %r' % name, file=sys.stderr)
            return 2
        structure, build = SYSTEMS[name]
        n, rows = build()
        n, nnz = write_system(args.outdir, name, structure, n, rows,
                              '\n' if args.lf else '\r\n')
        print('gen_systems: %-8s NROW=%6d NNONZEROS=%6d  %s' % (name, n, nnz, structure))
    return 0


if __name__ == '__main__':
    sys.exit(main())
