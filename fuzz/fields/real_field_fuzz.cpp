// Any bytes up to the field width: no crash, no read outside the field, and
// the fast reading of the usual shape agrees with the byte-by-byte reading.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/input/real_field.h"
#include "driver/input/real_field_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 25) return -1;
  // An exactly sized copy: any read past the field is a heap overflow.
  std::vector<char> field(data, data + size);
  const char* bytes = size == 0 ? nullptr : field.data();
  for (int implied : {16, 0}) {
    Real fast = 0, slow = 0;
    const ConversionOutcome a = convert_real_field(bytes, size, implied, fast);
    if (size == 0) break;
    const ConversionOutcome b = detail::decimal_to_real(bytes, size, implied, slow);
    if (a != b) std::abort();
    if (a != ConversionOutcome::invalid_character && std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(slow)) {
      std::abort();
    }
  }
  return 0;
}
