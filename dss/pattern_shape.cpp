#include "dss/pattern_shape.h"

#include <memory>
#include <new>

bool measure_pattern(std::int32_t n, const std::int32_t* row_starts, const std::int32_t* columns,
                     PatternShape& shape) {
  shape = PatternShape();
  for (std::int32_t i = 0; i < n && shape.rows_ordered; ++i)
    for (std::int32_t k = row_starts[i]; k < row_starts[i + 1] - 1; ++k)
      if (columns[k] <= columns[k - 1]) shape.rows_ordered = false;
  if (!shape.rows_ordered) return true;
  // With ordered rows, entry (i, j) has its mirror when row j holds column i:
  // walking the rows in order, each row's pointer moves forward only.
  std::unique_ptr<std::int32_t[]> next(new (std::nothrow) std::int32_t[n]);
  if (!next) return false;
  for (std::int32_t j = 0; j < n; ++j) next[j] = row_starts[j] - 1;
  std::int64_t off_diagonal = 0, mirrored = 0;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k) {
      const std::int32_t j = columns[k] - 1;
      if (j == i) continue;
      ++off_diagonal;
      // Row j's columns below i + 1 were passed by earlier rows i' < i.
      std::int32_t& p = next[j];
      const std::int32_t end = row_starts[j + 1] - 1;
      while (p < end && columns[p] < i + 1) ++p;
      if (p < end && columns[p] == i + 1) ++mirrored;
    }
  shape.mirror_share =
      off_diagonal > 0 ? static_cast<double>(mirrored) / static_cast<double>(off_diagonal) : 1.0;
  return true;
}
