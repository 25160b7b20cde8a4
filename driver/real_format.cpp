#include "driver/real_format.h"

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

}  // namespace

DecimalForm round_real_to_digits(std::uint64_t bits, int n) {
  if (n < 1) n = 1;
  if (n > kMaxDigits) n = kMaxDigits;

  DecimalForm form{};
  const bool sign = (bits & kSignBit) != 0;
  const std::uint64_t magnitude = bits & ~kSignBit;

  if ((magnitude & kExponentMask) == kExponentMask) {
    // A NaN carries no sign; its payload and quiet bit make no difference.
    const bool is_nan = (magnitude & kFractionMask) != 0;
    form.kind = is_nan ? DecimalForm::Kind::nan : DecimalForm::Kind::infinity;
    form.negative = !is_nan && sign;
    form.digits[0] = '\0';
    form.exponent = 0;
    return form;
  }

  form.kind = DecimalForm::Kind::finite;
  if (magnitude == 0) {  // either zero, written without a sign
    form.negative = false;
    std::memset(form.digits, '0', static_cast<std::size_t>(n));
    form.digits[n] = '\0';
    form.exponent = 0;
    return form;
  }

  // The magnitude goes to the conversion as a bit pattern with the sign bit
  // cleared: no floating-point operation touches the value. The library's
  // conversion with a given precision is exact (ties to even) and does not
  // depend on the rounding mode; its text is d.ddd...e+XX.
  char text[kScientificRoom];
  const double value = std::bit_cast<double>(magnitude);
  const auto result = std::to_chars(text, text + kScientificRoom, value,
                                    std::chars_format::scientific, n - 1);
  const char* p = text;
  int count = 0;
  form.digits[count++] = *p++;
  if (n > 1) {
    ++p;  // the point
    std::memcpy(form.digits + count, p, static_cast<std::size_t>(n - 1));
    p += n - 1;
    count += n - 1;
  }
  form.digits[count] = '\0';

  ++p;  // 'e'
  const bool exponent_negative = *p++ == '-';
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  // d.ddd x 10^X is 0.dddd x 10^(X+1).
  form.exponent = (exponent_negative ? -exponent : exponent) + 1;
  form.negative = sign;
  return form;
}

void format_real_field(std::uint64_t bits, char* field) {
  const DecimalForm form = round_real_to_digits(bits, kMaxDigits);
  std::memset(field, ' ', kRealFieldWidth);

  if (form.kind == DecimalForm::Kind::nan) {
    std::memcpy(field + kRealFieldWidth - 3, "NaN", 3);
    return;
  }
  if (form.kind == DecimalForm::Kind::infinity) {
    std::memcpy(field + kRealFieldWidth - 8, "Infinity", 8);
    if (form.negative) field[kRealFieldWidth - 9] = '-';
    return;
  }

  // Right to left: exponent digits (at least two), exponent sign, D, the
  // digits, the point, the leading 0, and a minus sign when negative.
  char* p = field + kRealFieldWidth;
  int e = form.exponent < 0 ? -form.exponent : form.exponent;
  int written = 0;
  do {
    *--p = static_cast<char>('0' + e % 10);
    e /= 10;
    ++written;
  } while (e != 0 || written < 2);
  *--p = form.exponent < 0 ? '-' : '+';
  *--p = 'D';
  p -= kMaxDigits;
  std::memcpy(p, form.digits, kMaxDigits);
  *--p = '.';
  *--p = '0';
  if (form.negative) *--p = '-';
}
