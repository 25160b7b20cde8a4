/*
 * Converts an integer field to an Index. Leading blanks and one optional sign are taken first,
 * then scan_unsigned_decimal reads digits and skips blanks. An invalid byte wins over overflow,
 * and the signed 32-bit range is checked last. A blank field is zero.
 */
#include "driver/integer_field.h"

ConversionOutcome scan_unsigned_decimal(const char* bytes, std::size_t n, std::uint64_t& magnitude) {
  std::uint64_t value = 0;
  bool too_large = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ' ') continue;
    // Bytes below '0' wrap to large values, so one comparison rejects them too.
    const unsigned digit = c - unsigned{'0'};
    if (digit > 9) {
      magnitude = 0;
      return ConversionOutcome::invalid_character;
    }
    // Keep examining after the 64-bit range is left: a later invalid byte
    // still decides the outcome.
    too_large |= __builtin_mul_overflow(value, 10u, &value);
    too_large |= __builtin_add_overflow(value, digit, &value);
  }
  if (too_large) {
    magnitude = 0;
    return ConversionOutcome::overflow;
  }
  magnitude = value;
  return ConversionOutcome::success;
}

ConversionOutcome convert_integer_field(const char* field, std::size_t n, Index& target) {
  std::size_t i = 0;
  while (i < n && field[i] == ' ') ++i;
  if (i == n) {
    target = 0;
    return ConversionOutcome::success;
  }
  bool negative = false;
  // A second sign reaches scan_unsigned_decimal and is rejected there.
  if (field[i] == '+' || field[i] == '-') {
    negative = field[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  const ConversionOutcome outcome = scan_unsigned_decimal(field + i, n - i, magnitude);
  if (outcome != ConversionOutcome::success) {
    target = 0;
    return outcome;
  }
  // The range is tested only now, after the last byte.
  const std::uint64_t limit = negative ? std::uint64_t{2147483648u} : std::uint64_t{2147483647u};
  if (magnitude > limit) {
    target = 0;
    return ConversionOutcome::overflow;
  }
  const auto low = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation: 2147483648 becomes 0x80000000, the most negative value, without signed
  // overflow.
  target = static_cast<Index>(negative ? 0u - low : low);
  return ConversionOutcome::success;
}
