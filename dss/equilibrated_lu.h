// The numerical work of the solver interface above the engines: the engine
// factors the equilibrated matrix D_r A D_c (powers of two, equilibration.h);
// whether the system counts as singular is decided here, once and the same
// way for both engines; solutions are refined here against the equilibrated
// matrix with residuals in extended precision.
//
// The verdict "singular" (status -1, "Zero pivot detected") means one of:
//   - a value of the matrix or of a right-hand side, or a solution entry, is
//     not finite;
//   - the engine meets a column with nothing left to pivot on (structurally
//     singular, or an exactly zero pivot that pivoting cannot avoid);
//   - singular to working precision: no condition estimate within
//     1 / machine epsilon (about 4.5e15) comes from factors that solve with
//     the matrix. Tried in turn: the 1-norm estimate of D_r A D_c; the same
//     after a scaling from a maximum-product matching; the condition number
//     under the best row and column scaling, and once more after the scaling
//     that estimate suggests (lu_solve()).
// None of these depends on the order of the entries within a row, on
// explicit zeros stored or left out, on the engine, or on row and column
// scaling; the last estimate is itself one that no scaling changes.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "dss/engine_choice.h"

// 1 / machine epsilon: beyond this equilibrated condition estimate the
// system is singular to working precision.
constexpr double kSingularCondition = 1.0 / std::numeric_limits<double>::epsilon();

enum class Verdict { unknown, nonsingular, singular };

// How well the factors solve with D_r A D_c: the componentwise backward
// errors of the estimator's w = B^-1 v before and after one refinement step.
struct ProbeErrors {
  double first = 0;
  double refined = 0;
};

// How D_r and D_c were chosen: each row's then each column's largest entry
// to [1, 2) (equilibration.h); when that misleads the engine or the
// estimator, from a maximum-product matching (matching_scaling.h); when that
// does too, from the weights of the scaling-free estimate (balanced).
enum class Scaling { largest_entries, matching, balanced };

struct EquilibratedLu {
  Engine engine;
  std::int32_t n = 0;
  const std::int32_t* row_starts = nullptr;  // the caller's structure
  const std::int32_t* columns = nullptr;
  std::unique_ptr<int[]> row_exponent;     // D_r = diag(2^row_exponent)
  std::unique_ptr<int[]> column_exponent;  // D_c = diag(2^column_exponent)
  std::unique_ptr<double[]> values;        // D_r A D_c in the structure's entry order
  double norm = 0;                         // ||D_r A D_c||_1
  Scaling scaling = Scaling::largest_entries;
  bool factored = false;
  // Decided at the first solve after a factorisation: its estimate needs
  // solves, which share engine calls with the solution.
  Verdict verdict = Verdict::unknown;
  double condition = 0;    // the condition estimate behind the verdict
  ProbeErrors probe;       // of the factors behind the verdict
};

// Starts a session and picks and analyses the engine (engine_analyse()). On
// a failure the session may still be set and must be ended.
std::int32_t lu_analyse(EquilibratedLu*& lu, const EngineStructure& structure,
                        std::int32_t* permutation, const OocSettings* ooc,
                        EngineRequest request);

// Equilibrates the nnz values and has the engine factor them.
std::int32_t lu_factor(EquilibratedLu& lu, const double* values);

// Solves for `nrhs` right-hand sides of n values each into `solution` (which
// may be the same array as `rhs`), with at most 2 steps of iterative
// refinement; the first solve after a factorisation also decides the verdict.
std::int32_t lu_solve(EquilibratedLu& lu, const double* rhs, std::int32_t nrhs, double* solution);

// Releases the engine and the session (and sets it to null); -3 and the
// session stays when the engine cannot release its memory.
std::int32_t lu_end(EquilibratedLu*& lu);
