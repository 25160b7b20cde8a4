#include "dss/equilibrated_lu.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "dss/dss.h"
#include "dss/equilibration.h"
#include "dss/finite_values.h"
#include "dss/matching_scaling.h"
#include "dss/norm_estimate.h"
#include "dss/residual.h"

namespace {

constexpr int kRefinementSteps = 2;
constexpr double kMachinePrecision = std::numeric_limits<double>::epsilon();
// The componentwise backward error promised for solutions; factors whose
// probe meets it solve with the matrix.
constexpr double kProbeBound = 1e-14;

template <class T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count > 0 ? count : 1]);
}

std::size_t entry_count(const EquilibratedLu& lu) {
  return static_cast<std::size_t>(lu.row_starts[lu.n] - 1);
}

// lu.values = 2^(er_i + ec_j) source_ij with the session's exponents, and
// the 1-norm of the result; then the engine factors it.
std::int32_t scale_and_factor(EquilibratedLu& lu, const double* source) {
  const std::size_t n = static_cast<std::size_t>(lu.n);
  auto column_sums = allocate<double>(n);
  if (!column_sums) return dss_status::out_of_memory;
  for (std::size_t j = 0; j < n; ++j) column_sums[j] = 0;
  for (std::int32_t i = 0; i < lu.n; ++i)
    for (std::int32_t k = lu.row_starts[i] - 1; k < lu.row_starts[i + 1] - 1; ++k) {
      const std::int32_t j = lu.columns[k] - 1;
      lu.values[k] = times_power_of_two(source[k], lu.row_exponent[i] + lu.column_exponent[j]);
      column_sums[j] += std::fabs(lu.values[k]);
    }
  lu.norm = 0;
  for (std::size_t j = 0; j < n; ++j)
    if (column_sums[j] > lu.norm) lu.norm = column_sums[j];
  return engine_factor(lu.engine, lu.values.get());
}

// Scales the factored matrix B = lu.values once more, by 2^(er_i + ec_j),
// composes the exponents with the present ones, and has the engine factor
// the result.
std::int32_t rescale_and_factor(EquilibratedLu& lu, Scaling scaling, int* er, int* ec) {
  const std::size_t n = static_cast<std::size_t>(lu.n);
  auto source = allocate<double>(entry_count(lu));
  if (!source) return dss_status::out_of_memory;
  std::memcpy(source.get(), lu.values.get(), entry_count(lu) * sizeof(double));
  lu.scaling = scaling;
  // er and ec take the present exponents, to be added back after.
  for (std::size_t i = 0; i < n; ++i) {
    std::swap(lu.row_exponent[i], er[i]);
    std::swap(lu.column_exponent[i], ec[i]);
  }
  const std::int32_t status = scale_and_factor(lu, source.get());
  for (std::size_t i = 0; i < n; ++i) {
    lu.row_exponent[i] += er[i];
    lu.column_exponent[i] += ec[i];
  }
  return status;
}

// The matching scaling of B (matching_scaling.h) on top of the present one.
std::int32_t rescale_by_matching_and_factor(EquilibratedLu& lu) {
  const std::size_t n = static_cast<std::size_t>(lu.n);
  auto er = allocate<int>(n);
  auto ec = allocate<int>(n);
  if (!er || !ec) return dss_status::out_of_memory;
  switch (matching_scaling(lu.n, lu.row_starts, lu.columns, lu.values.get(), er.get(), ec.get())) {
    case MatchingResult::no_memory: return dss_status::out_of_memory;
    case MatchingResult::no_matching: return dss_status::zero_pivot;
    case MatchingResult::scaled: break;
  }
  return rescale_and_factor(lu, Scaling::matching, er.get(), ec.get());
}

// bs = D_r b 2^shift; the shift is 0 unless D_r b would leave the range of
// normal numbers altogether, and then brings its largest entry just inside.
// (Bringing the largest entry to 1 every time would push the smallest of a
// right-hand side spanning the whole range below it.) Returns the shift.
int scale_rhs(const EquilibratedLu& lu, const double* b, double* bs) {
  int largest = 0;
  bool any = false;
  for (std::int32_t i = 0; i < lu.n; ++i)
    if (b[i] != 0) {
      const int e = binary_exponent(b[i]) + lu.row_exponent[i];
      if (!any || e > largest) largest = e;
      any = true;
    }
  const int shift = !any ? 0 : largest > 1023 ? 1023 - largest : largest < -1022 ? -1022 - largest : 0;
  for (std::int32_t i = 0; i < lu.n; ++i)
    bs[i] = times_power_of_two(b[i], lu.row_exponent[i] + shift);
  return shift;
}

// Whether a condition estimate made with the factors shows the matrix
// nonsingular: within the limit, from factors that solve with B. They do
// when one refinement step brings the probe w = B^-1 v (solve_and_refine())
// within the bound promised for solutions, or cuts its backward error a
// thousandfold. Factors that rounding made regular for a singular B refine
// it hardly at all (on singular grids under row and column scalings the
// step cut the error at most 17-fold; on the real test matrices it cut it
// 400-fold or more, or met the bound).
bool proves_nonsingular(double condition, const ProbeErrors& probe) {
  constexpr double kConvergence = 1e-3;
  return condition <= kSingularCondition &&
         (probe.refined <= kProbeBound || probe.refined <= kConvergence * probe.first);
}

// Work arrays of one solve call with k right-hand sides.
struct SolveWork {
  std::size_t n = 0, k = 0;
  std::unique_ptr<double[]> batch;  // (k + 2) n: the columns of one engine call
  std::unique_ptr<double[]> bs;     // k n: scaled right-hand sides
  std::unique_ptr<double[]> y;      // k n: solutions of B y = bs
  std::unique_ptr<double[]> r;      // k n: their residuals
  std::unique_ptr<double[]> trial;  // n
  std::unique_ptr<double[]> trial_r;
  std::unique_ptr<double[]> probe;    // n: the estimator's w = B^-1 v
  std::unique_ptr<double[]> probe_v;  // n: v
  std::unique_ptr<double[]> probe_r;  // n: v - B w
  std::unique_ptr<double[]> omega;  // k: componentwise backward errors
  std::unique_ptr<int[]> shift;     // k
  std::unique_ptr<bool[]> active;   // k: still refined
  std::unique_ptr<std::size_t[]> which;

  bool allocate_for(std::size_t rows, std::size_t count) {
    n = rows;
    k = count;
    batch = allocate<double>((k + 2) * n);
    probe = allocate<double>(n);
    probe_v = allocate<double>(n);
    probe_r = allocate<double>(n);
    bs = allocate<double>(k * n);
    y = allocate<double>(k * n);
    r = allocate<double>(k * n);
    trial = allocate<double>(n);
    trial_r = allocate<double>(n);
    omega = allocate<double>(k);
    shift = allocate<int>(k);
    active = allocate<bool>(k);
    which = allocate<std::size_t>(k);
    return batch && bs && y && r && trial && trial_r && probe && probe_v && probe_r && omega &&
           shift && active && which;
  }
};

// x = D_c y 2^-shift for right-hand side c (x: its n values).
void unscale_solution(const EquilibratedLu& lu, const SolveWork& w, std::size_t c, double* x) {
  for (std::size_t i = 0; i < w.n; ++i)
    x[i] = times_power_of_two(w.y[c * w.n + i], lu.column_exponent[i] - w.shift[c]);
}

// Solves B y = bs for every right-hand side and refines each y: at most
// kRefinementSteps steps, the first whenever the residual is not 0, the
// second while the componentwise backward error is still above machine
// precision; a step is kept when it does not raise that error.
//
// With `estimate`, also estimates the 1-norm condition number of B into
// `condition` (norm_estimate.h), and into `probe` how faithfully the
// factors stand for B: the componentwise backward error of w = B^-1 v (v the
// estimator's start vector), and after one refinement step unless it meets
// kProbeBound already. Factors of a singular B that rounding made regular
// give a condition estimate that means nothing, but cannot solve with B:
// their refinement of w does not converge. The estimator's vectors and w's
// refinement ride along with the right-hand sides and their first step, so
// the estimate costs one engine call of its own, the solve with B^T.
std::int32_t solve_and_refine(EquilibratedLu& lu, const double* rhs, SolveWork& w, bool estimate,
                              double& condition, ProbeErrors& probe) {
  const std::int32_t n = lu.n;
  const std::size_t size = w.n, k = w.k;
  for (std::size_t c = 0; c < k; ++c)
    w.shift[c] = scale_rhs(lu, rhs + c * size, w.bs.get() + c * size);
  std::memcpy(w.batch.get(), w.bs.get(), k * size * sizeof(double));
  double* start = w.batch.get() + k * size;
  if (estimate) norm_estimate_start(n, start);
  const std::size_t first = k + (estimate ? 1 : 0);
  if (std::int32_t status =
          engine_solve(lu.engine, w.batch.get(), static_cast<std::int32_t>(first), false))
    return status;
  std::memcpy(w.y.get(), w.batch.get(), k * size * sizeof(double));

  double inverse_norm = 0;
  std::int32_t unit = 0;
  if (estimate) {
    // w, its residual v - B w and its backward error.
    std::memcpy(w.probe.get(), start, size * sizeof(double));
    norm_estimate_start(n, w.probe_v.get());
    probe.first = residual(n, lu.row_starts, lu.columns, lu.values.get(), w.probe.get(),
                           w.probe_v.get(), w.probe_r.get());
    probe.refined = probe.first;
    inverse_norm = one_norm(n, start);
    to_signs(n, start);
    if (std::int32_t status = engine_solve(lu.engine, start, 1, true)) return status;
    unit = largest_entry(n, start);
    inverse_norm = std::fmax(inverse_norm, std::fabs(start[unit]));
    if (!all_finite(start, size)) inverse_norm = std::numeric_limits<double>::infinity();
  }

  for (std::size_t c = 0; c < k; ++c) {
    w.omega[c] = residual(n, lu.row_starts, lu.columns, lu.values.get(), w.y.get() + c * size,
                          w.bs.get() + c * size, w.r.get() + c * size);
    w.active[c] = w.omega[c] > 0;  // also false when y is not finite
  }
  for (int step = 1; step <= kRefinementSteps; ++step) {
    std::size_t count = 0;
    for (std::size_t c = 0; c < k; ++c)
      if (w.active[c]) {
        std::memcpy(w.batch.get() + count * size, w.r.get() + c * size, size * sizeof(double));
        w.which[count++] = c;
      }
    // The estimator's unit vector e_j and, unless w already meets the bound,
    // w's residual ride along with the first step.
    const bool with_estimate = estimate && step == 1;
    const bool refine_probe = with_estimate && !(probe.first <= kProbeBound);
    double* unit_vector = w.batch.get() + count * size;
    double* probe_correction = unit_vector + size;
    if (with_estimate) {
      for (std::size_t i = 0; i < size; ++i) unit_vector[i] = 0;
      unit_vector[unit] = 1;
    }
    if (refine_probe) std::memcpy(probe_correction, w.probe_r.get(), size * sizeof(double));
    const std::size_t columns = count + (with_estimate ? 1 : 0) + (refine_probe ? 1 : 0);
    if (columns == 0) break;
    if (std::int32_t status =
            engine_solve(lu.engine, w.batch.get(), static_cast<std::int32_t>(columns), false))
      return status;
    if (with_estimate) {
      const double unit_norm = one_norm(n, unit_vector);
      inverse_norm = std::isnan(unit_norm) ? unit_norm : std::fmax(inverse_norm, unit_norm);
    }
    if (refine_probe) {
      for (std::size_t i = 0; i < size; ++i) w.probe[i] += probe_correction[i];
      probe.refined = residual(n, lu.row_starts, lu.columns, lu.values.get(), w.probe.get(),
                               w.probe_v.get(), w.probe_r.get());
    }
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t c = w.which[q];
      const double* d = w.batch.get() + q * size;
      double* yc = w.y.get() + c * size;
      for (std::size_t i = 0; i < size; ++i) w.trial[i] = yc[i] + d[i];
      const double next = residual(n, lu.row_starts, lu.columns, lu.values.get(), w.trial.get(),
                                   w.bs.get() + c * size, w.trial_r.get());
      if (!(next <= w.omega[c])) {
        w.active[c] = false;
        continue;
      }
      std::memcpy(yc, w.trial.get(), size * sizeof(double));
      std::memcpy(w.r.get() + c * size, w.trial_r.get(), size * sizeof(double));
      w.omega[c] = next;
      // Below machine precision a further step only moves the last bits.
      w.active[c] = next > kMachinePrecision;
    }
  }
  if (estimate) condition = lu.norm * inverse_norm;
  return dss_status::success;
}

// Sign +1 or -1 of entry i of the sign vector t (t = 0: all +1), from a
// fixed hash so that every run gives the same estimate.
double sign_of(int t, std::size_t i) {
  if (t == 0) return 1;
  std::uint64_t h = (static_cast<std::uint64_t>(i) + 1) * 0x9e3779b97f4a7c15ULL ^
                    static_cast<std::uint64_t>(t) * 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 31;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 29;
  return h & 1 ? -1.0 : 1.0;
}

// g = |B| x.
void absolute_product(const EquilibratedLu& lu, const double* x, double* g) {
  for (std::int32_t i = 0; i < lu.n; ++i) {
    double sum = 0;
    for (std::int32_t k = lu.row_starts[i] - 1; k < lu.row_starts[i + 1] - 1; ++k)
      sum += std::fabs(lu.values[k]) * x[lu.columns[k] - 1];
    g[i] = sum;
  }
}

// An estimate of rho(|B^-1| |B|), B the factored matrix: the condition
// number B has under its best row and column scaling, which no row or
// column scaling of the caller's matrix changes. For any x > 0,
//   U(x) = max_i (|B^-1| |B| x)_i / x_i = ||X^-1 B^-1 diag(|B| x)||_inf
// bounds rho from above, with equality at the Perron vector of |B^-1| |B|.
// Two power steps from x = e come near it; |B^-1| g is taken as the largest
// magnitudes of B^-1 (s o g) over a few sign vectors s. U(x) is then
// estimated as the 1-norm of its transpose, diag(|B| x) B^-T X^-1. The
// weights x (n values) are left in `x`: the column scaling X with the row
// scaling diag(|B| x)^-1 is near the best scaling of B.
std::int32_t scaling_free_condition(EquilibratedLu& lu, double& condition, double* x) {
  constexpr int kSignVectors = 4;
  constexpr int kPowerSteps = 2;
  const std::int32_t n = lu.n;
  const std::size_t size = static_cast<std::size_t>(n);
  auto g = allocate<double>(size);
  auto batch = allocate<double>(kSignVectors * size);
  auto v = allocate<double>(size);
  auto signs = allocate<std::int32_t>(size);
  if (!g || !batch || !v || !signs) return dss_status::out_of_memory;
  const double infinite = std::numeric_limits<double>::infinity();

  for (std::size_t i = 0; i < size; ++i) x[i] = 1;
  for (int step = 0; step < kPowerSteps; ++step) {
    absolute_product(lu, x, g.get());
    for (int t = 0; t < kSignVectors; ++t)
      for (std::size_t i = 0; i < size; ++i) batch[t * size + i] = sign_of(t, i) * g[i];
    if (std::int32_t status = engine_solve(lu.engine, batch.get(), kSignVectors, false))
      return status;
    if (!all_finite(batch.get(), kSignVectors * size)) {
      condition = infinite;
      return dss_status::success;
    }
    double largest = 0;
    for (std::size_t i = 0; i < size; ++i) {
      double m = 0;
      for (int t = 0; t < kSignVectors; ++t) m = std::fmax(m, std::fabs(batch[t * size + i]));
      x[i] = m;
      largest = std::fmax(largest, m);
    }
    if (!(largest > 0)) {
      condition = infinite;
      return dss_status::success;
    }
    // A weight of 0 would make U(x) infinite; weights that matter lie far
    // above this floor.
    for (std::size_t i = 0; i < size; ++i) x[i] = std::fmax(x[i] / largest, 1e-300);
  }
  absolute_product(lu, x, g.get());

  NormEstimator e;
  e.n = n;
  e.v = v.get();
  e.x = batch.get();
  e.signs = signs.get();
  double* z = batch.get();
  while (const int kase = norm_estimate_step(e)) {
    if (kase == 1) {
      for (std::size_t i = 0; i < size; ++i) z[i] /= x[i];
      if (std::int32_t status = engine_solve(lu.engine, z, 1, true)) return status;
      for (std::size_t i = 0; i < size; ++i) z[i] *= g[i];
    } else {
      for (std::size_t i = 0; i < size; ++i) z[i] *= g[i];
      if (std::int32_t status = engine_solve(lu.engine, z, 1, false)) return status;
      for (std::size_t i = 0; i < size; ++i) z[i] /= x[i];
    }
    if (!all_finite(z, size)) {
      condition = infinite;
      return dss_status::success;
    }
  }
  condition = e.estimate;
  return dss_status::success;
}

// The scaling that scaling_free_condition()'s weights x suggest: columns by
// x, rows by the inverse of |B| x (powers of two), on top of the present one.
std::int32_t rescale_by_weights_and_factor(EquilibratedLu& lu, const double* x) {
  const std::size_t n = static_cast<std::size_t>(lu.n);
  auto er = allocate<int>(n);
  auto ec = allocate<int>(n);
  auto g = allocate<double>(n);
  if (!er || !ec || !g) return dss_status::out_of_memory;
  absolute_product(lu, x, g.get());
  for (std::size_t i = 0; i < n; ++i) {
    er[i] = g[i] > 0 ? -binary_exponent(g[i]) : 0;
    ec[i] = binary_exponent(x[i]);
  }
  return rescale_and_factor(lu, Scaling::balanced, er.get(), ec.get());
}

}  // namespace

std::int32_t lu_analyse(EquilibratedLu*& lu, const EngineStructure& structure,
                        std::int32_t* permutation, const OocSettings* ooc,
                        EngineRequest request) {
  lu = new (std::nothrow) EquilibratedLu();
  if (!lu) return dss_status::out_of_memory;
  lu->n = structure.n;
  lu->row_starts = structure.row_starts;
  lu->columns = structure.columns;
  return engine_analyse(lu->engine, structure, permutation, ooc, request);
}

std::int32_t lu_factor(EquilibratedLu& lu, const double* values) {
  lu.factored = false;
  lu.verdict = Verdict::unknown;
  if (lu.engine.kind == EngineKind::none) return dss_status::unclassifiable;
  const std::size_t n = static_cast<std::size_t>(lu.n);
  const std::size_t count = entry_count(lu);
  if (!lu.values) {
    lu.row_exponent = allocate<int>(n);
    lu.column_exponent = allocate<int>(n);
    lu.values = allocate<double>(count);
    if (!lu.row_exponent || !lu.column_exponent || !lu.values) {
      lu.values.reset();
      return dss_status::out_of_memory;
    }
  }
  switch (equilibrate(lu.n, lu.row_starts, lu.columns, values, lu.row_exponent.get(),
                      lu.column_exponent.get())) {
    case EquilibrationResult::no_memory: return dss_status::out_of_memory;
    case EquilibrationResult::not_finite: return dss_status::zero_pivot;
    case EquilibrationResult::scaled: break;
  }
  lu.scaling = Scaling::largest_entries;
  std::int32_t status = scale_and_factor(lu, values);
  // An engine that runs out of pivots or of workspace may have been misled
  // by the scaling: once more with the matching scaling.
  if (status == dss_status::zero_pivot || status == dss_status::out_of_memory)
    status = rescale_by_matching_and_factor(lu);
  if (status) return status;
  lu.factored = true;
  return dss_status::success;
}

std::int32_t lu_solve(EquilibratedLu& lu, const double* rhs, std::int32_t nrhs, double* solution) {
  if (!lu.factored) return dss_status::unclassifiable;
  const std::size_t size = static_cast<std::size_t>(lu.n);
  const std::size_t k = static_cast<std::size_t>(nrhs);
  if (!all_finite(rhs, size * k)) return dss_status::zero_pivot;
  SolveWork w;
  if (!w.allocate_for(size, k)) return dss_status::out_of_memory;

  const bool decide = lu.verdict == Verdict::unknown;
  double condition = 0;
  if (std::int32_t status = solve_and_refine(lu, rhs, w, decide, condition, lu.probe)) return status;
  // The best solution of each right-hand side over the passes below.
  std::unique_ptr<double[]> best;
  std::unique_ptr<double[]> best_omega;
  auto keep_best = [&]() {
    if (!best) {
      best = allocate<double>(k * size);
      best_omega = allocate<double>(k);
      if (!best || !best_omega) return false;
      for (std::size_t c = 0; c < k; ++c) best_omega[c] = std::numeric_limits<double>::infinity();
    }
    for (std::size_t c = 0; c < k; ++c) {
      if (!(w.omega[c] < best_omega[c])) continue;
      best_omega[c] = w.omega[c];
      unscale_solution(lu, w, c, best.get() + c * size);
    }
    return true;
  };
  // Another scaling, its factors and a pass with them.
  auto retry = [&](auto rescale) -> std::int32_t {
    if (!keep_best()) return dss_status::out_of_memory;
    lu.factored = false;
    if (std::int32_t status = rescale()) return status;
    lu.factored = true;
    return solve_and_refine(lu, rhs, w, true, condition, lu.probe);
  };
  if (decide) {
    // An estimate beyond the limit, or from factors that do not solve with
    // B, proves nothing: the matrix is singular, or its scaling misled the
    // engine or the estimator. Then the matching scaling; then the estimate
    // that no scaling changes, and the scaling it suggests.
    if (!proves_nonsingular(condition, lu.probe) && lu.scaling == Scaling::largest_entries) {
      if (std::int32_t status = retry([&] { return rescale_by_matching_and_factor(lu); }))
        return status;
    }
    if (!proves_nonsingular(condition, lu.probe)) {
      auto weights = allocate<double>(size);
      if (!weights) return dss_status::out_of_memory;
      if (std::int32_t status = scaling_free_condition(lu, condition, weights.get())) return status;
      if (condition <= kSingularCondition && !proves_nonsingular(condition, lu.probe)) {
        if (std::int32_t status =
                retry([&] { return rescale_by_weights_and_factor(lu, weights.get()); }))
          return status;
      }
    }
    lu.condition = condition;
    lu.verdict = proves_nonsingular(condition, lu.probe) ? Verdict::nonsingular
                                                         : Verdict::singular;
  }
  if (lu.verdict == Verdict::singular) return dss_status::zero_pivot;

  if (best && !keep_best()) return dss_status::out_of_memory;
  if (best)
    std::memcpy(solution, best.get(), k * size * sizeof(double));
  else
    for (std::size_t c = 0; c < k; ++c) unscale_solution(lu, w, c, solution + c * size);
  if (!all_finite(solution, size * k)) return dss_status::zero_pivot;
  return dss_status::success;
}

std::int32_t lu_end(EquilibratedLu*& lu) {
  if (!lu) return dss_status::success;
  if (std::int32_t status = engine_end(lu->engine)) return status;
  delete lu;
  lu = nullptr;
  return dss_status::success;
}
