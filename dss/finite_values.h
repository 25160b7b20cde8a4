// Whether an array holds only finite values (no infinity, no NaN).
#pragma once

#include <cstddef>

bool all_finite(const double* x, std::size_t count);
