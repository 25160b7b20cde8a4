// Pieces of the 1-norm estimator of Hager and Higham (the method of LAPACK's
// dlacn2) for ||A^-1||_1, given solves with A and A^T. The caller runs the
// method's first three solves, those with A sharing engine calls with the
// solution of the system and its refinement:
//   w = A^-1 v                   v = (1/n, ..., 1/n)
//   z = A^-T sign(w)
//   c = A^-1 e_j                 j where |z_j| is largest
//   estimate = max(||w||_1, |z_j|, ||c||_1)
// Each term is a lower bound of ||A^-1||_1. The third solve matters: on
// [[1, 1], [1, 1 + 2^-52]] the first two see only ||A^-1||_1 / 2^52.
#pragma once

#include <cstdint>

// Writes v, n values.
void norm_estimate_start(std::int32_t n, double* v);

// ||x||_1 (NaN or infinity when x holds one).
double one_norm(std::int32_t n, const double* x);

// Overwrites w by its signs (+1 for zero).
void to_signs(std::int32_t n, double* w);

// Zero-based index of the first entry of largest magnitude.
std::int32_t largest_entry(std::int32_t n, const double* z);


// The full estimator by reverse communication (LAPACK's dlacn2): call
// norm_estimate_step() until it returns 0; each time it returns 1, overwrite
// x by A^-1 x, each time it returns 2 by A^-T x. The estimate is then in
// `estimate`.
struct NormEstimator {
  std::int32_t n = 0;
  double* v = nullptr;            // n reals of work
  double* x = nullptr;            // n reals: the vector handed out
  std::int32_t* signs = nullptr;  // n integers of work
  double estimate = 0;
  std::int32_t kase = 0;
  std::int32_t saved[3] = {0, 0, 0};
};

int norm_estimate_step(NormEstimator& e);
