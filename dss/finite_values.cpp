#include "dss/finite_values.h"

#include <cstdint>
#include <cstring>

bool all_finite(const double* x, std::size_t count) {
  // Exponent bits all set means infinity or NaN; or-ing the test keeps the loop branch-free.
  constexpr std::uint64_t exponent = 0x7ff0000000000000ULL;
  std::uint64_t bad = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    bad |= (bits & exponent) == exponent;
  }
  return bad == 0;
}
