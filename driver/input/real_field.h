// Conversion of one real input field to a Real. A field spells M x 10^E10,
// M of N significant digits. The exact cases (E10 = 0; or M of at most 53
// significant bits with E10 in -22..22, or above 22 with N <= 16 and
// N + E10 <= 37) are correctly rounded. Every other number is the exact
// product of 64-bit approximations of M and of 10^E10 rounded once, which can
// differ from the nearest double by one unit in the last place.
//
// One stage a file: real_field.cpp the entry and the fast path for fields of
// the usual shape, real_field_scan the byte-by-byte reading of any field,
// real_field_rounding the number spelled brought to a double, with
// power_of_ten and its generated table.
#pragma once

#include <cstddef>

#include "driver/solver_driver.h"

// Width of the real fields of the input files (columns 2-26), the widest
// field of any layout.
constexpr std::size_t kRealInputWidth = 25;

// Converts the n bytes of `field` (n <= kRealInputWidth). A field without a
// decimal point takes its last `implied_digits` digits as the fraction.
// Writes the Real to `target` and returns the outcome.
ConversionOutcome convert_real_field(const char* field, std::size_t n, int implied_digits, Real& target);

// Length of the optional "(chars)" suffix after the word NaN; 0 when none.
std::size_t scan_nan_suffix(const char* bytes, std::size_t n);
