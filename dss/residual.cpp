/*
 * Computes r = b - A y row by row, carrying each sum in long double and rounding it once into r,
 * while accumulating |b| + sum |a x| in double as the denominator of that row's backward error.
 */
#include "dss/residual.h"

#include <cmath>
#include <limits>

double residual(std::int32_t n, const std::int32_t* row_starts, const std::int32_t* columns,
                const double* values, const double* y, const double* b, double* r) {
  double worst = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    long double sum = b[i];
    double size = std::fabs(b[i]);
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k) {
      const double a = values[k], x = y[columns[k] - 1];
      sum -= static_cast<long double>(a) * x;
      size += std::fabs(a * x);
    }
    r[i] = static_cast<double>(sum);
    const double e = size > 0 ? std::fabs(r[i]) / size
                     : r[i] == 0 ? 0.0
                                 : std::numeric_limits<double>::infinity();
    if (!(e <= worst)) worst = e;
  }
  return worst;
}
