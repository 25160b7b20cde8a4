/*
 * Checks a one-based compressed row pattern: row_starts is validated first, so columns is read
 * only after row_starts[n] confirms nnz entries.
 */
#include "dss/structure_check.h"

#include <cstdint>

bool structure_holds(std::int32_t n, std::int32_t nnz, const std::int32_t* row_starts,
                     const std::int32_t* columns) {
  if (n < 1 || nnz < 0 || !row_starts || (nnz > 0 && !columns)) return false;
  if (row_starts[0] != 1) return false;
  for (std::int32_t i = 0; i < n; ++i)
    if (row_starts[i + 1] < row_starts[i]) return false;
  // Widened so nnz + 1 cannot overflow when nnz is the int32 maximum.
  if (static_cast<std::int64_t>(row_starts[n]) != static_cast<std::int64_t>(nnz) + 1) return false;
  // Unsigned compare: one test catches both index < 1 and index > n.
  const std::uint32_t limit = static_cast<std::uint32_t>(n);
  std::uint32_t bad = 0;
  for (std::int32_t k = 0; k < nnz; ++k)
    bad |= static_cast<std::uint32_t>(columns[k]) - 1u >= limit;
  return bad == 0;
}
