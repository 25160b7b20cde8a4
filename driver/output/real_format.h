// The 25-character text of a Real in "OutValues.dat": 0.dddddddddddddddd
// with the exponent letter D, the 16 digits the exact value rounded to 16
// significant digits (ties to even), right-justified.
#pragma once

#include <cstdint>

constexpr int kRealFieldWidth = 25;

struct DecimalForm {
  enum class Kind { finite, infinity, nan };
  Kind kind;
  bool negative;      // negative nonzero finite value or -infinity
  char digits[17];    // n digits, NUL-terminated; all '0' for zero
  int exponent;       // value = 0.digits x 10^exponent; 0 for zero
};

// `bits` is the 64-bit pattern of the Real, read with no floating-point operation.
DecimalForm round_real_to_digits(std::uint64_t bits, int n);

// Writes exactly 25 bytes at `field`. No heap allocation, cannot fail.
void format_real_field(std::uint64_t bits, char* field);
