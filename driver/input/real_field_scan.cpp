#include "driver/input/real_field_scan.h"

#include <cstdint>

#include "driver/input/digit_block.h"
#include "driver/input/real_field.h"
#include "driver/input/real_field_rounding.h"

namespace {

constexpr std::uint64_t kNaNBits = 0xFFF8000000000000u;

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

// A number as the text spells it: M, the exponent and the digits after the point.
struct ScannedNumber {
  u128 digits;             // the mantissa digits as one integer
  bool any_digit;          // at least one mantissa digit, a zero included
  bool negative;           // minus sign in front
  bool exponent_overlong;  // more than six counted exponent digits
  bool exponent_negative;
  int exponent;         // E (meaningless when overlong)
  int fraction_digits;  // digits after the point, or the implied count
};

// What the text means: zero without a nonzero digit, zero or overflow for an
// overlong exponent, otherwise M x 10^E10 brought to a double; the sign last.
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

// The reading stopped at `p`: the text is complete when nothing of the field
// is left or the byte 0 stands there (it and everything behind it are
// ignored); any other byte there is an invalid character.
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

[[gnu::noinline]] ConversionOutcome detail::decimal_to_real(const char* bytes, std::size_t n, int implied_digits, Real& result) {
  if (n > kRealInputWidth) return invalid(result);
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

