#include "driver/output/real_format.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace {

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kExponentMask = 0x7FF0000000000000u;
constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFu;
constexpr int kMaxDigits = 16;

// Room for the scientific text of a double with up to 16 significant
// digits: "d." + 15 digits + "e-324".
constexpr int kScientificRoom = 32;

bool is_infinity_or_nan(std::uint64_t magnitude) { return (magnitude & kExponentMask) == kExponentMask; }

// The exact value of a finite nonzero magnitude (sign bit clear) rounded to
// n significant digits, as the text d.ddd...e+XX in `text`; returns E with
// value = 0.ddd... x 10^E, the exponent shown plus one.
// The value goes to the conversion as a bit pattern: no floating-point
// operation touches it. The library's conversion with a given precision is
// exact (ties to even) and independent of the rounding mode.
inline int scientific_text(std::uint64_t magnitude, int n, char (&text)[kScientificRoom]) {
  const auto result = std::to_chars(text, text + kScientificRoom, std::bit_cast<double>(magnitude),
                                    std::chars_format::scientific, n - 1);
  // 'e' stands behind the digits (and the point when there is more than one).
  const char* p = text + (n > 1 ? n + 1 : 1);
  const bool negative = p[1] == '-';
  int exponent = 0;
  for (p += 2; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  return (negative ? -exponent : exponent) + 1;
}

// The n digits of a scientific text, without its point.
inline void copy_digits(const char* text, int n, char* digits) {
  digits[0] = text[0];
  if (n > 1) std::memcpy(digits + 1, text + 2, static_cast<std::size_t>(n - 1));
}

}  // namespace

void format_real_field(std::uint64_t bits, char* field) {
  std::memset(field, ' ', kRealFieldWidth);
  const std::uint64_t magnitude = bits & ~kSignBit;
  const bool negative = (bits & kSignBit) != 0;

  if (is_infinity_or_nan(magnitude)) {
    if ((magnitude & kFractionMask) != 0) {  // any NaN, whatever its sign and payload
      std::memcpy(field + kRealFieldWidth - 3, "NaN", 3);
    } else {
      std::memcpy(field + kRealFieldWidth - 8, "Infinity", 8);
      if (negative) field[kRealFieldWidth - 9] = '-';
    }
    return;
  }

  // Right to left: exponent digits (two, or three from 100 up), exponent
  // sign, D, the 16 digits, the point, the leading 0, and a minus sign for a
  // negative value. Zero of either sign is 0.0000000000000000D+00.
  // The digits go straight from the conversion's text to their place in
  // the field, once the exponent's width fixes that place.
  char text[kScientificRoom];
  const int exponent = magnitude == 0 ? 0 : scientific_text(magnitude, kMaxDigits, text);
  char* p = field + kRealFieldWidth;
  int e = exponent < 0 ? -exponent : exponent;
  if (e >= 100) {
    *--p = static_cast<char>('0' + e % 10);
    e /= 10;
  }
  *--p = static_cast<char>('0' + e % 10);
  *--p = static_cast<char>('0' + e / 10);
  *--p = exponent < 0 ? '-' : '+';
  *--p = 'D';
  p -= kMaxDigits;
  if (magnitude == 0) {
    std::memset(p, '0', kMaxDigits);
  } else {
    copy_digits(text, kMaxDigits, p);
  }
  *--p = '.';
  *--p = '0';
  if (negative && magnitude != 0) *--p = '-';
}
