// The approximate real conversion computed the slow way, with integers of any
// size and nothing shared with the code under test: 64-bit approximations of
// the digits and of the power of ten, their exact product, one rounding.
#pragma once

#include <cstdint>
#include <map>

#include "big_unsigned.h"

struct Approximation64 {
  std::uint64_t significand;  // leading bit set
  int exponent;               // value = significand * 2^exponent
};

// x * 2^e shortened to 64 bits: to nearest (no ties may occur) or upward at
// half (the leading 64 bits plus one unit when the next bit is 1).
inline Approximation64 shorten(const BigUnsigned& x, int e, bool upward_at_half) {
  const int length = bit_length(x);
  if (length <= 64) return {bits_at(x, 0, 64) << (64 - length), e - (64 - length)};
  const int drop = length - 64;
  std::uint64_t significand = bits_at(x, drop, 64);
  const bool next = bit(x, drop - 1);
  const bool below = any_bit_below(x, drop - 1);
  if (!upward_at_half && next && !below) throw "tie while shortening to nearest";
  int exponent = e + drop;
  if (next) {
    ++significand;
    if (significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {significand, exponent};
}

// 10^k shortened to the nearest 64-bit value.
inline Approximation64 nearest_power_of_ten(int k) {
  static std::map<int, Approximation64> known;
  if (auto it = known.find(k); it != known.end()) return it->second;
  BigUnsigned power = big_from(1);
  multiply_power(power, 10, k < 0 ? -k : k);
  Approximation64 result;
  if (k >= 0) {
    result = shorten(power, 0, false);
  } else {
    // 2^s / 10^-k lies in [2^63, 2^64) for s = 63 + bit length of 10^-k.
    const int s = 63 + bit_length(power);
    BigUnsigned numerator = big_from(1);
    shift_left(numerator, s);
    BigUnsigned remainder;
    std::uint64_t q = divide(numerator, power, remainder);
    shift_left(remainder, 1);
    const int c = compare(remainder, power);
    if (c == 0) throw "tie while shortening to nearest";
    int exponent = -s;
    if (c > 0 && ++q == 0) {
      q = std::uint64_t{1} << 63;
      ++exponent;
    }
    result = {q, exponent};
  }
  known[k] = result;
  return result;
}

// The 64-bit stand-in for 10^e10 of the approximate case.
inline Approximation64 approximate_power_of_ten(int e10) {
  static const int below[] = {53, 81, 104, 132, 157, 184, 210, 233, 261, 289, 314, 342, 367};
  static const int above[] = {27, 55, 77, 105, 133, 161, 188, 214, 242, 269, 297};
  if (e10 >= -47 && e10 <= 47) return nearest_power_of_ten(e10);
  int s = 0;
  int rest = 0;
  if (e10 < -47) {
    for (int step : below) {
      if (step >= -e10) {
        s = -step;
        break;
      }
    }
    rest = e10 - s;
  } else {
    for (int step : above) {
      if (step <= e10) s = step;
    }
    rest = e10 - s;
  }
  const Approximation64 c = nearest_power_of_ten(s);
  BigUnsigned product = big_from(c.significand);
  multiply_power(product, 10, rest);  // exact 10^rest, 0 <= rest <= 27
  return shorten(product, c.exponent, true);
}

// Bits of the double nearest to x * 2^e (ties to even, gradual underflow);
// 0x7FF0000000000000 when it is 2^1024 or more.
inline std::uint64_t nearest_double(const BigUnsigned& x, int e) {
  if (is_zero(x)) return 0;
  const int top = bit_length(x) - 1 + e;
  if (top > 1023) return 0x7FF0000000000000u;
  const bool normal = top >= -1022;
  const int lowest = normal ? bit_length(x) - 53 : -1074 - e;  // lowest kept bit of x
  std::uint64_t kept = lowest <= 0 ? bits_at(x, 0, 64) << -lowest : bits_at(x, lowest, 54);
  if (lowest > 0 && bit(x, lowest - 1) && (any_bit_below(x, lowest - 1) || (kept & 1) != 0)) ++kept;
  const std::uint64_t bits = normal ? (static_cast<std::uint64_t>(top + 1022) << 52) + kept : kept;
  return bits >= 0x7FF0000000000000u ? 0x7FF0000000000000u : bits;
}

// Result bits of the approximate case for m x 10^e10 (m > 0).
inline std::uint64_t approximate_case_bits(unsigned __int128 m, int e10) {
  const BigUnsigned digits = big_from(m);
  const Approximation64 m64 = shorten(digits, 0, true);
  const Approximation64 p64 = approximate_power_of_ten(e10);
  BigUnsigned product = big_from(m64.significand);
  multiply_u64(product, p64.significand);
  return nearest_double(product, m64.exponent + p64.exponent);
}
