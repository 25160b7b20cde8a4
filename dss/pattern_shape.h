// What the ordering choice looks at in a structure's pattern.
#pragma once

#include <cstdint>

struct PatternShape {
  // Share of the off-diagonal entries (i, j) whose mirror entry (j, i) is
  // also stored: 1 for a symmetric pattern, near 0 for a random one.
  double mirror_share = 1.0;
  // Every row's column indices strictly increase (none repeated).
  bool rows_ordered = true;
};

// For a structure that holds together (structure_holds()). Needs n ints of
// scratch memory; returns false when it cannot get them.
bool measure_pattern(std::int32_t n, const std::int32_t* row_starts, const std::int32_t* columns,
                     PatternShape& shape);
