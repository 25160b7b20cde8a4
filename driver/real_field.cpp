#include "driver/real_field.h"

#include <bit>
#include <cstdint>
#include <iterator>

#include "driver/power_of_ten_table.h"

namespace {

using u128 = unsigned __int128;

// The widest real field of the input files.
constexpr std::size_t kMaxFieldWidth = 25;

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000u;
constexpr std::uint64_t kNaNBits = 0xFFF8000000000000u;

// 10^0 .. 10^22: every one is exactly a double.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kIntegerPowers[] = {1u,
                                            10u,
                                            100u,
                                            1000u,
                                            10000u,
                                            100000u,
                                            1000000u,
                                            10000000u,
                                            100000000u,
                                            1000000000u,
                                            10000000000u,
                                            100000000000u,
                                            1000000000000u,
                                            10000000000000u,
                                            100000000000000u,
                                            1000000000000000u,
                                            10000000000000000u,
                                            100000000000000000u,
                                            1000000000000000000u,
                                            10000000000000000000u};

// Digits a 64-bit accumulator takes before the rest go to a second one.
constexpr int kHeadDigits = 19;

bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

// Tab, line feed, vertical tab, form feed, carriage return, blank.
bool is_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool is_name_char(unsigned char c) {
  const unsigned char letter = c | 0x20;
  return is_digit(c) || c == '_' || (letter >= 'a' && letter <= 'z');
}

// Lower-case form of a letter (other bytes change harmlessly: none of them
// becomes a letter the scanner compares against).
unsigned char folded(unsigned char c) { return c | 0x20; }

Real from_bits(std::uint64_t bits) { return std::bit_cast<Real>(bits); }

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

// The bits of the double nearest to x x 2^e (ties to even, gradual underflow)
// for x with bit 127 set. A result of kInfinityBits or more means overflow.
std::uint64_t nearest_double_bits(u128 x, int e) {
  const int top = e + 127;  // power of two of the leading bit
  if (top > 1023) return kInfinityBits;
  if (top >= -1022) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    const auto low = static_cast<std::uint64_t>(x);
    std::uint64_t kept = high >> 11;  // 53 bits, leading bit included
    const std::uint64_t rest = high & 0x7FF;
    const bool up = rest > 0x400 || (rest == 0x400 && (low != 0 || (kept & 1) != 0));
    kept += up;
    // The leading bit adds one to the biased exponent; a carry out of the 53
    // bits moves on into the exponent.
    return (static_cast<std::uint64_t>(top + 1022) << 52) + kept;
  }
  // Below the normal range only the bits down to 2^-1074 are kept.
  const int shift = -1074 - e;
  if (shift > 128) return 0;  // below 2^-1075
  if (shift == 128) return x > (u128{1} << 127) ? 1 : 0;
  const u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return static_cast<std::uint64_t>(kept) + up;
}

// Nearest double to m > 0 (exact when m fits a double).
std::uint64_t integer_double_bits(u128 m) {
  const int shift = 128 - bit_length(m);
  return nearest_double_bits(m << shift, -shift);
}

// 64-bit significand (leading bit set) and power of two.
struct Approximation {
  std::uint64_t significand;
  int exponent;
};

// The leading 64 bits of x > 0 (at least 65 bits long), plus one unit when
// the next bit is 1.
Approximation upward_at_half(u128 x, int e) {
  const int drop = bit_length(x) - 64;
  auto significand = static_cast<std::uint64_t>(x >> drop);
  int exponent = e + drop;
  if (((x >> (drop - 1)) & 1) != 0) {
    ++significand;
    if (significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {significand, exponent};
}

// 64-bit approximation of 10^e10 for -367 <= e10 <= 324: straight from the
// table in the middle range, otherwise a step power times an exact power.
Approximation power_of_ten(int e10) {
  if (e10 >= kDirectPowerMin && e10 <= kDirectPowerMax) {
    const PowerOfTen& p = kDirectPowers[e10 - kDirectPowerMin];
    return {p.significand, p.exponent};
  }
  PowerOfTen step;
  int rest;  // 0..27
  if (e10 < kDirectPowerMin) {
    std::size_t i = 0;
    while (kSmallSteps[i] < -e10) ++i;
    step = kSmallStepPowers[i];
    rest = e10 + kSmallSteps[i];
  } else {
    std::size_t i = std::size(kLargeSteps) - 1;
    while (kLargeSteps[i] > e10) --i;
    step = kLargeStepPowers[i];
    rest = e10 - kLargeSteps[i];
  }
  const PowerOfTen& exact = kDirectPowers[rest - kDirectPowerMin];
  return upward_at_half(u128{step.significand} * exact.significand, step.exponent + exact.exponent);
}

// Bits of the (positive) Real for m x 10^e10, m > 0, or overflow.
ConversionOutcome magnitude_bits(u128 m, std::int64_t e10, std::uint64_t& bits) {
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
    // One rounding double operation on exact operands.
    const double exact = m >> 64 == 0 ? static_cast<double>(static_cast<std::uint64_t>(m)) : from_bits(integer_double_bits(m));
    if (exponent <= 22) {
      bits = std::bit_cast<std::uint64_t>(exponent > 0 ? exact * kExactPowers[exponent] : exact / kExactPowers[-exponent]);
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
    digits = upward_at_half(m, 0);
  }
  const Approximation power = power_of_ten(exponent);
  u128 product = u128{digits.significand} * power.significand;
  int product_exponent = digits.exponent + power.exponent;
  if ((product >> 127) == 0) {
    product <<= 1;
    --product_exponent;
  }
  bits = nearest_double_bits(product, product_exponent);
  return bits >= kInfinityBits ? ConversionOutcome::overflow : ConversionOutcome::success;
}

// Step 5: the scan ended at `p`; the rest of the field is accepted when
// nothing is left or the byte 0 stands there.
bool ends_text(const unsigned char* p, const unsigned char* end) { return p == end || *p == 0; }

ConversionOutcome invalid(Real& result) {
  result = 0.0;
  return ConversionOutcome::invalid_character;
}

ConversionOutcome read_infinity(const unsigned char* p, const unsigned char* end, bool negative, Real& result) {
  constexpr char model[] = "infinity";
  const std::size_t available = static_cast<std::size_t>(end - p);
  std::size_t matched = 0;
  while (matched < 8 && matched < available && folded(p[matched]) == model[matched]) ++matched;
  if (matched == 8) {
    p += 8;
  } else if (matched >= 3 && (available == 3 || folded(p[3]) != 'i')) {
    p += 3;  // Inf
  } else {
    return invalid(result);
  }
  while (p < end && *p == ' ') ++p;
  if (!ends_text(p, end)) return invalid(result);
  result = from_bits(negative ? kInfinityBits | kSignBit : kInfinityBits);
  return ConversionOutcome::success;
}

ConversionOutcome read_nan(const unsigned char* p, const unsigned char* end, bool plus, Real& result) {
  constexpr char model[] = "nan";
  for (std::size_t k = 1; k < 3; ++k) {
    if (p + k == end) return invalid(result);
    if (p[k] == 0) {
      result = 0.0;
      return ConversionOutcome::success;
    }
    if (folded(p[k]) != model[k]) return invalid(result);
  }
  p += 3;
  p += scan_nan_suffix(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  while (p < end && *p == ' ') ++p;
  if (!ends_text(p, end)) return invalid(result);
  result = from_bits(plus ? kNaNBits & ~kSignBit : kNaNBits);
  return ConversionOutcome::success;
}

}  // namespace

std::size_t scan_nan_suffix(const char* bytes, std::size_t n) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < n && is_white_space(b[i])) ++i;
  if (i == n || b[i] != '(') return 0;
  ++i;
  while (i < n && is_name_char(b[i])) ++i;
  if (i == n || b[i] != ')') return 0;
  return i + 1;
}

ConversionOutcome decimal_to_real(const char* bytes, std::size_t n, int implied_digits, Real& result) {
  if (n > kMaxFieldWidth) return invalid(result);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* const end = p + n;

  while (p < end && is_white_space(*p)) ++p;
  if (p == end) {
    result = 0.0;
    return ConversionOutcome::success;
  }
  bool negative = false;
  bool plus = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    plus = !negative;
    ++p;
  }

  // Mantissa: every digit, leading zeros included, goes into head and then
  // tail; zeros in front change neither value.
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  int head_digits = 0;
  int tail_digits = 0;
  int digits_before_point = -1;  // -1: no decimal point
  bool exponent_part = false;
  bool exponent_signed = false;
  bool exponent_negative = false;
  while (p < end) {
    const unsigned char c = *p;
    if (is_digit(c)) {
      if (head_digits < kHeadDigits) {
        head = head * 10 + (c - '0');
        ++head_digits;
      } else {
        tail = tail * 10 + (c - '0');
        ++tail_digits;
      }
      ++p;
      continue;
    }
    if (c == ' ') {
      ++p;
      continue;
    }
    if (c == '.') {
      if (digits_before_point >= 0) break;
      digits_before_point = head_digits + tail_digits;
      ++p;
      continue;
    }
    const unsigned char letter = folded(c);
    if (letter == 'e' || letter == 'd' || letter == 'q') {
      exponent_part = true;
      ++p;
      break;
    }
    if (c == '+' || c == '-') {
      exponent_part = true;
      exponent_signed = true;
      exponent_negative = c == '-';
      ++p;
      break;
    }
    if ((letter == 'i' || letter == 'n') && head_digits == 0 && digits_before_point < 0) {
      return letter == 'i' ? read_infinity(p, end, negative, result) : read_nan(p, end, plus, result);
    }
    break;
  }

  // Exponent part: zeros in front are not counted.
  int counted_digits = 0;
  int exponent = 0;
  if (exponent_part) {
    while (p < end) {
      const unsigned char c = *p;
      if (is_digit(c)) {
        if (c != '0' || counted_digits > 0) {
          ++counted_digits;
          if (counted_digits <= 7) exponent = exponent * 10 + (c - '0');
        }
      } else if (c == '+' || c == '-') {
        if (exponent_signed || counted_digits > 0) break;
        exponent_signed = true;
        exponent_negative = c == '-';
      } else if (c != ' ') {
        break;
      }
      ++p;
    }
  }
  if (!ends_text(p, end)) return invalid(result);

  const int mantissa_digits = head_digits + tail_digits;
  const std::uint64_t sign = negative ? kSignBit : 0;
  if (head == 0 && tail == 0) {
    // Zero whatever the exponent; signed only when a digit was written.
    result = from_bits(mantissa_digits > 0 ? sign : 0);
    return ConversionOutcome::success;
  }
  if (counted_digits > 6) {
    if (exponent_negative) {
      result = from_bits(sign);
      return ConversionOutcome::success;
    }
    result = from_bits(kInfinityBits | sign);
    return ConversionOutcome::overflow;
  }

  const int fraction_digits = digits_before_point >= 0 ? mantissa_digits - digits_before_point : implied_digits;
  const std::int64_t e10 = std::int64_t{exponent_negative ? -exponent : exponent} - fraction_digits;
  const u128 m = tail_digits == 0 ? u128{head} : u128{head} * kIntegerPowers[tail_digits] + tail;
  std::uint64_t bits = 0;
  if (magnitude_bits(m, e10, bits) == ConversionOutcome::overflow) {
    result = from_bits(kInfinityBits | sign);
    return ConversionOutcome::overflow;
  }
  result = from_bits(bits | sign);
  return ConversionOutcome::success;
}

ConversionOutcome convert_real_field(const char* field, std::size_t n, int implied_digits, Real& target) {
  if (n == 0) {
    target = 0.0;
    return ConversionOutcome::success;
  }
  return decimal_to_real(field, n, implied_digits, target);
}
