// Adapter between the solver interface and the sparse LU engine. Each call
// does one phase of the engine's work and returns a solver status (dss.h):
// 0, or the failure class the engine's condition maps to.
#pragma once

#include <cstdint>

#include "dss/ooc_settings.h"

struct EngineSession;

// The structure as the interface holds it: references to the caller's arrays,
// already checked by structure_holds().
struct EngineStructure {
  std::int32_t n;
  std::int32_t nnz;
  const std::int32_t* row_starts;  // n + 1 one-based row starts
  const std::int32_t* columns;     // nnz one-based column indices
};

// Starts a session and runs the ordering and symbolic analysis. Writes the
// ordering into `permutation` (n entries) when it is not null: entry i is the
// one-based step at which row/column i + 1 is eliminated. With `ooc` set
// (out-of-core variable mode) decides from its limits whether the factors go
// to files. On a failure the session may still be set and must be ended.
std::int32_t engine_analyse(EngineSession*& session, const EngineStructure& structure,
                            std::int32_t* permutation, const OocSettings* ooc);

// Copies the nnz values (kept for the refinement of the solves) and computes
// the LU factorisation.
std::int32_t engine_factor(EngineSession& session, const double* values);

// Solves for `nrhs` right-hand sides of n values each into `solution` (which
// may be the same array as `rhs`), with iterative refinement.
std::int32_t engine_solve(EngineSession& session, const double* rhs, std::int32_t nrhs,
                          double* solution);

// Releases the engine's memory and the session (and sets it to null). The
// out-of-core files are removed unless the keep-file setting is 0. When the
// engine's release fails, returns -3 and the session stays.
std::int32_t engine_end(EngineSession*& session);
