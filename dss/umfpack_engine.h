// The UMFPACK engine (SuiteSparse) behind the same four phases as the MUMPS
// adapter (mumps_engine.h), with the same statuses. It has no out-of-core
// mode. Like the other adapter it scales nothing, refines nothing and judges
// no pivot.
#pragma once

#include <cstdint>

#include "dss/engine_structure.h"
#include "dss/solver_threads.h"

struct UmfpackSession;

// Runs the column ordering and symbolic analysis. Writes the ordering into
// `permutation` (n entries, one-based elimination step of each column) when
// it is not null, and sets `peak_mb` to the engine's estimate of the memory
// the factorisation needs. On a failure the session may still be set and
// must be ended.
std::int32_t umfpack_analyse(UmfpackSession*& session, const EngineStructure& structure,
                             std::int32_t* permutation, double& peak_mb,
                             const ThreadSettings& threads);

// Copies the nnz values (the structure's entry order; repeated entries are
// summed) and computes the LU factorisation. A matrix that leaves an exactly
// zero pivot gives -1.
std::int32_t umfpack_factor(UmfpackSession& session, const double* values);

// Overwrites the `nrhs` right-hand sides of n values each in `rhs` by the
// solutions of A x = b, or of A^T x = b when `transposed`.
std::int32_t umfpack_solve(UmfpackSession& session, double* rhs, std::int32_t nrhs,
                           bool transposed);

// Releases everything and sets the session to null.
void umfpack_end(UmfpackSession*& session);
