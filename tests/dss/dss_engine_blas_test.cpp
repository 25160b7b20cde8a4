// The engines' BLAS calls on a few rows are done by plain loops (and all
// others forwarded). Every flag combination, the special alpha and beta
// values, and the sizes on both sides of the limits must give what the BLAS
// library gives.
#include <gtest/gtest.h>

#include <cblas.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dss/engine_blas.h"

extern "C" {
// Fortran-style entry points, with every argument passed by pointer and each flag passed as a
// pointer to its first character.
void dtrsm_(const char*, const char*, const char*, const char*, const int*, const int*,
            const double*, const double*, const int*, double*, const int*);
void dgemm_(const char*, const char*, const int*, const int*, const int*, const double*,
            const double*, const int*, const double*, const int*, const double*, double*,
            const int*);
}

namespace {

// The BLAS library's own routines, through its C interface, with the
// Fortran arguments.
CBLAS_TRANSPOSE transposition(const char* t) { return *t == 'N' ? CblasNoTrans : CblasTrans; }

// Only the first character of each flag is looked at: any side other than L means right, any uplo
// other than L means upper, and any diag other than U means non-unit.
void library_trsm(const char* side, const char* uplo, const char* trans, const char* diag,
                  const int* m, const int* n, const double* alpha, const double* a,
                  const int* lda, double* b, const int* ldb) {
  cblas_dtrsm(CblasColMajor, *side == 'L' ? CblasLeft : CblasRight,
              *uplo == 'L' ? CblasLower : CblasUpper, transposition(trans),
              *diag == 'U' ? CblasUnit : CblasNonUnit, *m, *n, *alpha, a, *lda, b, *ldb);
}

void library_gemm(const char* ta, const char* tb, const int* m, const int* n, const int* k,
                  const double* alpha, const double* a, const int* lda, const double* b,
                  const int* ldb, const double* beta, double* c, const int* ldc) {
  cblas_dgemm(CblasColMajor, transposition(ta), transposition(tb), *m, *n, *k, *alpha, a, *lda,
              b, *ldb, *beta, c, *ldc);
}

// Values lie in [-0.5, 0.5), and each test seeds its own generator, so every run sees the same
// numbers.
std::vector<double> random_values(std::size_t count, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<double> v(count);
  for (double& x : v) x = u(rng);
  return v;
}

// A NaN from the library must be a NaN in ours. Any other entry must agree within 1e-13 times one
// plus its size, so a value of 2.0 allows 3e-13, and values near zero are compared absolutely.
void expect_same(const std::vector<double>& ours, const std::vector<double>& library,
                 const std::string& what) {
  ASSERT_EQ(ours.size(), library.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (std::isnan(library[i])) {
      EXPECT_TRUE(std::isnan(ours[i])) << what << " entry " << i;
      continue;
    }
    EXPECT_NEAR(ours[i], library[i], 1e-13 * (1 + std::fabs(library[i]))) << what << " entry " << i;
  }
}

TEST(EngineBlas, TriangularSolvesMatchTheLibrary) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {3, 2}, {2, 5}, {8, 1}, {6, 9}};
  for (const char* side : {"L", "R"})
    for (const char* uplo : {"L", "U"})
      for (const char* trans : {"N", "T"})
        for (const char* diag : {"N", "U"})
          for (const auto& size : sizes)
            for (double alpha : {1.0, -0.5, 0.0}) {
              const int m = size[0], n = size[1];
              // The triangular matrix is m by m when applied from the left and n by n from the
              // right.
              const int order = *side == 'L' ? m : n;
              // The leading dimensions leave padding rows that are not part of either matrix. Both
              // routines must leave those rows unchanged.
              const int lda = order + 2, ldb = m + 1;
              std::vector<double> a = random_values(static_cast<std::size_t>(lda) * order, rng);
              // Adding 2.5 puts every diagonal entry at 2.0 or more, so the solves divide by
              // numbers well away from zero.
              for (int i = 0; i < order; ++i) a[i + static_cast<std::size_t>(i) * lda] += 2.5;
              // The other triangle and the unit diagonal must not be read.
              for (int j = 0; j < order; ++j)
                for (int i = 0; i < order; ++i) {
                  // For lower the other triangle is above the diagonal (i < j), and for upper it
                  // is below. A NaN that is read spreads into the result, which expect_same then
                  // reports.
                  const bool other = *uplo == 'L' ? i < j : i > j;
                  if (other || (*diag == 'U' && i == j))
                    a[i + static_cast<std::size_t>(j) * lda] = std::nan("");
                }
              std::vector<double> b = random_values(static_cast<std::size_t>(ldb) * n, rng);
              std::vector<double> ours = b, theirs = b;
              small_trsm(*side == 'L', *uplo == 'L', *trans == 'T', *diag == 'U', m, n, alpha,
                         a.data(), lda, ours.data(), ldb);
              library_trsm(side, uplo, trans, diag, &m, &n, &alpha, a.data(), &lda, theirs.data(), &ldb);
              expect_same(ours, theirs,
                          std::string("trsm ") + side + uplo + trans + diag + " " +
                              std::to_string(m) + "x" + std::to_string(n) + " alpha " +
                              std::to_string(alpha));
            }
}

TEST(EngineBlas, ProductsMatchTheLibrary) {
  std::mt19937 rng(11);
  const int sizes[][3] = {{1, 1, 1}, {3, 2, 4}, {5, 1, 7}, {2, 3, 0}};
  for (const char* ta : {"N", "T"})
    for (const char* tb : {"N", "T"})
      for (const auto& size : sizes)
        for (double alpha : {1.0, -1.0, 0.0})
          for (double beta : {0.0, 1.0, 0.5}) {
            const int m = size[0], n = size[1], k = size[2];
            // A is stored m by k when not transposed and k by m when transposed, and B likewise k
            // by n or n by k. One extra row of padding is added to each.
            const int lda = (*ta == 'N' ? m : k) + 1, ldb = (*tb == 'N' ? k : n) + 1, ldc = m + 3;
            const int a_columns = *ta == 'N' ? k : m, b_columns = *tb == 'N' ? n : k;
            // One element past the last column is added to each of A and B, beyond what the
            // product uses.
            const std::vector<double> a = random_values(static_cast<std::size_t>(lda) * a_columns + 1, rng);
            const std::vector<double> b = random_values(static_cast<std::size_t>(ldb) * b_columns + 1, rng);
            std::vector<double> c = random_values(static_cast<std::size_t>(ldc) * n, rng);
            // With beta 0, C is set without being read.
            if (beta == 0) c.assign(c.size(), std::nan(""));
            std::vector<double> ours = c, theirs = c;
            // The k of 0 in the last size makes the product empty, so C only takes the beta
            // scaling.
            small_gemm(*ta == 'T', *tb == 'T', m, n, k, alpha, a.data(), lda, b.data(), ldb, beta,
                       ours.data(), ldc);
            library_gemm(ta, tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta,
                    theirs.data(), &ldc);
            // Rows of C below m are outside the product: the NaNs stay.
            expect_same(ours, theirs,
                        std::string("gemm ") + ta + tb + " " + std::to_string(m) + "x" +
                            std::to_string(n) + "x" + std::to_string(k) + " alpha " +
                            std::to_string(alpha) + " beta " + std::to_string(beta));
          }
}

// The entries the engines call: calls done by the loops, calls on one or a
// few vectors, solves split into blocks around the library's product, and
// all others alike give the library's result.
TEST(EngineBlas, EntriesTheEnginesCallMatchTheLibraryAcrossTheLimits) {
  std::mt19937 rng(3);
  // Orders from 1 to 150 and 1 to 70 right-hand sides cover small and large calls through the same
  // entry points.
  for (int n : {1, 2, 6, 70})
    for (int m : {1, 4, 8, 16, 40, 150}) {
      const int lda = m + 1, ldb = m + 2;
      const double one = 1, minus = -1;
      std::vector<double> a = random_values(static_cast<std::size_t>(lda) * m, rng);
      for (int i = 0; i < m; ++i) a[i + static_cast<std::size_t>(i) * lda] += 2.5;
      const std::vector<double> b = random_values(static_cast<std::size_t>(ldb) * n, rng);
      const std::string shape = std::to_string(m) + " on " + std::to_string(n);
      for (const char* uplo : {"L", "U"})
        for (const char* trans : {"N", "T"}) {
          std::vector<double> ours = b, theirs = b;
          // A left, non-unit solve scaled by -1 in every uplo and trans, compared entry by entry
          // with the library's result.
          dtrsm_("L", uplo, trans, "N", &m, &n, &minus, a.data(), &lda, ours.data(), &ldb);
          library_trsm("L", uplo, trans, "N", &m, &n, &minus, a.data(), &lda, theirs.data(), &ldb);
          expect_same(ours, theirs, std::string("dtrsm_ ") + uplo + trans + " order " + shape);
        }
      std::vector<double> c = random_values(static_cast<std::size_t>(m) * n, rng);
      std::vector<double> c_ours = c, c_theirs = c;
      // C gets minus A transposed times B added, with k equal to m and C stored without padding
      // (ldc m).
      dgemm_("T", "N", &m, &n, &m, &minus, a.data(), &lda, b.data(), &ldb, &one, c_ours.data(), &m);
      library_gemm("T", "N", &m, &n, &m, &minus, a.data(), &lda, b.data(), &ldb, &one, c_theirs.data(), &m);
      expect_same(c_ours, c_theirs, "dgemm_ order " + shape);
    }
}

}  // namespace
