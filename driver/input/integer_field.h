// Conversion of one integer input field (blanks ignored) to an Index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/solver_driver.h"

// Converts the n bytes of `field` (the field where it lies in the line) and
// writes the value to `target` (0 on any failure).
ConversionOutcome convert_integer_field(const char* field, std::size_t n, Index& target);

// The digits after the sign: blanks passed over, unsigned 64-bit
// accumulation. `magnitude` is 0 unless the outcome is success.
ConversionOutcome scan_unsigned_decimal(const char* bytes, std::size_t n, std::uint64_t& magnitude);
