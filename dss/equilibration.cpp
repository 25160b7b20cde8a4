/*
 * Computes power-of-two row exponents from each row's largest nonzero, stops on any infinity or
 * NaN, then computes column exponents from the row-scaled entries. Both passes read the 1-based
 * compressed-row structure.
 */
#include "dss/equilibration.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace {

// Below any real exponent, so std::max keeps the first nonzero's value.
constexpr int kNoEntry = INT_MIN;

}  // namespace

EquilibrationResult equilibrate(std::int32_t n, const std::int32_t* row_starts,
                                const std::int32_t* columns, const double* values, int* er,
                                int* ec) {
  std::unique_ptr<int[]> column_max(new (std::nothrow) int[n]);
  if (!column_max) return EquilibrationResult::no_memory;
  // The biased exponent 0x7ff (infinity or NaN) is 1024 here.
  int largest = kNoEntry;
  for (std::int32_t i = 0; i < n; ++i) {
    int row_max = kNoEntry;
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k)
      if (values[k] != 0) row_max = std::max(row_max, binary_exponent(values[k]));
    er[i] = row_max != kNoEntry ? -row_max : 0;
    largest = std::max(largest, row_max);
    column_max[i] = kNoEntry;
  }
  // Checked only after every row, before the column pass uses er.
  if (largest > 1023) return EquilibrationResult::not_finite;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k)
      if (values[k] != 0) {
        int& m = column_max[columns[k] - 1];
        // Example: row maximum 8 gives er[i] = -3; an entry 5 (exponent 2) then counts as -1, and
        // a column maximum of -1 gives ec[j] = 1.
        m = std::max(m, binary_exponent(values[k]) + er[i]);
      }
  for (std::int32_t j = 0; j < n; ++j) ec[j] = column_max[j] != kNoEntry ? -column_max[j] : 0;
  return EquilibrationResult::scaled;
}
