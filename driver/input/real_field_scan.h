// The real field conversion by its byte-by-byte reading alone. The
// conversion proper reads fields of the usual shape through a faster path and
// every other field through this one; both give the same outcome and Real for
// every field, which the tests and fuzzers compare.
#pragma once

#include <cstddef>

#include "driver/solver_driver.h"

namespace detail {
ConversionOutcome scan_real_field(const char* bytes, std::size_t n, int implied_digits, Real& result);
}
