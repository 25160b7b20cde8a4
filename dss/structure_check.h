// Consistency of a compressed sparse row structure before any part of the
// solver indexes with it.
#pragma once

#include <cstdint>

// True when row_starts[0..n] starts at 1, never decreases and ends at nnz + 1,
// and every column index lies in 1..n. Repeated or unordered column indices
// within a row are allowed: the engine sums repeated entries. Reads
// row_starts[0..n] and, only once those hold, columns[0..nnz-1].
bool structure_holds(std::int32_t n, std::int32_t nnz, const std::int32_t* row_starts,
                     const std::int32_t* columns);
