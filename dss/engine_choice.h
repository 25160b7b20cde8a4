// Which engine factors a system, and the engine phases in front of the two
// adapters (mumps_engine.h, umfpack_engine.h). Each phase returns a solver
// status (dss.h).
#pragma once

#include <cstdint>

#include "dss/engine_structure.h"
#include "dss/ooc_settings.h"
#include "dss/solver_threads.h"

struct MumpsSession;
struct UmfpackSession;

enum class EngineKind { none, mumps, umfpack };

// How the engine is picked: from the pattern (the program's way), or one of
// the two named engines (tests use them to run a system through each).
enum class EngineRequest { by_pattern, mumps, umfpack };

// The engine that holds the system, and its session.
struct Engine {
  EngineKind kind = EngineKind::none;
  MumpsSession* mumps = nullptr;
  UmfpackSession* umfpack = nullptr;
};

// Picks the engine and runs its ordering and symbolic analysis (see
// mumps_analyse() for `permutation` and `ooc`). UMFPACK has no out-of-core
// mode: a system whose UMFPACK memory estimate reaches the out-of-core limits
// goes to MUMPS, also when UMFPACK was asked for. On a failure the engine
// may still hold a session and must be ended.
std::int32_t engine_analyse(Engine& engine, const EngineStructure& structure,
                            std::int32_t* permutation, const OocSettings* ooc,
                            EngineRequest request);

// Factors the nnz values (the structure's entry order).
std::int32_t engine_factor(Engine& engine, const double* values);

// Overwrites `nrhs` right-hand sides of n values each by the solutions of
// A x = b, or of A^T x = b when `transposed`.
std::int32_t engine_solve(Engine& engine, double* rhs, std::int32_t nrhs, bool transposed);

// Releases the session; -3 when the engine cannot release it (the session
// then stays).
std::int32_t engine_end(Engine& engine);
