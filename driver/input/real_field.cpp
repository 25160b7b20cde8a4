#include "driver/input/real_field.h"

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "driver/input/power_of_ten_table.h"
#include "driver/input/real_field_scan.h"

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

// Lower-case form of a letter (other bytes change harmlessly: none of them
// becomes a letter the scanner compares against).
unsigned char folded(unsigned char c) { return c | 0x20; }

bool is_name_char(unsigned char c) {
  const unsigned char letter = folded(c);
  return is_digit(c) || c == '_' || (letter >= 'a' && letter <= 'z');
}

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

// Below the normal range only the bits down to 2^-1074 are kept.
[[gnu::noinline]] std::uint64_t nearest_subnormal_bits(u128 x, int e) {
  const int shift = -1074 - e;
  if (shift > 128) return 0;  // below 2^-1075
  if (shift == 128) return x > (u128{1} << 127) ? 1 : 0;
  const u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (kept & 1) != 0);
  return static_cast<std::uint64_t>(kept) + up;
}

// The bits of the double nearest to x x 2^e (ties to even, gradual underflow)
// for x with bit 127 set. A result of kInfinityBits or more means overflow.
std::uint64_t nearest_double_bits(u128 x, int e) {
  const int top = e + 127;  // power of two of the leading bit
  if (top > 1023) return kInfinityBits;
  if (top < -1022) return nearest_subnormal_bits(x, e);
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  std::uint64_t kept = high >> 11;  // 53 bits, leading bit included
  const std::uint64_t rest = high & 0x7FF;
  const bool up = (rest > 0x400) | ((rest == 0x400) & ((low != 0) | ((kept & 1) != 0)));
  kept += up;
  // The leading bit adds one to the biased exponent; a carry out of the 53
  // bits moves on into the exponent.
  return (static_cast<std::uint64_t>(top + 1022) << 52) + kept;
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

// Beyond the table's direct range 10^e10 is a step power times an exact
// power 10^0..10^27. Which step, by e10: the smallest step S >= -e10 below the
// range, the largest S <= e10 above it.
constexpr int kLowestPower = -367;
constexpr int kHighestPower = 324;

constexpr auto kStepBelow = [] {
  std::array<std::uint8_t, kDirectPowerMin - kLowestPower> index{};
  for (int e10 = kLowestPower; e10 < kDirectPowerMin; ++e10) {
    std::uint8_t i = 0;
    while (kSmallSteps[i] < -e10) ++i;
    index[static_cast<std::size_t>(e10 - kLowestPower)] = i;
  }
  return index;
}();

constexpr auto kStepAbove = [] {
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
  // Both significands have their leading bit set: the product has 127 or 128
  // bits. Its leading 64, plus one unit when the next bit is 1.
  const u128 product = u128{step.significand} * exact.significand;
  const int top = static_cast<int>(product >> 127);
  auto significand = static_cast<std::uint64_t>(product >> (63 + top));
  int exponent = step.exponent + exact.exponent + 63 + top;
  if (((product >> (62 + top)) & 1) != 0 && ++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++exponent;
  }
  return {significand, exponent};
}

// Bits of the (positive) Real for m x 10^e10, m > 0, or overflow.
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

// A number as the text spells it.
struct ScannedNumber {
  u128 digits;             // the mantissa digits as one integer
  bool any_digit;          // at least one mantissa digit, a zero included
  bool negative;           // minus sign in front
  bool exponent_overlong;  // more than six counted exponent digits
  bool exponent_negative;
  int exponent;         // E (meaningless when overlong)
  int fraction_digits;  // digits after the point, or the implied count
};

ConversionOutcome number_value(const ScannedNumber& number, Real& result) {
  const std::uint64_t sign = number.negative ? kSignBit : 0;
  if (number.digits == 0) {
    // Zero whatever the exponent; signed only when a digit was written.
    result = from_bits(number.any_digit ? sign : 0);
    return ConversionOutcome::success;
  }
  if (number.exponent_overlong) {
    if (number.exponent_negative) {
      result = from_bits(sign);
      return ConversionOutcome::success;
    }
    result = from_bits(kInfinityBits | sign);
    return ConversionOutcome::overflow;
  }
  const std::int64_t e10 =
      std::int64_t{number.exponent_negative ? -number.exponent : number.exponent} - number.fraction_digits;
  std::uint64_t bits = 0;
  if (magnitude_bits(number.digits, e10, bits) == ConversionOutcome::overflow) {
    result = from_bits(kInfinityBits | sign);
    return ConversionOutcome::overflow;
  }
  result = from_bits(bits | sign);
  return ConversionOutcome::success;
}

// --- the byte-by-byte reading ------------------------------------------------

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

// --- the usual shape, read from masks ----------------------------------------

// Eight field bytes at once, the first in the lowest byte.
[[gnu::always_inline]] inline std::uint64_t load8(const unsigned char* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The digits from `start` to `end` (at most 8 of them, at least one) of a
// field of at least 8 bytes: one load inside the field, the digits moved to
// the last bytes and '0' put in front of them.
[[gnu::always_inline]] inline std::uint64_t eight_digits_value(const unsigned char* f, unsigned start, unsigned end) {
  const unsigned at = end >= 8 ? end - 8 : 0;
  const std::uint64_t w = load8(f + at) << (8 * (at + 8 - end));
  const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - (end - start)));
  std::uint64_t d = (w & keep) - (0x30 * kEveryByte & keep);
  d = d * 10 + (d >> 8);  // pairs
  d = (((d & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32))) +
       (((d >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32)))) >>
      32;
  return static_cast<std::uint32_t>(d);
}

// The (up to 16) digits from `start` to `end` >= 16: one 16-byte load, '0'
// put in front of them.
[[gnu::always_inline]] inline std::uint64_t sixteen_digits_value(const unsigned char* f, unsigned start, unsigned end) {
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i in_run = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(15 - (end - start))));
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + end - 16));
  const __m128i d = _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), in_run);
  // Each 16-bit lane holds two digits, the first in its low byte.
  const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                      _mm_srli_epi16(d, 8));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100 x first + second
  const __m128i octs = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));  // 10000 x first + second
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(octs));
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(octs, 4)));
  return std::uint64_t{high} * 100000000u + low;
}

// The value of the digits from `start` to `end` (at most 19) of a field of at
// least 16 bytes.
[[gnu::always_inline]] inline std::uint64_t run_value(const unsigned char* f, unsigned start, unsigned end) {
  const unsigned count = end - start;
  if (count == 0) return 0;
  if (count == 1) return f[start] - unsigned{'0'};
  if (count <= 8) return eight_digits_value(f, start, end);
  if (count <= 16 && end >= 16) return sixteen_digits_value(f, start, end);
  if (count <= 16) return eight_digits_value(f, start, end - 8) * 100000000u + eight_digits_value(f, end - 8, end);
  return eight_digits_value(f, start, end - 16) * 10000000000000000u +
         eight_digits_value(f, end - 16, end - 8) * 100000000u + eight_digits_value(f, end - 8, end);
}

// Bit i set for each byte i of the field (16 <= n <= 25) of the class.
struct ByteClasses {
  std::uint32_t digits;
  std::uint32_t blanks;
  std::uint32_t points;
};

[[gnu::always_inline]] inline ByteClasses classify(const unsigned char* f, std::size_t n) {
  // Two overlapping 16-byte loads cover the field exactly.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + n - 16));
  const int shift = static_cast<int>(n) - 16;
  const auto bits = [&](auto is_member) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(is_member(first))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(is_member(last))) << shift;
  };
  return {bits([](__m128i x) {
            // A digit is one whose x - '0' (wrapping) is at most 9.
            const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
            return _mm_cmpeq_epi8(_mm_subs_epu8(d, _mm_set1_epi8(9)), _mm_setzero_si128());
          }),
          bits([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')); }),
          bits([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('.')); })};
}

// The usual shape of a field (16 to 25 bytes): blanks, a sign, at most 19
// digits with at most one point among them (at least one digit), an exponent
// letter and/or sign with at most 8 digits, blanks. Any other field gives
// false and is left to the byte-by-byte reading, which reads every field of
// this shape the same way.
// Gives the outcome, or -1 when the field is not of this shape.
[[gnu::always_inline]] inline int read_plain_number(const unsigned char* f, std::size_t n, int implied_digits,
                                                    Real& result) {
  constexpr int kNotPlain = -1;
  const ByteClasses c = classify(f, n);
  const std::uint32_t filled = ~c.blanks & ((std::uint32_t{1} << n) - 1);
  if (filled == 0) return kNotPlain;
  const unsigned first = static_cast<unsigned>(std::countr_zero(filled));
  const unsigned content_end = 32u - static_cast<unsigned>(std::countl_zero(filled));
  const unsigned char sign_byte = f[first];
  const unsigned sign = sign_byte == '-' || sign_byte == '+';
  // End of the digit run that starts at `from` (n at the latest).
  const auto digits_end = [&](unsigned from) {
    return from + static_cast<unsigned>(std::countr_zero(~(c.digits >> from)));
  };

  unsigned integer_start, integer_end, fraction_start, fraction_end;
  const bool point = c.points != 0;
  if (point) {
    if ((c.points & (c.points - 1)) != 0) return kNotPlain;
    // Work out from the point: the digits in front of it, those after it.
    integer_end = static_cast<unsigned>(std::countr_zero(c.points));
    const std::uint32_t not_digits_before = ~c.digits & ((std::uint32_t{1} << integer_end) - 1);
    integer_start = 32u - static_cast<unsigned>(std::countl_zero(not_digits_before));
    if (integer_start != first + sign) return kNotPlain;
    fraction_start = integer_end + 1;
    fraction_end = digits_end(fraction_start);
  } else {
    integer_start = first + sign;
    integer_end = digits_end(integer_start);
    fraction_start = fraction_end = integer_end;
  }
  const unsigned fraction_digits = fraction_end - fraction_start;
  const unsigned digits = integer_end - integer_start + fraction_digits;
  if (digits == 0 || digits > 19) return kNotPlain;

  int exponent = 0;
  unsigned x = fraction_end;
  if (x < content_end) {
    const unsigned char letter = folded(f[x]);
    x += letter == 'e' || letter == 'd' || letter == 'q';
    const unsigned char sign_or_digit = x < content_end ? f[x] : 0;
    const bool exponent_sign = sign_or_digit == '+' || sign_or_digit == '-';
    if (x == fraction_end && !exponent_sign) return kNotPlain;
    x += exponent_sign;
    const unsigned exponent_end = digits_end(x);
    if (exponent_end != content_end || exponent_end - x > 8) return kNotPlain;
    const unsigned count = exponent_end - x;
    if (count == 2) {
      exponent = (f[x] - '0') * 10 + (f[x + 1] - '0');
    } else if (count == 0) {
      exponent = 0;
    } else if (count <= 3) {
      // Up to three digits, the usual exponent; a mantissa digit and a letter
      // or sign stand in front of them, so the three bytes lie in the field.
      const unsigned char* e = f + exponent_end;
      exponent = (count >= 3 ? 100 : 0) * (e[-3] - '0') + (count >= 2 ? 10 : 0) * (e[-2] - '0') +
                 (count >= 1 ? 1 : 0) * (e[-1] - '0');
    } else {
      exponent = static_cast<int>(eight_digits_value(f, x, exponent_end));
    }
    // Below 10^8, more than six counted digits means 10^6 or more.
    if (exponent >= 1000000) return kNotPlain;
    const int exponent_negative = sign_or_digit == '-';
    exponent = (exponent ^ -exponent_negative) + exponent_negative;  // negated without a branch
  }

  const std::uint64_t m =
      run_value(f, integer_start, integer_end) * kIntegerPowers[fraction_digits] + run_value(f, fraction_start, fraction_end);
  const std::uint64_t sign_bit = sign_byte == '-' ? kSignBit : 0;
  const std::int64_t e10 = exponent - (point ? std::int64_t{fraction_digits} : std::int64_t{implied_digits});
  std::uint64_t bits;
  ConversionOutcome outcome = ConversionOutcome::success;
  if (m == 0) {
    bits = 0;
  } else if (e10 < -307 || e10 > 289 || e10 == 0) {
    outcome = magnitude_bits(m, e10, bits);
  } else if (e10 >= -22 && e10 <= 22 && (m >> std::countr_zero(m)) < (std::uint64_t{1} << 53)) {
    // Exact case: one rounding double operation on exact operands.
    const auto exact = static_cast<double>(m);
    bits = std::bit_cast<std::uint64_t>(e10 > 0 ? exact * kExactPowers[e10] : exact / kExactPowers[-e10]);
  } else if (e10 > 22 && (m >> std::countr_zero(m)) < (std::uint64_t{1} << 53)) {
    outcome = magnitude_bits(m, e10, bits);
  } else {
    // Approximate case. m < 10^19: the result lies between 10^-307 and
    // 10^308, a normal double.
    const int shift = std::countl_zero(m);
    const Approximation power = power_of_ten(static_cast<int>(e10));
    u128 product = u128{m << shift} * power.significand;
    const int carry = static_cast<int>(product >> 127);  // the leading bit is bit 126 or 127
    product <<= 1 - carry;
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    std::uint64_t kept = high >> 11;
    const std::uint64_t rest = high & 0x7FF;
    // Bitwise, not branching: the bits that decide are as good as random.
    kept += (rest > 0x400) | ((rest == 0x400) & ((low != 0) | ((kept & 1) != 0)));
    bits = (static_cast<std::uint64_t>(power.exponent - shift + carry + 126 + 1022) << 52) + kept;
  }
  result = from_bits((outcome == ConversionOutcome::overflow ? kInfinityBits : bits) | sign_bit);
  return static_cast<int>(outcome);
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

[[gnu::noinline]] ConversionOutcome detail::scan_real_field(const char* bytes, std::size_t n, int implied_digits, Real& result) {
  if (n > kMaxFieldWidth) return invalid(result);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* const end = p + n;

  while (p < end && is_white_space(*p)) ++p;
  if (p == end) {
    result = 0.0;
    return ConversionOutcome::success;
  }
  const bool negative = *p == '-';
  const bool plus = *p == '+';
  p += negative || plus;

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

  const u128 m = tail_digits == 0 ? u128{head} : u128{head} * kIntegerPowers[tail_digits] + tail;
  const int mantissa_digits = head_digits + tail_digits;
  const int fraction_digits = digits_before_point >= 0 ? mantissa_digits - digits_before_point : implied_digits;
  return number_value({m, mantissa_digits > 0, negative, counted_digits > 6, exponent_negative, exponent, fraction_digits},
                      result);
}

// The conversion proper, for n >= 1: fields of the usual shape through the
// masks, every other field byte by byte.
[[gnu::always_inline]] inline ConversionOutcome decimal_to_real(const char* bytes, std::size_t n, int implied_digits,
                                                                Real& result) {
  if (n >= 16 && n <= kMaxFieldWidth) {
    const int outcome = read_plain_number(reinterpret_cast<const unsigned char*>(bytes), n, implied_digits, result);
    if (outcome >= 0) return static_cast<ConversionOutcome>(outcome);
  }
  return detail::scan_real_field(bytes, n, implied_digits, result);
}

ConversionOutcome convert_real_field(const char* field, std::size_t n, int implied_digits, Real& target) {
  if (n == 0) {
    target = 0.0;
    return ConversionOutcome::success;
  }
  return decimal_to_real(field, n, implied_digits, target);
}
