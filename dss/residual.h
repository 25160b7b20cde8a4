// The residual of a computed solution, accumulated in extended precision so
// that refinement can still improve a solution whose backward error is at
// machine precision.
#pragma once

#include <cstdint>

// r = b - A y for the compressed sparse row matrix A (one-based, repeated
// entries summed), each entry accumulated in long double and rounded once.
// Returns the componentwise backward error of y,
//   max_i |b - A y|_i / (|A| |y| + |b|)_i,
// where a row whose denominator is 0 counts 0 when its residual is 0 and
// infinity otherwise.
double residual(std::int32_t n, const std::int32_t* row_starts, const std::int32_t* columns,
                const double* values, const double* y, const double* b, double* r);
