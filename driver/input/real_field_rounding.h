// The real conversion's last stage: the number M x 10^E10 that a field spells
// brought to the bits of a double. The exact cases are correctly rounded with
// one or two double operations on exact operands; every other case multiplies
// a 64-bit approximation of M by one of 10^E10 and rounds the exact product
// once, to nearest with ties to even and gradual underflow.
#pragma once

#include <bit>
#include <cstdint>

#include "driver/input/power_of_ten.h"
#include "driver/solver_driver.h"

using u128 = unsigned __int128;

inline constexpr std::uint64_t kSignBit = 0x8000000000000000u;
inline constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000u;

inline Real from_bits(std::uint64_t bits) { return std::bit_cast<Real>(bits); }

// 10^0 .. 10^22: every one is exactly a double.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// exact x 10^e10 for an exact double and -22 <= e10 <= 22: one rounding
// operation on exact operands.
[[gnu::always_inline]] inline std::uint64_t exact_case_bits(double exact, int e10) {
  return std::bit_cast<std::uint64_t>(e10 > 0 ? exact * kExactPowers[e10] : exact / kExactPowers[-e10]);
}

// The exact product of two approximations with its leading bit moved to bit
// 127; `top` receives the power of two of that leading bit.
[[gnu::always_inline]] inline u128 normalized_product(Approximation a, Approximation b, int& top) {
  const u128 product = u128{a.significand} * b.significand;
  const int carry = static_cast<int>(product >> 127);  // the leading bit is bit 126 or 127
  top = a.exponent + b.exponent + 126 + carry;
  return product << (1 - carry);
}

// The bits of the double nearest to x (bit 127 set, its leading bit worth
// 2^top), ties to even, for a top within the normal range (-1022 to 1023). A
// carry out of the 53 bits moves on into the exponent (to infinity's bits
// from 2^1024 up).
[[gnu::always_inline]] inline std::uint64_t normal_double_bits(u128 x, int top) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  const std::uint64_t kept = high >> 11;  // 53 bits, leading bit included
  const std::uint64_t rest = high & 0x7FF;
  // Bitwise, not branching: the bits that decide are as good as random.
  const std::uint64_t up = (rest > 0x400) | ((rest == 0x400) & ((low != 0) | ((kept & 1) != 0)));
  // The leading bit adds one to the biased exponent.
  return (static_cast<std::uint64_t>(top + 1022) << 52) + kept + up;
}

// Bits of the positive Real for m x 10^e10 (m > 0), or overflow.
ConversionOutcome magnitude_bits(u128 m, std::int64_t e10, std::uint64_t& bits);
