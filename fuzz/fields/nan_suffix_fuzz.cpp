// The NaN suffix scan on any bytes up to the field width: no read outside
// them, and a count that stays inside them and ends at a closing parenthesis.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/input/real_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 25) return -1;
  std::vector<char> bytes(data, data + size);
  const std::size_t count = scan_nan_suffix(size == 0 ? nullptr : bytes.data(), size);
  if (count > size || (count != 0 && bytes[count - 1] != ')')) std::abort();
  return 0;
}
