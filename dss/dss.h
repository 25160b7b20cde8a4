// Direct sparse solver interface: six operations on an opaque handle that
// solve A x = b for a square sparse matrix given in compressed sparse row form
// (one-based). Every argument is passed by reference and every operation
// returns a 32-bit status (0 on success, negative on error; see dss_status).
//
// Ownership: the handle keeps references to the row starts and column indices
// (from define structure) and to the permutation (from reorder) until delete;
// it copies the values at factor. Errors are reported according to the
// handle's message and termination levels (both Error by default): one line
// on standard output, then the end of the process with the status as exit
// status.
#pragma once

#include <cstdint>

struct DssState;
using DssHandle = DssState*;

// Option words. A word is the sum (bitwise or) of at most one value of each
// group below; 0 selects the defaults of the operation.
//
//   bits 0-2   message level:     0 keeps the handle's level, 1 + severity sets it
//   bits 3-5   termination level: 0 keeps the handle's level, 1 + severity sets it
//   bits 6-7   structure (define structure, with bit 29): 3 = non-symmetric
//   bit 8      reorder (with bit 28): return the ordering in the permutation
//   bit 10     create: out-of-core variable mode
//   bits 28-29 group tag: 1 = reorder word, 2 = structure word
//
// A level field of 7 is invalid (-12, -13); a structure word other than the
// non-symmetric one is invalid (-14); a reorder word other than the two below,
// or a nonzero factor word outside the level fields, is invalid (-15, -16);
// any other bit is an invalid option (-10).
namespace dss_option {
constexpr std::int32_t defaults = 0;
constexpr std::int32_t ooc_variable = 0x400;
constexpr std::int32_t non_symmetric_real = 0x200000c0;
constexpr std::int32_t compute_order = 0x10000000;
constexpr std::int32_t return_order = 0x10000100;
}  // namespace dss_option

// Severities, in increasing order; their words appear in the message line.
namespace dss_severity {
constexpr std::int32_t success = 0;
constexpr std::int32_t debug = 1;
constexpr std::int32_t info = 2;
constexpr std::int32_t warning = 3;
constexpr std::int32_t error = 4;
constexpr std::int32_t fatal = 5;
}  // namespace dss_severity

// Option-word fields that set the message or the termination level.
constexpr std::int32_t dss_message_level_option(std::int32_t severity) { return severity + 1; }
constexpr std::int32_t dss_termination_level_option(std::int32_t severity) {
  return (severity + 1) << 3;
}

// Statuses (the complete table; there are none from -17 to -19).
namespace dss_status {
constexpr std::int32_t success = 0;
constexpr std::int32_t zero_pivot = -1;
constexpr std::int32_t out_of_memory = -2;
constexpr std::int32_t unclassifiable = -3;
constexpr std::int32_t rows_below_one = -4;
constexpr std::int32_t columns_below_one = -5;
constexpr std::int32_t nonzeros_below_rows = -6;
constexpr std::int32_t nonzeros_above_product = -7;
constexpr std::int32_t not_square = -8;
constexpr std::int32_t call_sequence = -9;
constexpr std::int32_t invalid_option = -10;
constexpr std::int32_t options_conflict = -11;
constexpr std::int32_t invalid_message_level = -12;
constexpr std::int32_t invalid_termination_level = -13;
constexpr std::int32_t invalid_structure_option = -14;
constexpr std::int32_t invalid_reorder_option = -15;
constexpr std::int32_t invalid_factor_option = -16;
constexpr std::int32_t reordering_problem = -20;
constexpr std::int32_t preordering_failed = -21;
constexpr std::int32_t diagonal_problem = -22;
constexpr std::int32_t integer_overflow = -23;
constexpr std::int32_t ooc_memory = -24;
constexpr std::int32_t ooc_open = -25;
constexpr std::int32_t ooc_read_write = -26;
}  // namespace dss_status

// Creates a handle in state "created" (levels Error unless the word sets them).
std::int32_t dss_create(DssHandle& handle, const std::int32_t& options);

// Records the structure: nRows x nCols with nNonZeros stored entries; rowIndex
// holds nRows + 1 row starts, columns nNonZeros column indices. Both arrays are
// kept by reference and must stay unchanged until delete.
std::int32_t dss_define_structure(DssHandle& handle, const std::int32_t& options,
                                  const std::int32_t* rowIndex, const std::int32_t& nRows,
                                  const std::int32_t& nCols, const std::int32_t* columns,
                                  const std::int32_t& nNonZeros);

// Computes the fill-reducing ordering and the symbolic analysis; with
// dss_option::return_order writes the ordering (nRows entries) into perm, which is
// kept by reference until delete.
std::int32_t dss_reorder(DssHandle& handle, const std::int32_t& options, std::int32_t* perm);

// Copies the nNonZeros values and computes the LU factorisation. A matrix
// that holds a value that is not finite, or that leaves an exactly zero pivot
// (structurally singular, or exactly so), gives -1.
std::int32_t dss_factor_real(DssHandle& handle, const std::int32_t& options, const double* values);

// Solves A x = b for nRhs right-hand sides stored one after the other (nRhs
// below 1 is an invalid option); rhs and solution may be the same array. The
// first solve after a factorisation decides whether the matrix is singular
// to working precision (equilibrated_lu.h): then, as for a right-hand side
// or solution entry that is not finite, -1.
std::int32_t dss_solve_real(DssHandle& handle, const std::int32_t& options, const double* rhs,
                            const std::int32_t& nRhs, double* solution);

// Releases everything the handle holds and sets handle to null. When the
// engine cannot release its memory the status is -3 and the handle stays.
std::int32_t dss_delete(DssHandle& handle, const std::int32_t& options);
