// The six operations of the direct sparse solver, called in their fixed order
// on the arrays of the main program.
#pragma once

#include <cstdint>

#include "driver/solver_driver.h"

// Create, define structure, reorder, factor, solve, delete. Stops at the first
// nonzero status and returns it (the handle is then not deleted); returns 0
// when all six succeeded and TX holds the solution.
std::int32_t run_solver_sequence(Index nrow, Index nnonzeros, const Index* TIU, const Index* TJU,
                                 const Real* TUM, const Real* TXDIFF, Real* TX);
