// The MUMPS engine (sequential build) behind four plain phases: analyse,
// factor, solve with A or its transpose, release. Each returns a solver
// status (dss.h): 0, or the failure class the engine's condition maps to.
// The adapter scales nothing, refines nothing and judges no pivot: that is
// done once above the engines (equilibrated_lu.h).
#pragma once

#include <cstdint>

#include "dss/engine_structure.h"
#include "dss/ooc_settings.h"
#include "dss/solver_threads.h"

struct MumpsSession;

// Starts a session and runs the ordering and symbolic analysis. Writes the
// ordering into `permutation` (n entries) when it is not null: entry i is the
// one-based step at which row/column i + 1 is eliminated. With `ooc` set
// (out-of-core variable mode) decides from its limits whether the factors go
// to files. On a failure the session may still be set and must be ended.
std::int32_t mumps_analyse(MumpsSession*& session, const EngineStructure& structure,
                           std::int32_t* permutation, const OocSettings* ooc,
                           const ThreadSettings& threads);

// Computes the LU factorisation of the nnz values, given in the structure's
// entry order. The engine reads them only during this call. A matrix whose
// elimination meets a column with nothing left to pivot on gives -1.
std::int32_t mumps_factor(MumpsSession& session, const double* values);

// Overwrites the `nrhs` right-hand sides of n values each in `rhs` by the
// solutions of A x = b, or of A^T x = b when `transposed`.
std::int32_t mumps_solve(MumpsSession& session, double* rhs, std::int32_t nrhs, bool transposed);

// Releases the engine's memory and the session (and sets it to null). The
// out-of-core files are removed unless the keep-file setting is 0. When the
// engine's release fails, returns -3 and the session stays.
std::int32_t mumps_end(MumpsSession*& session);
