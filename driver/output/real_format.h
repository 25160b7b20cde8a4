// The 25-character text of a Real in "OutValues.dat": 0.dddddddddddddddd
// with the exponent letter D, the 16 digits the exact value rounded to 16
// significant digits (ties to even), right-justified.
#pragma once

#include <cstdint>

constexpr int kRealFieldWidth = 25;

// Writes exactly 25 bytes at `field`. `bits` is the 64-bit pattern of the
// Real, read with no floating-point operation. No heap allocation, cannot fail.
void format_real_field(std::uint64_t bits, char* field);
