// The triangular-solve and matrix-product entries of the BLAS, as the
// engines call them.
//
// The engines factor and solve front by front, and most fronts of a sparse
// matrix hold one to a few pivots: one solve of a 20,000-row 2-D system makes
// about 50,000 dtrsm and dgemm calls on one or two rows. The BLAS library's
// general path costs 60 to 150 ns a call whatever its size (a work buffer
// taken under a lock, the operands packed), which was most of the time of
// such a solve. Calls below the sizes at which the library's kernels win
// (measured with the library this program links) are done here by plain
// loops.
//
// A solve makes these calls on one to a few right-hand sides, where they are
// matrix-vector operations; the library's level-3 path then copies the block
// into a packed buffer before reading it, while its matrix-vector routines
// read it in place (a triangular solve of order 128 on one vector: 5 us
// against 12 us). Such calls go to the library's dtrsv and dgemv, a vector at
// a time.
//
// A factorisation solves with the pivot block of each front on all the
// front's other columns. The library's dtrsm does that at a fifth to a third
// of the speed of its dgemm on the orders 16 to 600 of these blocks; split
// into halves around the library's dgemm, with diagonal blocks of order 16
// solved here a row of columns at a time, the same solves take 1.2 to 2.7
// times less. All other calls go to the library unchanged.
//
// The engines are linked from their static archives, and the linker binds
// their dtrsm_ and dgemm_ calls to these definitions (the build asks for
// them before it reads the archives); the library's own routines are
// reached through its C interface, with the same kernels. Fortran callers
// pass character lengths after the arguments; they are not needed here.
#include "dss/engine_blas.h"

#include <cblas.h>

namespace {

// Calls on at most this many vectors are done a vector at a time, by the
// loops or by the library's matrix-vector routine as the size of the matrix
// decides, so that each vector gets the same bits whatever others ride along
// in the call.
constexpr int kFewVectors = 4;
// Triangular solves of order r: the loops up to r^2 = kTrsvLimit on few
// vectors, up to r^2 c = kTrsmLimit on c of them.
constexpr long kTrsvLimit = 256;
constexpr long kTrsmLimit = 512;
// Left-side solves on more vectors: the loops up to this order, split_trsm()
// above it.
constexpr int kTrsmBlock = 16;
// Products with op(A) m x k: the loops up to m k = limit on few vectors, up
// to m n k = limit on n of them. The library has a fast kernel of its own
// for small products when A is not transposed.
constexpr long kGemmLimit = 8;
constexpr long kGemmTransposedLimit = 64;

// The library's Fortran matrix-vector entries (this file does not define
// them, so the names reach the library).
extern "C" void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n,
                       const double* a, const int* lda, double* x, const int* incx);
extern "C" void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
                       const double* a, const int* lda, const double* x, const int* incx,
                       const double* beta, double* y, const int* incy);

bool is(const char* flag, char upper) { return *flag == upper || *flag == upper + ('a' - 'A'); }

CBLAS_TRANSPOSE transposition(const char* flag) { return is(flag, 'N') ? CblasNoTrans : CblasTrans; }

// The library's own dtrsm and dgemm, with the Fortran arguments.
void library_trsm(const char* side, const char* uplo, const char* transa, const char* diag,
                  const int* m, const int* n, const double* alpha, const double* a,
                  const int* lda, double* b, const int* ldb) {
  cblas_dtrsm(CblasColMajor, is(side, 'L') ? CblasLeft : CblasRight,
              is(uplo, 'L') ? CblasLower : CblasUpper, transposition(transa),
              is(diag, 'U') ? CblasUnit : CblasNonUnit, *m, *n, *alpha, a, *lda, b, *ldb);
}

void library_gemm(const char* transa, const char* transb, const int* m, const int* n,
                  const int* k, const double* alpha, const double* a, const int* lda,
                  const double* b, const int* ldb, const double* beta, double* c,
                  const int* ldc) {
  cblas_dgemm(CblasColMajor, transposition(transa), transposition(transb), *m, *n, *k, *alpha, a,
              *lda, b, *ldb, *beta, c, *ldc);
}

// B = s B for B of order m x n; s = 1 leaves B untouched and s = 0 sets it
// without reading it, as the BLAS does with its alpha and beta.
void scale_block(int m, int n, double s, double* b, long ldb) {
  if (s == 1) return;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) b[i + j * ldb] = s == 0 ? 0.0 : s * b[i + j * ldb];
}

// op(A) x = x for one vector x (stride inc), A of order m; op(A) is A or
// its transpose. The stride is a constant 1 for the columns of a left-side
// solve, so that the compiler can vectorise their loops.
template <long fixed_inc>
void solve_one_with(bool lower, bool transposed, bool unit, int m, const double* __restrict a,
                    long lda, double* __restrict x, long given_inc) {
  const long inc = fixed_inc ? fixed_inc : given_inc;
  auto at = [&](int i, int k) { return a[i + k * lda]; };
  if (!transposed) {
    // Column by column: A's columns are contiguous.
    if (lower) {
      for (int k = 0; k < m; ++k) {
        if (!unit) x[k * inc] /= at(k, k);
        const double xk = x[k * inc];
        const double* __restrict ak = a + k * lda;
        for (int i = k + 1; i < m; ++i) x[i * inc] -= xk * ak[i];
      }
    } else {
      for (int k = m - 1; k >= 0; --k) {
        if (!unit) x[k * inc] /= at(k, k);
        const double xk = x[k * inc];
        const double* __restrict ak = a + k * lda;
        for (int i = 0; i < k; ++i) x[i * inc] -= xk * ak[i];
      }
    }
    return;
  }
  // A^T x = x: row i of A^T is column i of A, a dot product each.
  if (!lower) {
    for (int i = 0; i < m; ++i) {
      double s = x[i * inc];
      for (int k = 0; k < i; ++k) s -= at(k, i) * x[k * inc];
      x[i * inc] = unit ? s : s / at(i, i);
    }
  } else {
    for (int i = m - 1; i >= 0; --i) {
      double s = x[i * inc];
      for (int k = i + 1; k < m; ++k) s -= at(k, i) * x[k * inc];
      x[i * inc] = unit ? s : s / at(i, i);
    }
  }
}

void solve_one(bool lower, bool transposed, bool unit, int m, const double* a, long lda,
               double* x, long inc) {
  if (inc == 1)
    solve_one_with<1>(lower, transposed, unit, m, a, lda, x, 1);
  else
    solve_one_with<0>(lower, transposed, unit, m, a, lda, x, inc);
}

// op(A) X = B for B of order m x n with m <= kTrsmBlock, many columns: the
// columns are taken kPackedColumns at a time into a buffer that holds each
// row of B contiguously, so that every step of the elimination is one
// vectorised pass along a row.
constexpr int kPackedColumns = 64;

void packed_trsm(bool lower, bool transposed, bool unit, int m, int n,
                 const double* __restrict a, long lda, double* __restrict b, long ldb) {
  double rows[kTrsmBlock][kPackedColumns];
  auto op_a = [&](int i, int k) { return transposed ? a[k + i * lda] : a[i + k * lda]; };
  const bool forward = lower != transposed;
  for (int j0 = 0; j0 < n; j0 += kPackedColumns) {
    const int w = n - j0 < kPackedColumns ? n - j0 : kPackedColumns;
    for (int j = 0; j < w; ++j)
      for (int i = 0; i < m; ++i) rows[i][j] = b[i + (j0 + j) * ldb];
    for (int step = 0; step < m; ++step) {
      const int k = forward ? step : m - 1 - step;
      double* __restrict rk = rows[k];
      if (!unit) {
        const double d = op_a(k, k);
        for (int j = 0; j < w; ++j) rk[j] /= d;
      }
      const int first = forward ? k + 1 : 0, last = forward ? m : k;
      for (int i = first; i < last; ++i) {
        const double f = op_a(i, k);
        double* __restrict ri = rows[i];
        for (int j = 0; j < w; ++j) ri[j] -= f * rk[j];
      }
    }
    for (int j = 0; j < w; ++j)
      for (int i = 0; i < m; ++i) b[i + (j0 + j) * ldb] = rows[i][j];
  }
}

// op(A) X = B for B of order m x n, split in halves down to diagonal blocks
// of order kTrsmBlock, which packed_trsm() solves; the off-diagonal blocks
// are applied by the library's dgemm.
void split_trsm(bool lower, bool transposed, bool unit, int m, int n, const double* a, int lda,
                double* b, int ldb) {
  if (m <= kTrsmBlock) return packed_trsm(lower, transposed, unit, m, n, a, lda, b, ldb);
  const int m1 = m / 2, m2 = m - m1;
  const double* a22 = a + m1 + static_cast<long>(m1) * lda;
  double* b2 = b + m1;
  const double minus = -1, one = 1;
  const char* t = transposed ? "T" : "N";
  if (lower != transposed) {
    // op(A) lower: X1 first, then B2 -= op(A)21 X1. op(A)21 is A21, or
    // A12 read transposed.
    split_trsm(lower, transposed, unit, m1, n, a, lda, b, ldb);
    const double* block = transposed ? a + static_cast<long>(m1) * lda : a + m1;
    library_gemm(t, "N", &m2, &n, &m1, &minus, block, &lda, b, &ldb, &one, b2, &ldb);
    split_trsm(lower, transposed, unit, m2, n, a22, lda, b2, ldb);
  } else {
    // op(A) upper: X2 first, then B1 -= op(A)12 X2.
    split_trsm(lower, transposed, unit, m2, n, a22, lda, b2, ldb);
    const double* block = transposed ? a + m1 : a + static_cast<long>(m1) * lda;
    library_gemm(t, "N", &m1, &n, &m2, &minus, block, &lda, b2, &ldb, &one, b, &ldb);
    split_trsm(lower, transposed, unit, m1, n, a, lda, b, ldb);
  }
}

// C(:, j) = beta C(:, j) + alpha op(A) op(B)(:, j), the transpositions fixed
// at compile time so that the inner loops run over contiguous columns.
template <bool a_transposed, bool b_transposed>
void gemm_columns(int m, int n, int k, double alpha, const double* a, long lda, const double* b,
                  long ldb, double beta, double* c, long ldc) {
  for (int j = 0; j < n; ++j) {
    double* cj = c + j * ldc;
    scale_block(m, 1, beta, cj, ldc);
    if (alpha == 0) continue;
    auto b_at = [&](int p) { return b_transposed ? b[j + p * ldb] : b[p + j * ldb]; };
    if (!a_transposed) {
      for (int p = 0; p < k; ++p) {
        const double t = alpha * b_at(p);
        const double* ap = a + p * lda;
        for (int i = 0; i < m; ++i) cj[i] += t * ap[i];
      }
    } else {
      for (int i = 0; i < m; ++i) {
        const double* ai = a + i * lda;
        double s = 0;
        for (int p = 0; p < k; ++p) s += ai[p] * b_at(p);
        cj[i] += alpha * s;
      }
    }
  }
}

}  // namespace

void small_trsm(bool left, bool lower, bool transposed, bool unit, int m, int n, double alpha,
                const double* a, int lda, double* b, int ldb) {
  scale_block(m, n, alpha, b, ldb);
  if (alpha == 0) return;
  if (left && n > kFewVectors && m <= kTrsmBlock) {
    packed_trsm(lower, transposed, unit, m, n, a, lda, b, ldb);
  } else if (left) {
    for (int j = 0; j < n; ++j)
      solve_one(lower, transposed, unit, m, a, lda, b + static_cast<long>(j) * ldb, 1);
  } else {
    // X op(A) = B row by row is op(A)^T x = b for each row x of X.
    for (int i = 0; i < m; ++i) solve_one(lower, !transposed, unit, n, a, lda, b + i, ldb);
  }
}

void small_gemm(bool a_transposed, bool b_transposed, int m, int n, int k, double alpha,
                const double* a, int lda, const double* b, int ldb, double beta, double* c,
                int ldc) {
  if (!a_transposed && !b_transposed)
    gemm_columns<false, false>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  else if (!a_transposed)
    gemm_columns<false, true>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  else if (!b_transposed)
    gemm_columns<true, false>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
  else
    gemm_columns<true, true>(m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

extern "C" void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag,
                       const int* m, const int* n, const double* alpha, const double* a,
                       const int* lda, double* b, const int* ldb) {
  const bool left = is(side, 'L');
  const long order = left ? *m : *n;
  const long other = left ? *n : *m;
  const bool valid = *m >= 0 && *n >= 0;
  auto loops = [&] {
    small_trsm(left, is(uplo, 'L'), !is(transa, 'N'), is(diag, 'U'), *m, *n, *alpha, a, *lda, b,
               *ldb);
  };
  if (valid && left && *n <= kFewVectors) {
    // Vector by vector, the path chosen by the order alone.
    if (order * order <= kTrsvLimit) return loops();
    const int one = 1;
    for (int j = 0; j < *n; ++j) {
      double* x = b + static_cast<long>(j) * *ldb;
      scale_block(*m, 1, *alpha, x, *ldb);
      if (*alpha != 0) dtrsv_(uplo, transa, diag, m, a, lda, x, &one);
    }
    return;
  }
  if (valid && left && order > kTrsmBlock) {
    scale_block(*m, *n, *alpha, b, *ldb);
    if (*alpha != 0)
      split_trsm(is(uplo, 'L'), !is(transa, 'N'), is(diag, 'U'), *m, *n, a, *lda, b, *ldb);
    return;
  }
  if (valid && (left || order * order * other <= kTrsmLimit)) return loops();
  library_trsm(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc) {
  const bool plain = is(transa, 'N');
  const bool b_plain = is(transb, 'N');
  const long limit = plain ? kGemmLimit : kGemmTransposedLimit;
  const bool valid = *m >= 0 && *n >= 0 && *k >= 0;
  auto loops = [&] {
    small_gemm(!plain, !b_plain, *m, *n, *k, *alpha, a, *lda, b, *ldb, *beta, c, *ldc);
  };
  if (valid && *n <= kFewVectors) {
    // Column by column, the path chosen by the size of op(A) alone (k = 0,
    // C = beta C, goes to the loops: dgemv would leave C as it is).
    if (static_cast<long>(*m) * *k <= limit) return loops();
    // C(:, j) = alpha op(A) x + beta C(:, j), x column j of op(B); A as
    // stored is m x k, or k x m when transposed.
    const int increment = b_plain ? 1 : *ldb;
    const int one = 1;
    for (int j = 0; j < *n; ++j) {
      const double* x = b + (b_plain ? static_cast<long>(j) * *ldb : j);
      dgemv_(transa, plain ? m : k, plain ? k : m, alpha, a, lda, x, &increment, beta,
             c + static_cast<long>(j) * *ldc, &one);
    }
    return;
  }
  if (valid && static_cast<long>(*m) * *n * *k <= limit) return loops();
  library_gemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
