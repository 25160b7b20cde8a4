// Row and column scaling by powers of two from a maximum-product matching:
// a permutation that maximises the product of the magnitudes of the entries
// it picks, one in each row and column, and the dual variables of that
// assignment problem. In the scaled matrix every picked entry lies in
// [1, 2) and no entry reaches 2, however the rows and columns were scaled
// before: pivoting then finds a large entry in every row and column.
#pragma once

#include <cstdint>

enum class MatchingResult { scaled, no_matching, no_memory };

// Fills er (n) and ec (n) so that 2^(er[i] + ec[j]) |a_ij| < 2 for every
// entry and lies in [1, 2) for the entries of the matching. Magnitudes are
// compared by their binary exponents. Zero entries count as absent; when the
// nonzeros hold no perfect matching (the matrix is singular whatever its
// values), returns no_matching. The values must be finite.
MatchingResult matching_scaling(std::int32_t n, const std::int32_t* row_starts,
                                const std::int32_t* columns, const double* values, int* er,
                                int* ec);
