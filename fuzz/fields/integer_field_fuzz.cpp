// Any bytes up to the wider integer field width: no crash, no read outside
// the field, and blanks added at the end (which take the field past the
// short-field path) change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/input/integer_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 12) return -1;
  std::vector<char> field(data, data + size);
  Index value = 0;
  const ConversionOutcome outcome = convert_integer_field(size == 0 ? nullptr : field.data(), size, value);
  if (outcome != ConversionOutcome::success && value != 0) std::abort();

  std::vector<char> padded(field);
  padded.resize(12, ' ');
  Index padded_value = 0;
  const ConversionOutcome padded_outcome = convert_integer_field(padded.data(), padded.size(), padded_value);
  if (padded_outcome != outcome || padded_value != value) std::abort();
  return 0;
}
