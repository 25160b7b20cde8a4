// Extents and storage of the main program's arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "driver/arrays.h"

namespace {

// Any count of zero or below, down to the smallest int, gives an extent of 0.
TEST(ArrayExtent, CountWhenPositiveElseZero) {
  EXPECT_EQ(array_extent(5), 5u);
  EXPECT_EQ(array_extent(2147483647), 2147483647u);
  EXPECT_EQ(array_extent(0), 0u);
  EXPECT_EQ(array_extent(-5), 0u);
  EXPECT_EQ(array_extent(-2147483647 - 1), 0u);
}

// row_start_count is n + 1 in 32 bits, so 2147483647 wraps to the smallest int, which array_extent
// then reads as 0.
TEST(RowStartCount, FormedIn32Bits) {
  EXPECT_EQ(row_start_count(0), 1);
  EXPECT_EQ(row_start_count(5), 6);
  EXPECT_EQ(row_start_count(-1), 0);
  EXPECT_EQ(row_start_count(-5), -4);
  EXPECT_EQ(row_start_count(2147483646), 2147483647);
  EXPECT_EQ(row_start_count(2147483647), -2147483647 - 1);
  EXPECT_EQ(array_extent(row_start_count(2147483647)), 0u);
}

TEST(AllocateArray, EmptyArrayTakesNoStorage) {
  ArrayStorage empty = allocate_array(0, sizeof(double));
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.bytes, 0u);
  release_array(empty);
  EXPECT_EQ(empty.data, nullptr);
}

// Below 2^28 bytes the heap, at and above it the system's pages; both usable
// over their whole length and 16-byte aligned.
TEST(AllocateArray, HeapBelowThresholdPagesFromIt) {
  struct Case {
    std::uint64_t extent;
    std::uint64_t width;
    bool mapped;
  };
  // The cases straddle kMappedArrayBytes. One element under it, (kMappedArrayBytes / 4) - 1
  // elements of 4 bytes, stays on the heap; exactly it, or one 8-byte element past it, goes to
  // pages.
  const Case cases[] = {
      {1, 4, false},
      {3, 8, false},
      {(kMappedArrayBytes / 4) - 1, 4, false},
      {kMappedArrayBytes / 4, 4, true},
      {kMappedArrayBytes / 8 + 1, 8, true},
  };
  for (const Case& c : cases) {
    ArrayStorage array = allocate_array(c.extent, c.width);
    ASSERT_NE(array.data, nullptr);
    EXPECT_EQ(array.bytes, c.extent * c.width);
    EXPECT_EQ(array.mapped, c.mapped) << array.bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data) % 16, 0u);
    unsigned char* bytes = static_cast<unsigned char*>(array.data);
    // Writing the first and last byte checks that the whole length is usable.
    bytes[0] = 1;
    bytes[array.bytes - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[array.bytes - 1], 3);
    release_array(array);
    EXPECT_EQ(array.data, nullptr);
  }
}

}  // namespace
