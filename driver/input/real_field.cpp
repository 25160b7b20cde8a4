// The entry of the real conversion and its fast path: a field of the usual
// shape is read from byte masks in a few wide operations; every other field
// goes to the byte-by-byte reading (real_field_scan.cpp).
#include "driver/input/real_field.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "driver/input/digit_block.h"
#include "driver/input/real_field_rounding.h"
#include "driver/input/real_field_scan.h"

namespace {

// The digits from `start` to `end` (at most 8 of them, at least one) of a
// field of at least 8 bytes: one load inside the field, the digits moved to
// the last bytes and '0' put in front of them.
[[gnu::always_inline]] inline std::uint64_t eight_digits_value(const unsigned char* f, unsigned start, unsigned end) {
  const unsigned at = end >= 8 ? end - 8 : 0;
  const std::uint64_t w = load8(f + at) << (8 * (at + 8 - end));
  const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - (end - start)));
  return digit_block_value((w & keep) - (0x30 * kEveryByte & keep));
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

// Returned for a field that is not of the usual shape.
constexpr int kNotUsualShape = -1;

// The usual shape of a field (16 to 25 bytes): blanks, a sign, at most 19
// digits with at most one point among them (at least one digit), an exponent
// letter and/or sign with at most 8 digits, blanks. Gives the outcome (as its
// int value) and the Real, or kNotUsualShape for any other field; every field
// of this shape comes out exactly as the byte-by-byte reading gives it.
[[gnu::always_inline]] inline int read_usual_shape(const unsigned char* f, std::size_t n, int implied_digits,
                                                   Real& result) {
  const ByteClasses c = classify(f, n);
  const std::uint32_t filled = ~c.blanks & ((std::uint32_t{1} << n) - 1);
  if (filled == 0) return kNotUsualShape;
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
    if ((c.points & (c.points - 1)) != 0) return kNotUsualShape;
    // Work out from the point: the digits in front of it, those after it.
    integer_end = static_cast<unsigned>(std::countr_zero(c.points));
    const std::uint32_t not_digits_before = ~c.digits & ((std::uint32_t{1} << integer_end) - 1);
    integer_start = 32u - static_cast<unsigned>(std::countl_zero(not_digits_before));
    if (integer_start != first + sign) return kNotUsualShape;
    fraction_start = integer_end + 1;
    fraction_end = digits_end(fraction_start);
  } else {
    integer_start = first + sign;
    integer_end = digits_end(integer_start);
    fraction_start = fraction_end = integer_end;
  }
  const unsigned fraction_digits = fraction_end - fraction_start;
  const unsigned digits = integer_end - integer_start + fraction_digits;
  if (digits == 0 || digits > 19) return kNotUsualShape;

  int exponent = 0;
  unsigned x = fraction_end;
  if (x < content_end) {
    const unsigned char letter = f[x] | 0x20;  // lower case
    x += letter == 'e' || letter == 'd' || letter == 'q';
    const unsigned char sign_or_digit = x < content_end ? f[x] : 0;
    const bool exponent_sign = sign_or_digit == '+' || sign_or_digit == '-';
    if (x == fraction_end && !exponent_sign) return kNotUsualShape;
    x += exponent_sign;
    const unsigned exponent_end = digits_end(x);
    if (exponent_end != content_end || exponent_end - x > 8) return kNotUsualShape;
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
    if (exponent >= 1000000) return kNotUsualShape;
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
    bits = exact_case_bits(static_cast<double>(m), static_cast<int>(e10));
  } else if (e10 > 22 && (m >> std::countr_zero(m)) < (std::uint64_t{1} << 53)) {
    outcome = magnitude_bits(m, e10, bits);
  } else {
    // Approximate case. m < 10^19: the result lies between 10^-307 and
    // 10^308, a normal double.
    const int shift = std::countl_zero(m);
    int top;
    const u128 product = normalized_product({m << shift, -shift}, power_of_ten(static_cast<int>(e10)), top);
    bits = normal_double_bits(product, top);
  }
  result = from_bits((outcome == ConversionOutcome::overflow ? kInfinityBits : bits) | sign_bit);
  return static_cast<int>(outcome);
}

}  // namespace

ConversionOutcome convert_real_field(const char* field, std::size_t n, int implied_digits, Real& target) {
  // Most fields are of the usual shape, so that is tried first; it never has
  // fewer than 16 bytes.
  if (n >= 16 && n <= kRealInputWidth) {
    const int outcome = read_usual_shape(reinterpret_cast<const unsigned char*>(field), n, implied_digits, target);
    if (outcome != kNotUsualShape) return static_cast<ConversionOutcome>(outcome);
  }
  if (n == 0) {
    target = 0.0;
    return ConversionOutcome::success;
  }
  return detail::decimal_to_real(field, n, implied_digits, target);
}
