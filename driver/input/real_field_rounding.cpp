#include "driver/input/real_field_rounding.h"

namespace {

int bit_length(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// Number of decimal digits of m > 0.
int decimal_digit_count(u128 m) {
  int count = 1;
  while (m >= 10) {
    m /= 10;
    ++count;
  }
  return count;
}

// m > 0 is m' x 2^k with m' < 2^53.
bool fits_double_exactly(u128 m) {
  const auto low = static_cast<std::uint64_t>(m);
  const int trailing = low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(m >> 64));
  return (m >> trailing) < (u128{1} << 53);
}

// Below the normal range only the bits down to 2^-1074 are kept.
[[gnu::noinline]] std::uint64_t nearest_subnormal_bits(u128 x, int top) {
  const int shift = -1074 - (top - 127);
  if (shift > 128) return 0;  // below 2^-1075
  if (shift == 128) return x > (u128{1} << 127) ? 1 : 0;
  const u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return static_cast<std::uint64_t>(kept) + up;
}

// The bits of the double nearest to x (bit 127 set, its leading bit worth
// 2^top), ties to even, with gradual underflow. A result of kInfinityBits or
// more means overflow.
std::uint64_t nearest_double_bits(u128 x, int top) {
  if (top > 1023) return kInfinityBits;
  if (top < -1022) return nearest_subnormal_bits(x, top);
  return normal_double_bits(x, top);
}

// Nearest double to m > 0 (exact when m fits a double).
std::uint64_t integer_double_bits(u128 m) {
  const int length = bit_length(m);
  return nearest_double_bits(m << (128 - length), length - 1);
}

}  // namespace

[[gnu::noinline]] ConversionOutcome magnitude_bits(u128 m, std::int64_t e10, std::uint64_t& bits) {
  // Far out of range: decided by the digit count alone. With at most 25
  // digits the test can only apply outside -324..284.
  if (e10 > 284 || e10 < -324) {
    const int digits = decimal_digit_count(m);
    if (digits + e10 > 309) return ConversionOutcome::overflow;
    if (digits + e10 < -323) {
      bits = 0;
      return ConversionOutcome::success;
    }
  }
  const int exponent = static_cast<int>(e10);

  // Exact cases: correctly rounded.
  if (exponent == 0) {
    bits = integer_double_bits(m);
    return ConversionOutcome::success;
  }
  if (exponent >= -22 && exponent <= 36 && fits_double_exactly(m)) {
    const double exact = m >> 64 == 0 ? static_cast<double>(static_cast<std::uint64_t>(m)) : from_bits(integer_double_bits(m));
    if (exponent <= 22) {
      bits = exact_case_bits(exact, exponent);
      return ConversionOutcome::success;
    }
    const int digits = decimal_digit_count(m);
    if (digits <= 16 && digits + exponent <= 37) {
      // m x 10^(15 - digits) < 10^15 stays exact.
      bits = std::bit_cast<std::uint64_t>(exact * kExactPowers[15 - digits] * kExactPowers[exponent - 15 + digits]);
      return ConversionOutcome::success;
    }
  }

  // Approximate case: 64-bit digits times 64-bit power, rounded once.
  Approximation digits;
  if (m >> 64 == 0) {
    const auto low = static_cast<std::uint64_t>(m);
    const int shift = std::countl_zero(low);
    digits = {low << shift, -shift};
  } else {
    digits = upward_at_half(m, bit_length(m), 0);
  }
  int top;
  const u128 product = normalized_product(digits, power_of_ten(exponent), top);
  bits = nearest_double_bits(product, top);
  return bits >= kInfinityBits ? ConversionOutcome::overflow : ConversionOutcome::success;
}
