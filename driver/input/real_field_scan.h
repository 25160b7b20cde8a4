// The real conversion's byte-by-byte reading: white space, sign, mantissa,
// exponent part and the words Infinity and NaN, examined once from left to
// right, then the number they spell brought to a double. It reads every
// field; the entry hands it the fields its fast path does not take, and the
// tests and fuzzers compare the two readings on every field.
#pragma once

#include <cstddef>

#include "driver/solver_driver.h"

namespace detail {
// The whole conversion of the n >= 1 bytes of a field, byte by byte.
ConversionOutcome decimal_to_real(const char* bytes, std::size_t n, int implied_digits, Real& result);
}
