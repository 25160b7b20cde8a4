// UMFPACK (SuiteSparse, double precision, int indices) behind the engine
// phases. It takes the matrix by columns, so analysis builds the column form
// of the pattern once, with a map from each row-form entry to its place;
// factor scatters the values through the map (that is the values' copy).
//
// Engine conditions and the statuses they give:
//   singular warning, reciprocal condition estimate below 1e-13 or not a
//   number, a value or solution entry that is not finite
//                                              -> -1 "Zero pivot detected"
//   out of memory                              -> -2
//   any other failure: at analysis -> -20, at factor or solve -> -3
#include "dss/umfpack_engine.h"

#include <cstring>
#include <memory>
#include <new>
#include <umfpack.h>

#include "dss/dss.h"
#include "dss/finite_values.h"

namespace {

// The same null-pivot level as the main engine's: a matrix singular to
// 1e-13 of its (scaled) size is reported, not solved.
constexpr double kSingularConditionLimit = 1e-13;
constexpr double kRefinementSteps = 2;

template <class T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count > 0 ? count : 1]);
}

}  // namespace

struct UmfpackSession {
  std::int32_t n = 0;
  std::int32_t nnz = 0;
  std::unique_ptr<int[]> column_starts;  // n + 1, zero-based
  std::unique_ptr<int[]> row_indices;    // nnz, zero-based, increasing in each column
  std::unique_ptr<int[]> place;          // row-form entry k -> column-form position
  std::unique_ptr<double[]> values;      // column form
  std::unique_ptr<double[]> scratch;     // right-hand side when solved in place
  double control[UMFPACK_CONTROL];
  void* symbolic = nullptr;
  void* numeric = nullptr;
  double flops_estimate = 0;  // of the factorisation, from the analysis
  ThreadSettings threads;
};

namespace {

std::int32_t status_from_umfpack(int status, bool analysis) {
  if (status == UMFPACK_WARNING_singular_matrix) return dss_status::zero_pivot;
  if (status == UMFPACK_ERROR_out_of_memory) return dss_status::out_of_memory;
  return analysis ? dss_status::reordering_problem : dss_status::unclassifiable;
}

}  // namespace

std::int32_t umfpack_analyse(UmfpackSession*& session, const EngineStructure& structure,
                             std::int32_t* permutation, double& peak_mb) {
  session = new (std::nothrow) UmfpackSession();
  if (!session) return dss_status::out_of_memory;
  UmfpackSession& s = *session;
  const std::int32_t n = structure.n;
  s.n = n;
  s.nnz = structure.nnz;
  const std::size_t count = static_cast<std::size_t>(s.nnz);
  s.column_starts = allocate<int>(static_cast<std::size_t>(n) + 1);
  s.row_indices = allocate<int>(count);
  s.place = allocate<int>(count);
  s.values = allocate<double>(count);
  if (!s.column_starts || !s.row_indices || !s.place || !s.values)
    return dss_status::out_of_memory;

  // Rows in order give each column its rows in increasing order.
  std::memset(s.column_starts.get(), 0, sizeof(int) * (static_cast<std::size_t>(n) + 1));
  for (std::size_t k = 0; k < count; ++k) ++s.column_starts[structure.columns[k]];
  for (std::int32_t j = 0; j < n; ++j) s.column_starts[j + 1] += s.column_starts[j];
  {
    auto next = allocate<int>(static_cast<std::size_t>(n));
    if (!next) return dss_status::out_of_memory;
    std::memcpy(next.get(), s.column_starts.get(), sizeof(int) * static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t k = structure.row_starts[i] - 1; k < structure.row_starts[i + 1] - 1; ++k) {
        const int p = next[structure.columns[k] - 1]++;
        s.row_indices[p] = i;
        s.place[k] = p;
      }
  }

  umfpack_di_defaults(s.control);
  s.control[UMFPACK_PRL] = 0;
  s.control[UMFPACK_IRSTEP] = kRefinementSteps;
  double info[UMFPACK_INFO];
  const int status = umfpack_di_symbolic(n, n, s.column_starts.get(), s.row_indices.get(), nullptr,
                                         &s.symbolic, s.control, info);
  if (status != UMFPACK_OK) return status_from_umfpack(status, true);
  s.flops_estimate = info[UMFPACK_FLOPS_ESTIMATE];
  peak_mb = info[UMFPACK_PEAK_MEMORY_ESTIMATE] * info[UMFPACK_SIZE_OF_UNIT] / (1024.0 * 1024.0) +
            static_cast<double>(count) * (2 * sizeof(int) + sizeof(double)) / (1024.0 * 1024.0);

  if (permutation) {
    auto order = allocate<int>(static_cast<std::size_t>(n));
    if (!order) return dss_status::out_of_memory;
    if (umfpack_di_get_symbolic(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                order.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, s.symbolic) != UMFPACK_OK)
      return dss_status::reordering_problem;
    for (std::int32_t k = 0; k < n; ++k) permutation[order[k]] = k + 1;
  }
  return dss_status::success;
}

std::int32_t umfpack_factor(UmfpackSession& s, const double* values,
                            const ThreadSettings& threads) {
  umfpack_di_free_numeric(&s.numeric);
  const std::size_t count = static_cast<std::size_t>(s.nnz);
  for (std::size_t k = 0; k < count; ++k) s.values[s.place[k]] = values[k];
  if (!all_finite(s.values.get(), count)) return dss_status::zero_pivot;

  double info[UMFPACK_INFO];
  s.threads = threads;
  use_blas_threads(threads_for_factorisation(threads, s.flops_estimate));
  const int status = umfpack_di_numeric(s.column_starts.get(), s.row_indices.get(), s.values.get(),
                                        s.symbolic, &s.numeric, s.control, info);
  if (status != UMFPACK_OK) {
    umfpack_di_free_numeric(&s.numeric);
    return status_from_umfpack(status, false);
  }
  const double rcond = info[UMFPACK_RCOND];
  if (!(rcond >= kSingularConditionLimit)) return dss_status::zero_pivot;
  return dss_status::success;
}

std::int32_t umfpack_solve(UmfpackSession& s, const double* rhs, std::int32_t nrhs,
                           double* solution) {
  if (!s.numeric) return dss_status::unclassifiable;
  const std::size_t n = static_cast<std::size_t>(s.n);
  use_blas_threads(threads_for_solve(s.threads));
  double info[UMFPACK_INFO];
  for (std::int32_t r = 0; r < nrhs; ++r) {
    double* x = solution + n * static_cast<std::size_t>(r);
    const double* b = rhs + n * static_cast<std::size_t>(r);
    if (x == b) {
      // The engine reads b while it writes x.
      if (!s.scratch) s.scratch = allocate<double>(n);
      if (!s.scratch) return dss_status::out_of_memory;
      std::memcpy(s.scratch.get(), b, n * sizeof(double));
      b = s.scratch.get();
    }
    const int status = umfpack_di_solve(UMFPACK_A, s.column_starts.get(), s.row_indices.get(),
                                        s.values.get(), x, b, s.numeric, s.control, info);
    if (status != UMFPACK_OK) return status_from_umfpack(status, false);
    if (!all_finite(x, n)) return dss_status::zero_pivot;
  }
  return dss_status::success;
}

void umfpack_end(UmfpackSession*& session) {
  if (!session) return;
  umfpack_di_free_numeric(&session->numeric);
  umfpack_di_free_symbolic(&session->symbolic);
  delete session;
  session = nullptr;
}
