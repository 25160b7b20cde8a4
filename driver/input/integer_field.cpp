#include "driver/input/integer_field.h"

#include <bit>
#include <cstring>

#include "driver/input/digit_block.h"

namespace {

// The n (1..8) bytes of the field in one word, first byte lowest, the rest
// filled with blanks.
std::uint64_t load_short(const char* field, std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t w;
  if (n == 5) {  // the index fields
    std::uint32_t first;
    std::memcpy(&first, field, 4);
    return first | std::uint64_t{static_cast<unsigned char>(field[4])} << 32 | std::uint64_t{0x202020} << 40;
  }
  if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, field, 4);
    std::memcpy(&last, field + n - 4, 4);
    w = first | std::uint64_t{last} << (8 * (n - 4));  // the bytes both hold agree
  } else {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(field[i])} << (8 * i); };
    w = byte(0) | byte(n / 2) | byte(n - 1);
  }
  return n == 8 ? w : w | (' ' * kEveryByte) << (8 * n);
}

// A field of at most 8 bytes that holds only blanks and one run of digits,
// the usual shape. Gives false for any other field, which the byte-by-byte
// reading takes (and reads every field of this shape alike).
bool read_short_field(const char* field, std::size_t n, Index& target) {
  // Digits become 0..9 and blanks 0x10; anything else is not handled here.
  const std::uint64_t t = load_short(field, n) ^ ('0' * kEveryByte);
  if ((t & (0xE0 * kEveryByte)) != 0) return false;
  const std::uint64_t not_digit = ((t + 6 * kEveryByte) | t) & (0x10 * kEveryByte);  // 10..31
  if ((t & (not_digit >> 4) * 0x0F) != 0) return false;                              // only 0x10, the blank
  const std::uint64_t digits = ((not_digit >> 4) ^ kEveryByte) * 0xFF;                // whole bytes
  if (((digits + (digits & (0 - digits))) & digits) != 0) return false;              // a blank between digits
  std::uint32_t value = 0;
  if (digits != 0) {
    // The digits moved to the last bytes, zeros in front: at most 8 digits,
    // so always in range.
    value = digit_block_value((t & digits) << std::countl_zero(digits));
  }
  target = static_cast<Index>(value);
  return true;
}

}  // namespace

ConversionOutcome scan_unsigned_decimal(const char* bytes, std::size_t n, std::uint64_t& magnitude) {
  std::uint64_t value = 0;
  bool too_large = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ' ') continue;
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
  if (n >= 1 && n <= 8 && read_short_field(field, n, target)) return ConversionOutcome::success;
  std::size_t i = 0;
  while (i < n && field[i] == ' ') ++i;
  if (i == n) {
    target = 0;
    return ConversionOutcome::success;
  }
  bool negative = false;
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
  target = static_cast<Index>(negative ? 0u - low : low);
  return ConversionOutcome::success;
}
