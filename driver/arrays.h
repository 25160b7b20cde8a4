// Storage of the main program's five arrays: each allocated once at its exact
// size and released once.
#pragma once

#include <cstdint>

#include "driver/solver_driver.h"

// Arrays of this many bytes or more come straight from the system as
// committed read-write pages; smaller ones from the heap.
constexpr std::uint64_t kMappedArrayBytes = std::uint64_t{1} << 28;

struct ArrayStorage {
  void* data = nullptr;  // nullptr for an empty array
  std::uint64_t bytes = 0;
  bool mapped = false;   // pages of the system rather than heap
};

// Number of entries for a count: the count when positive, 0 otherwise.
inline std::uint64_t array_extent(Index count) { return count > 0 ? static_cast<std::uint64_t>(count) : 0; }

// NROW + 1 formed in 32-bit two's-complement arithmetic: 2147483647 wraps to -2147483648.
inline Index row_start_count(Index nrow) {
  return static_cast<Index>(static_cast<std::uint32_t>(nrow) + 1u);
}

// Storage for `extent` entries of `element_bytes` each, 16-byte aligned; no
// storage at all for extent 0. Ends the run with message 41 when it cannot be had.
ArrayStorage allocate_array(std::uint64_t extent, std::uint64_t element_bytes);

// Gives the storage back; an empty array releases nothing.
void release_array(ArrayStorage& array);
