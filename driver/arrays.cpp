/*
 * Allocates and frees the program's arrays. A block of kMappedArrayBytes (2^28) or more comes from
 * anonymous mapped pages, and a smaller one from a 16-byte aligned heap block. The mapped flag
 * records which, so that release_array hands each block back the way it came.
 */
#include "driver/arrays.h"

#include <cstdlib>
#include <sys/mman.h>

#include "driver/diagnostics/diagnostics.h"

ArrayStorage allocate_array(std::uint64_t extent, std::uint64_t element_bytes) {
  ArrayStorage array;
  // At most 8 x (2^31 - 1) bytes: the product cannot overflow.
  array.bytes = extent * element_bytes;
  // Zero bytes leaves data null, so release_array later frees nothing.
  if (array.bytes == 0) return array;
  if (array.bytes >= kMappedArrayBytes) {
    void* pages = mmap(nullptr, array.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) issue_diagnostic(msg::insufficient_memory);
    array.data = pages;
    array.mapped = true;
  } else {
    void* block = nullptr;
    if (posix_memalign(&block, 16, array.bytes) != 0) issue_diagnostic(msg::insufficient_memory);
    array.data = block;
  }
  return array;
}

void release_array(ArrayStorage& array) {
  if (array.data != nullptr) {
    if (array.mapped)
      munmap(array.data, array.bytes);
    else
      std::free(array.data);
  }
  // Resetting to empty makes a second release of the same array do nothing.
  array = ArrayStorage{};
}
