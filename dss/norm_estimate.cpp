/*
 * Supplies the small vector steps the caller combines into the three-solve estimate, and a wrapper
 * that runs one step of the full reverse-communication estimator through LAPACK's dlacn2.
 */
#include "dss/norm_estimate.h"

#include <cmath>

void norm_estimate_start(std::int32_t n, double* v) {
  for (std::int32_t i = 0; i < n; ++i) v[i] = 1.0 / n;
}

double one_norm(std::int32_t n, const double* x) {
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i) sum += std::fabs(x[i]);
  return sum;
}

void to_signs(std::int32_t n, double* w) {
  for (std::int32_t i = 0; i < n; ++i) w[i] = w[i] < 0 ? -1.0 : 1.0;
}

std::int32_t largest_entry(std::int32_t n, const double* z) {
  std::int32_t j = 0;
  for (std::int32_t i = 1; i < n; ++i)
    if (std::fabs(z[i]) > std::fabs(z[j])) j = i;
  return j;
}

extern "C" void dlacn2_(const std::int32_t* n, double* v, double* x, std::int32_t* isgn,
                        double* est, std::int32_t* kase, std::int32_t* isave);

int norm_estimate_step(NormEstimator& e) {
  // dlacn2 keeps its progress in kase, saved and the work arrays, so the same NormEstimator must
  // be passed back unchanged until kase returns 0.
  dlacn2_(&e.n, e.v, e.x, e.signs, &e.estimate, &e.kase, e.saved);
  return e.kase;
}
