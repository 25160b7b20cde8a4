// The structure of a system as the engine adapters take it.
#pragma once

#include <cstdint>

// References to the caller's arrays, already checked by structure_holds():
// rows may hold their column indices in any order and may repeat one (the
// repeated entries are summed).
struct EngineStructure {
  std::int32_t n;
  std::int32_t nnz;
  const std::int32_t* row_starts;  // n + 1 one-based row starts
  const std::int32_t* columns;     // nnz one-based column indices
};
