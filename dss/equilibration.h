// Row and column scale factors that are powers of two, so that scaling a
// matrix, a right-hand side or a solution by them is exact (short of leaving
// the normal range). Pivoting, fill and the singularity verdict then see an
// equilibrated matrix however the caller scaled its rows and columns.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Exponents er (n) and ec (n) such that in the matrix of entries
// 2^(er[i] + ec[j]) a_ij every row and every column that holds a nonzero has
// its largest magnitude in [1, 2): each row's largest entry brought to
// [1, 2), then each column's (which leaves every row's largest entry where it
// is). Zero entries count for nothing; a row or column without a nonzero
// keeps exponent 0.
enum class EquilibrationResult { scaled, not_finite, no_memory };
EquilibrationResult equilibrate(std::int32_t n, const std::int32_t* row_starts,
                                const std::int32_t* columns, const double* values, int* er,
                                int* ec);

// floor(log2 |v|) of a finite nonzero v.
inline int binary_exponent(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  return biased ? biased - 1023 : std::ilogb(v);
}

// v * 2^e, rounded once (exact while the result stays normal).
inline double times_power_of_two(double v, int e) {
  if (e < -1022 || e > 1023) return std::ldexp(v, e);
  const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
  double p;
  std::memcpy(&p, &bits, sizeof p);
  return v * p;
}

