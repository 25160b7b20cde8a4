// 10^e10 as a 64-bit significand (leading bit set) and a power of two, for the
// approximate case of the real conversion: straight from the generated table
// within its direct range, and beyond it as the product of a step power and
// an exact power, shortened upward at half.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "driver/input/power_of_ten_table.h"

// A positive number as a 64-bit significand (leading bit set) times 2^exponent.
struct Approximation {
  std::uint64_t significand;
  int exponent;
};

// x x 2^e, x of `length` bits (65 to 128), shortened upward at half: its
// leading 64 bits, plus one unit when the bit after them is 1 whatever the
// bits below; a carry to 65 bits gives 2^63 with the power raised by one.
[[gnu::always_inline]] inline Approximation upward_at_half(unsigned __int128 x, int length, int e) {
  const int drop = length - 64;
  auto significand = static_cast<std::uint64_t>(x >> drop);
  int exponent = e + drop;
  if (((x >> (drop - 1)) & 1) != 0 && ++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++exponent;
  }
  return {significand, exponent};
}

// The range of e10 that reaches the lookup: outside it the digit count alone
// decides overflow or zero.
inline constexpr int kLowestPower = -367;
inline constexpr int kHighestPower = 324;

// Which step power, by e10: the smallest step S >= -e10 below the direct
// range, the largest S <= e10 above it. The rest, 10^0..10^27, is exact.
inline constexpr auto kStepBelow = [] {
  std::array<std::uint8_t, kDirectPowerMin - kLowestPower> index{};
  for (int e10 = kLowestPower; e10 < kDirectPowerMin; ++e10) {
    std::uint8_t i = 0;
    while (kSmallSteps[i] < -e10) ++i;
    index[static_cast<std::size_t>(e10 - kLowestPower)] = i;
  }
  return index;
}();

inline constexpr auto kStepAbove = [] {
  std::array<std::uint8_t, kHighestPower - kDirectPowerMax> index{};
  for (int e10 = kDirectPowerMax + 1; e10 <= kHighestPower; ++e10) {
    auto i = static_cast<std::uint8_t>(std::size(kLargeSteps) - 1);
    while (kLargeSteps[i] > e10) --i;
    index[static_cast<std::size_t>(e10 - kDirectPowerMax - 1)] = i;
  }
  return index;
}();

// 64-bit approximation of 10^e10 for kLowestPower <= e10 <= kHighestPower.
[[gnu::always_inline]] inline Approximation power_of_ten(int e10) {
  if (e10 >= kDirectPowerMin && e10 <= kDirectPowerMax) {
    const PowerOfTen& p = kDirectPowers[e10 - kDirectPowerMin];
    return {p.significand, p.exponent};
  }
  PowerOfTen step;
  int rest;  // 0..27
  if (e10 < kDirectPowerMin) {
    const std::uint8_t i = kStepBelow[static_cast<std::size_t>(e10 - kLowestPower)];
    step = kSmallStepPowers[i];
    rest = e10 + kSmallSteps[i];
  } else {
    const std::uint8_t i = kStepAbove[static_cast<std::size_t>(e10 - kDirectPowerMax - 1)];
    step = kLargeStepPowers[i];
    rest = e10 - kLargeSteps[i];
  }
  const PowerOfTen& exact = kDirectPowers[rest - kDirectPowerMin];
  // Both significands have their leading bit set: the product has 127 or 128 bits.
  const unsigned __int128 product = static_cast<unsigned __int128>(step.significand) * exact.significand;
  return upward_at_half(product, 127 + static_cast<int>(product >> 127), step.exponent + exact.exponent);
}
