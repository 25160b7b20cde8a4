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
// a time. All other calls go to the library unchanged.
//
// The executable exports these definitions, so they come before the
// library's in the lookup of shared libraries and the engines' calls arrive
// here; the library's own entries are the next definitions (dlsym with
// RTLD_NEXT). Fortran callers pass character lengths after the arguments;
// they are not needed here and the library's entries do not read them.
#include "dss/engine_blas.h"

#include <dlfcn.h>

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
// Products with op(A) m x k: the loops up to m k = limit on few vectors, up
// to m n k = limit on n of them. The library has a fast kernel of its own
// for small products when A is not transposed.
constexpr long kGemmLimit = 8;
constexpr long kGemmTransposedLimit = 64;

using Trsm = void (*)(const char*, const char*, const char*, const char*, const int*,
                      const int*, const double*, const double*, const int*, double*,
                      const int*);
using Gemm = void (*)(const char*, const char*, const int*, const int*, const int*,
                      const double*, const double*, const int*, const double*, const int*,
                      const double*, double*, const int*);
using Trsv = void (*)(const char*, const char*, const char*, const int*, const double*,
                      const int*, double*, const int*);
using Gemv = void (*)(const char*, const int*, const int*, const double*, const double*,
                      const int*, const double*, const int*, const double*, double*,
                      const int*);

bool is(const char* flag, char upper) { return *flag == upper || *flag == upper + ('a' - 'A'); }

// The library's definition of `name`; null only if no library behind the
// program defines it, and then every call is done by the loops here.
template <class F>
F library_entry(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// op(A) x = x for one vector x (stride inc), A of order m; op(A) is A or
// its transpose.
void solve_one(bool lower, bool transposed, bool unit, int m, const double* a, long lda,
               double* x, long inc) {
  auto at = [&](int i, int k) { return a[i + k * lda]; };
  if (!transposed) {
    // Column by column: A's columns are contiguous.
    if (lower) {
      for (int k = 0; k < m; ++k) {
        if (!unit) x[k * inc] /= at(k, k);
        const double xk = x[k * inc];
        for (int i = k + 1; i < m; ++i) x[i * inc] -= xk * at(i, k);
      }
    } else {
      for (int k = m - 1; k >= 0; --k) {
        if (!unit) x[k * inc] /= at(k, k);
        const double xk = x[k * inc];
        for (int i = 0; i < k; ++i) x[i * inc] -= xk * at(i, k);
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

// C(:, j) = beta C(:, j) + alpha op(A) op(B)(:, j), the transpositions fixed
// at compile time so that the inner loops run over contiguous columns.
template <bool a_transposed, bool b_transposed>
void gemm_columns(int m, int n, int k, double alpha, const double* a, long lda, const double* b,
                  long ldb, double beta, double* c, long ldc) {
  for (int j = 0; j < n; ++j) {
    double* cj = c + j * ldc;
    // beta 0 sets C without reading it, as the BLAS does.
    for (int i = 0; i < m; ++i) cj[i] = beta == 0 ? 0.0 : beta == 1 ? cj[i] : beta * cj[i];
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
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      double& v = b[i + static_cast<long>(j) * ldb];
      v = alpha == 0 ? 0.0 : alpha == 1 ? v : alpha * v;
    }
  if (alpha == 0) return;
  if (left) {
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
  static const Trsm library = library_entry<Trsm>("dtrsm_");
  static const Trsv trsv = library_entry<Trsv>("dtrsv_");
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
    if (order * order <= kTrsvLimit || !trsv) return loops();
    const int one = 1;
    for (int j = 0; j < *n; ++j) {
      double* x = b + static_cast<long>(j) * *ldb;
      if (*alpha != 1)
        for (int i = 0; i < *m; ++i) x[i] = *alpha == 0 ? 0.0 : *alpha * x[i];
      if (*alpha != 0) trsv(uplo, transa, diag, m, a, lda, x, &one);
    }
    return;
  }
  if (valid && (order * order * other <= kTrsmLimit || !library)) return loops();
  library(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
}

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc) {
  static const Gemm library = library_entry<Gemm>("dgemm_");
  static const Gemv gemv = library_entry<Gemv>("dgemv_");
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
    if (static_cast<long>(*m) * *k <= limit || !gemv) return loops();
    // C(:, j) = alpha op(A) x + beta C(:, j), x column j of op(B); A as
    // stored is m x k, or k x m when transposed.
    const int increment = b_plain ? 1 : *ldb;
    const int one = 1;
    for (int j = 0; j < *n; ++j) {
      const double* x = b + (b_plain ? static_cast<long>(j) * *ldb : j);
      gemv(transa, plain ? m : k, plain ? k : m, alpha, a, lda, x, &increment, beta,
           c + static_cast<long>(j) * *ldc, &one);
    }
    return;
  }
  if (valid && (static_cast<long>(*m) * *n * *k <= limit || !library)) return loops();
  library(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
