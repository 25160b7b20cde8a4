// UMFPACK (SuiteSparse, double precision, int indices) behind the engine
// phases. It takes the matrix by columns, so analysis builds the column form
// of the pattern once, with a map from each row-form entry to its place
// (repeated entries of a row share one place); factor scatters the values
// through the map (that is the values' copy). The engine's own scaling and
// refinement are off: the matrix comes equilibrated, and refinement is done
// above the engines.
//
// Engine conditions and the statuses they give:
//   singular warning (an exactly zero pivot)   -> -1 "Zero pivot detected"
//   out of memory                              -> -2
//   any other failure: at analysis -> -20, at factor or solve -> -3
#include "dss/umfpack_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <umfpack.h>

#include "dss/dss.h"

namespace {

template <class T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count > 0 ? count : 1]);
}

}  // namespace

// The work arrays of one solve (the engine solves one vector at a time).
struct SolveLane {
  std::unique_ptr<double[]> rhs_copy;   // n: the engine reads b while it writes x
  std::unique_ptr<int[]> int_work;      // n
  std::unique_ptr<double[]> real_work;  // n (no refinement inside the engine)
};

struct UmfpackSession {
  std::int32_t n = 0;
  std::size_t entries = 0;  // row form, as the caller stores them
  std::size_t stored = 0;   // column form, repeated entries merged
  std::unique_ptr<int[]> column_starts;  // n + 1, zero-based
  std::unique_ptr<int[]> row_indices;    // zero-based, increasing in each column
  std::unique_ptr<int[]> place;          // row-form entry k -> column-form position
  std::unique_ptr<double[]> values;      // column form
  std::unique_ptr<SolveLane[]> lanes;    // one per vector solved at a time
  int lane_count = 0;
  double control[UMFPACK_CONTROL];
  void* symbolic = nullptr;
  void* numeric = nullptr;
  double flops_estimate = 0;  // of the factorisation, from the analysis
  double factor_entries = 0;  // of L and U, from the factorisation
  ThreadSettings threads;
};

namespace {

std::int32_t status_from_umfpack(int status, bool analysis) {
  if (status == UMFPACK_WARNING_singular_matrix) return dss_status::zero_pivot;
  if (status == UMFPACK_ERROR_out_of_memory) return dss_status::out_of_memory;
  return analysis ? dss_status::reordering_problem : dss_status::unclassifiable;
}

// Factors with fewer entries are solved in less time than starting a thread
// takes (50 to 100 us): their vectors are solved one after another.
constexpr double kSideBySideEntries = 1e5;

// Work arrays for up to `count` vectors solved at a time; returns how many
// there are (fewer when memory runs out).
int add_lanes(UmfpackSession& s, int count) {
  if (count <= s.lane_count) return s.lane_count;
  auto lanes = std::unique_ptr<SolveLane[]>(new (std::nothrow) SolveLane[count]);
  if (!lanes) return s.lane_count;
  for (int l = 0; l < s.lane_count; ++l) lanes[l] = std::move(s.lanes[l]);
  const std::size_t n = static_cast<std::size_t>(s.n);
  int ready = s.lane_count;
  for (; ready < count; ++ready) {
    SolveLane& lane = lanes[ready];
    lane.rhs_copy = allocate<double>(n);
    lane.int_work = allocate<int>(n);
    lane.real_work = allocate<double>(n);
    if (!lane.rhs_copy || !lane.int_work || !lane.real_work) break;
  }
  s.lanes = std::move(lanes);
  s.lane_count = ready;
  return ready;
}

// x = A^-1 x, or A^-T x, for one vector of n values.
std::int32_t solve_vector(UmfpackSession& s, SolveLane& lane, double* x, bool transposed) {
  const std::size_t n = static_cast<std::size_t>(s.n);
  double info[UMFPACK_INFO];
  std::memcpy(lane.rhs_copy.get(), x, n * sizeof(double));
  const int status = umfpack_di_wsolve(transposed ? UMFPACK_At : UMFPACK_A, s.column_starts.get(),
                                       s.row_indices.get(), s.values.get(), x,
                                       lane.rhs_copy.get(), s.numeric, s.control, info,
                                       lane.int_work.get(), lane.real_work.get());
  return status == UMFPACK_OK ? dss_status::success : status_from_umfpack(status, false);
}

// The vectors one after another, with the first lane's arrays.
std::int32_t solve_vectors(UmfpackSession& s, double* rhs, std::int32_t nrhs, bool transposed) {
  for (std::int32_t r = 0; r < nrhs; ++r)
    if (std::int32_t status =
            solve_vector(s, s.lanes[0], rhs + static_cast<std::size_t>(s.n) * r, transposed))
      return status;
  return dss_status::success;
}

// Calls visit(row, column, entry, first) for every entry in row order, both
// zero-based but the entry's position; `first` is false for a column repeated
// within its row. `last_row` is n ints of scratch.
template <class Visit>
void visit_entries(const EngineStructure& structure, int* last_row, Visit visit) {
  for (std::int32_t j = 0; j < structure.n; ++j) last_row[j] = -1;
  for (std::int32_t i = 0; i < structure.n; ++i)
    for (std::int32_t k = structure.row_starts[i] - 1; k < structure.row_starts[i + 1] - 1; ++k) {
      const std::int32_t j = structure.columns[k] - 1;
      const bool first = last_row[j] != i;
      last_row[j] = i;
      visit(i, j, k, first);
    }
}

// The column form of the pattern: rows taken in order give each column its
// rows in increasing order; a row's repeated column gets the place of its
// first entry.
bool build_column_form(UmfpackSession& s, const EngineStructure& structure) {
  const std::int32_t n = structure.n;
  const std::size_t count = static_cast<std::size_t>(structure.nnz);
  auto last_row = allocate<int>(static_cast<std::size_t>(n));
  auto next = allocate<int>(static_cast<std::size_t>(n));
  s.column_starts = allocate<int>(static_cast<std::size_t>(n) + 1);
  s.place = allocate<int>(count);
  if (!last_row || !next || !s.column_starts || !s.place) return false;
  std::memset(s.column_starts.get(), 0, sizeof(int) * (static_cast<std::size_t>(n) + 1));
  visit_entries(structure, last_row.get(), [&](std::int32_t, std::int32_t j, std::int32_t, bool first) {
    if (first) ++s.column_starts[j + 1];
  });
  for (std::int32_t j = 0; j < n; ++j) s.column_starts[j + 1] += s.column_starts[j];
  s.entries = count;
  s.stored = static_cast<std::size_t>(s.column_starts[n]);
  s.row_indices = allocate<int>(s.stored);
  s.values = allocate<double>(s.stored);
  if (!s.row_indices || !s.values) return false;
  std::memcpy(next.get(), s.column_starts.get(), sizeof(int) * static_cast<std::size_t>(n));
  visit_entries(structure, last_row.get(), [&](std::int32_t i, std::int32_t j, std::int32_t k, bool first) {
    if (first) {
      s.row_indices[next[j]] = i;
      s.place[k] = next[j]++;
    } else {
      s.place[k] = next[j] - 1;
    }
  });
  return true;
}

}  // namespace

std::int32_t umfpack_analyse(UmfpackSession*& session, const EngineStructure& structure,
                             std::int32_t* permutation, double& peak_mb,
                             const ThreadSettings& threads) {
  session = new (std::nothrow) UmfpackSession();
  if (!session) return dss_status::out_of_memory;
  UmfpackSession& s = *session;
  const std::int32_t n = structure.n;
  s.n = n;
  s.threads = threads;
  if (!build_column_form(s, structure)) return dss_status::out_of_memory;
  if (add_lanes(s, 1) < 1) return dss_status::out_of_memory;

  umfpack_di_defaults(s.control);
  s.control[UMFPACK_PRL] = 0;
  s.control[UMFPACK_IRSTEP] = 0;
  s.control[UMFPACK_SCALE] = UMFPACK_SCALE_NONE;
  double info[UMFPACK_INFO];
  const int status = umfpack_di_symbolic(n, n, s.column_starts.get(), s.row_indices.get(), nullptr,
                                         &s.symbolic, s.control, info);
  if (status != UMFPACK_OK) return status_from_umfpack(status, true);
  s.flops_estimate = info[UMFPACK_FLOPS_ESTIMATE];
  peak_mb = info[UMFPACK_PEAK_MEMORY_ESTIMATE] * info[UMFPACK_SIZE_OF_UNIT] / (1024.0 * 1024.0) +
            static_cast<double>(s.entries) * (2 * sizeof(int) + sizeof(double)) / (1024.0 * 1024.0);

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

std::int32_t umfpack_factor(UmfpackSession& s, const double* values) {
  umfpack_di_free_numeric(&s.numeric);
  std::memset(s.values.get(), 0, sizeof(double) * s.stored);
  for (std::size_t k = 0; k < s.entries; ++k) s.values[s.place[k]] += values[k];

  double info[UMFPACK_INFO];
  use_blas_threads(threads_for_factorisation(s.threads, s.flops_estimate));
  const int status = umfpack_di_numeric(s.column_starts.get(), s.row_indices.get(), s.values.get(),
                                        s.symbolic, &s.numeric, s.control, info);
  if (status != UMFPACK_OK) {
    umfpack_di_free_numeric(&s.numeric);
    return status_from_umfpack(status, false);
  }
  int lnz = 0, unz = 0, rows = 0, columns = 0, diagonal = 0;
  const bool counted =
      umfpack_di_get_lunz(&lnz, &unz, &rows, &columns, &diagonal, s.numeric) == UMFPACK_OK;
  s.factor_entries = counted ? static_cast<double>(lnz) + unz : 0;
  return dss_status::success;
}

std::int32_t umfpack_solve(UmfpackSession& s, double* rhs, std::int32_t nrhs, bool transposed) {
  if (!s.numeric) return dss_status::unclassifiable;
  use_blas_threads(threads_for_solve(s.threads));
  // The engine takes one vector at a time and only reads its factors, so
  // the vectors of one call are solved side by side, up to the thread
  // count, each with work arrays of its own; each vector's bits are those
  // of a solve on its own.
  const int wanted = s.factor_entries < kSideBySideEntries
                         ? 1
                         : std::min<std::int32_t>(nrhs, s.threads.max_threads);
  const int lanes = wanted > 1 ? add_lanes(s, wanted) : 1;
  if (lanes <= 1) return solve_vectors(s, rhs, nrhs, transposed);
  auto statuses = allocate<std::int32_t>(static_cast<std::size_t>(nrhs));
  std::unique_ptr<std::thread[]> helpers(new (std::nothrow) std::thread[lanes - 1]);
  if (!statuses || !helpers) return solve_vectors(s, rhs, nrhs, transposed);
  std::atomic<std::int32_t> next{0};
  auto run_lane = [&](int lane) {
    for (std::int32_t r = next++; r < nrhs; r = next++)
      statuses[r] = solve_vector(s, s.lanes[lane], rhs + static_cast<std::size_t>(s.n) * r,
                                 transposed);
  };
  // A thread that cannot start (no room for its stack) leaves its share to
  // the others.
  int started = 0;
  try {
    for (; started < lanes - 1; ++started) helpers[started] = std::thread(run_lane, started + 1);
  } catch (const std::system_error&) {
  }
  run_lane(0);
  for (int t = 0; t < started; ++t) helpers[t].join();
  for (std::int32_t r = 0; r < nrhs; ++r)
    if (statuses[r] != dss_status::success) return statuses[r];
  return dss_status::success;
}

void umfpack_end(UmfpackSession*& session) {
  if (!session) return;
  umfpack_di_free_numeric(&session->numeric);
  umfpack_di_free_symbolic(&session->symbolic);
  delete session;
  session = nullptr;
}
