// The second engine behind the solver interface: UMFPACK, for patterns far
// from symmetric (see engine.cpp for when it is chosen). The same phases and
// statuses as the main engine adapter (engine.h); it has no out-of-core mode.
#pragma once

#include <cstdint>

#include "dss/engine.h"
#include "dss/solver_threads.h"

struct UmfpackSession;

// Runs the column ordering and symbolic analysis of a structure whose rows
// hold strictly increasing column indices. Writes the ordering into
// `permutation` (n entries, one-based elimination step of each column) when it
// is not null, and sets `peak_mb` to the engine's estimate of the memory the
// factorisation needs. On a failure the session may still be set and must be
// ended.
std::int32_t umfpack_analyse(UmfpackSession*& session, const EngineStructure& structure,
                             std::int32_t* permutation, double& peak_mb);

// Copies the values and computes the LU factorisation, its BLAS threads
// chosen from `threads` and the operation count.
std::int32_t umfpack_factor(UmfpackSession& session, const double* values,
                            const ThreadSettings& threads);

// Solves for `nrhs` right-hand sides (solution may be the same array as rhs),
// with at most 2 steps of iterative refinement.
std::int32_t umfpack_solve(UmfpackSession& session, const double* rhs, std::int32_t nrhs,
                           double* solution);

// Releases everything and sets the session to null.
void umfpack_end(UmfpackSession*& session);
