// The loops behind the engines' dtrsm and dgemm calls on a few rows or
// vectors (engine_blas.cpp routes the calls); column-major, every argument
// with its BLAS meaning.
#pragma once

// op(A) X = alpha B (left) or X op(A) = alpha B; B is m x n.
void small_trsm(bool left, bool lower, bool transposed, bool unit, int m, int n, double alpha,
                const double* a, int lda, double* b, int ldb);

// C = alpha op(A) op(B) + beta C; C is m x n, the inner dimension k.
void small_gemm(bool a_transposed, bool b_transposed, int m, int n, int k, double alpha,
                const double* a, int lda, const double* b, int ldb, double beta, double* c,
                int ldc);
