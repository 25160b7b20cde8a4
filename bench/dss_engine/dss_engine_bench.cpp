// The solver interface against the raw engine on generated non-symmetric
// systems: whole sequence (create .. delete) and its phases, interleaved
// rounds, medians. The raw runs call the engine directly with the same
// settings and thread count, with the coordinate rows built before the clock
// starts and the caller's values used in place, so the difference is the
// interface's own work (structure check, row indices, the copy of the values,
// the finiteness checks, the settings, and above the engine the
// equilibration, the condition estimate and the refinement: the raw runs do
// one solve without refinement).
//
//   dss_engine_bench [--quick] [--only TEXT] [--rounds N] [--threads-sweep]
//     --quick          only the systems of about 1e5 entries
//     --only TEXT      only the systems whose name contains TEXT
//     --rounds N       rounds per system (default 5, 3 for the large ones)
//     --threads-sweep  instead: interface times with 1, 2, 4, 8 BLAS threads
#include <dmumps_c.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

#include "test_systems.h"  // the generated systems of the solver tests
#include "dss/dss.h"
#include "dss/ooc_settings.h"
#include "dss/solver_threads.h"
#include "dss/structure_check.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Processor time of the whole process (all threads): on a machine shared with
// other work it varies far less than the wall clock.
double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Phases {
  double reorder = 0, factor = 0, solve = 0, total = 0, cpu = 0;
};

struct Named {
  std::string name;
  CsrSystem system;
};

Phases run_interface(const CsrSystem& a, const std::vector<double>& b, std::vector<double>& x) {
  Phases p;
  const double cpu_start = cpu_seconds();
  const auto start = Clock::now();
  const std::int32_t n = a.n, nnz = a.nnz(), zero = 0, one = 1;
  const std::int32_t create = dss_option::ooc_variable, structure = dss_option::non_symmetric_real;
  const std::int32_t reorder = dss_option::return_order;
  std::vector<std::int32_t> perm(n);
  DssHandle h = nullptr;
  dss_create(h, create);
  dss_define_structure(h, structure, a.row_starts.data(), n, n, a.columns.data(), nnz);
  auto t = Clock::now();
  dss_reorder(h, reorder, perm.data());
  p.reorder = seconds_since(t);
  t = Clock::now();
  dss_factor_real(h, zero, a.values.data());
  p.factor = seconds_since(t);
  t = Clock::now();
  dss_solve_real(h, zero, b.data(), one, x.data());
  p.solve = seconds_since(t);
  dss_delete(h, zero);
  p.total = seconds_since(start);
  p.cpu = cpu_seconds() - cpu_start;
  return p;
}

// The engine called directly, with the values the interface gives it.
Phases run_raw(const CsrSystem& a, const std::vector<int>& rows, const std::vector<double>& b,
               std::vector<double>& x) {
  Phases p;
  const double cpu_start = cpu_seconds();
  const auto start = Clock::now();
  DMUMPS_STRUC_C id;
  std::memset(&id, 0, sizeof id);
  id.par = 1;
  id.sym = 0;
  id.comm_fortran = -987654;
  id.job = -1;
  dmumps_c(&id);
  int* icntl = id.icntl;
  icntl[0] = -1; icntl[1] = -1; icntl[2] = -1; icntl[3] = 0;
  icntl[5] = 1; icntl[6] = 2; icntl[7] = 0; icntl[8] = 1; icntl[9] = 0; icntl[10] = 0;
  icntl[13] = 20; icntl[21] = 0; icntl[23] = 0; icntl[27] = 1; icntl[34] = 0;
  id.cntl[0] = 0.1; id.cntl[1] = DBL_EPSILON; id.cntl[2] = 1e-13; id.cntl[3] = -1.0;
  id.n = a.n;
  id.nnz = a.nnz();
  id.irn = const_cast<int*>(rows.data());
  id.jcn = const_cast<int*>(a.columns.data());
  auto t = Clock::now();
  id.job = 1;
  dmumps_c(&id);
  p.reorder = seconds_since(t);
  use_blas_threads(threads_for_factorisation(read_thread_settings(), id.rinfog[0]));
  t = Clock::now();
  id.a = const_cast<double*>(a.values.data());
  id.job = 2;
  dmumps_c(&id);
  p.factor = seconds_since(t);
  use_blas_threads(threads_for_solve(read_thread_settings()));
  t = Clock::now();
  std::copy(b.begin(), b.end(), x.begin());
  id.rhs = x.data();
  id.nrhs = 1;
  id.lrhs = a.n;
  id.job = 3;
  dmumps_c(&id);
  p.solve = seconds_since(t);
  id.job = -2;
  dmumps_c(&id);
  p.total = seconds_since(start);
  p.cpu = cpu_seconds() - cpu_start;
  if (id.infog[0] < 0) std::printf("raw engine failed: %d\n", id.infog[0]);
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

Phases median(const std::vector<Phases>& runs) {
  std::vector<double> r, f, s, t, c;
  for (const Phases& p : runs) {
    r.push_back(p.reorder);
    f.push_back(p.factor);
    s.push_back(p.solve);
    t.push_back(p.total);
    c.push_back(p.cpu);
  }
  return {median(r), median(f), median(s), median(t), median(c)};
}

double fastest(const std::vector<Phases>& runs) {
  double best = runs.front().total;
  for (const Phases& p : runs) best = std::min(best, p.total);
  return best;
}

double percent(double interface, double raw) { return 100.0 * (interface - raw) / raw; }

// The interface's own passes over the arrays, timed alone (best of 5): the
// structure check, the row index of each entry, the copy of the values with
// the finiteness check, and reading the settings.
double own_work(const CsrSystem& a) {
  double best = 1e300;
  std::vector<int> rows(a.nnz());
  std::vector<double> copy(a.nnz());
  for (int r = 0; r < 5; ++r) {
    const auto t = Clock::now();
    bool ok = structure_holds(a.n, a.nnz(), a.row_starts.data(), a.columns.data());
    for (std::int32_t i = 0; i < a.n; ++i)
      for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) rows[k] = i + 1;
    std::memcpy(copy.data(), a.values.data(), copy.size() * sizeof(double));
    for (double v : copy) ok &= std::isfinite(v);
    const ThreadSettings threads = read_thread_settings();
    const OocSettings ooc = read_ooc_settings();
    best = std::min(best, seconds_since(t));
    if (!ok || threads.max_threads < 1 || ooc.prefix.empty()) std::printf("unexpected\n");
  }
  return best;
}

void compare(const Named& m, int rounds) {
  const CsrSystem& a = m.system;
  const std::vector<double> b = test_rhs(a.n);
  std::vector<double> x(a.n), y(a.n);
  std::vector<int> rows(a.nnz());
  for (std::int32_t i = 0; i < a.n; ++i)
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) rows[k] = i + 1;
  std::vector<Phases> api, raw;
  run_interface(a, b, x);  // warm-up: pages, libraries, thread pool
  for (int r = 0; r < rounds; ++r) {
    if (r % 2) {
      api.push_back(run_interface(a, b, x));
      raw.push_back(run_raw(a, rows, b, y));
    } else {
      raw.push_back(run_raw(a, rows, b, y));
      api.push_back(run_interface(a, b, x));
    }
  }
  const Phases pa = median(api), pr = median(raw);
  const double best_api = fastest(api), best_raw = fastest(raw), own = own_work(a);
  std::printf("%-22s n=%7d nnz=%8d | wall medians: raw %7.3f (ana %.3f fac %.3f sol %.3f), "
              "interface %7.3f (ana %.3f fac %.3f sol %.3f) | wall best: raw %7.3f interface "
              "%7.3f (%+5.1f%%) | cpu medians: raw %7.3f interface %7.3f (%+5.1f%%) | own passes "
              "%.4f (%.2f%%) | berr %.1e\n",
              m.name.c_str(), a.n, a.nnz(), pr.total, pr.reorder, pr.factor, pr.solve, pa.total,
              pa.reorder, pa.factor, pa.solve, best_raw, best_api, percent(best_api, best_raw),
              pr.cpu, pa.cpu, percent(pa.cpu, pr.cpu), own, 100.0 * own / best_raw,
              backward_error(a, x.data(), b.data()));
  std::fflush(stdout);
}

void thread_sweep(const Named& m) {
  const CsrSystem& a = m.system;
  const std::vector<double> b = test_rhs(a.n);
  std::vector<double> x(a.n);
  setenv("SPM_DYNAMIC", "false", 1);
  std::printf("%-22s n=%7d nnz=%8d |", m.name.c_str(), a.n, a.nnz());
  for (const char* t : {"1", "2", "4", "8"}) {
    setenv("SPM_NUM_THREADS", t, 1);
    run_interface(a, b, x);
    std::vector<Phases> runs;
    for (int r = 0; r < 3; ++r) runs.push_back(run_interface(a, b, x));
    const Phases p = median(runs);
    std::printf(" %s thr: fac %.3f sol %.3f |", t, p.factor, p.solve);
    std::fflush(stdout);
  }
  std::printf("\n");
  unsetenv("SPM_DYNAMIC");
  unsetenv("SPM_NUM_THREADS");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, sweep = false;
  int rounds = 0;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") quick = true;
    else if (arg == "--threads-sweep") sweep = true;
    else if (arg == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--quick] [--only TEXT] [--rounds N] [--threads-sweep]\n",
                   argv[0]);
      return 2;
    }
  }
  std::vector<Named> small = {
      {"2-D conv-diff 141^2", convection_diffusion_2d(141)},
      {"3-D conv-diff 24^3", convection_diffusion_3d(24)},
      {"saddle point 120^2", saddle_point(120)},
  };
  std::vector<Named> large;
  if (!quick)
    large = {
        {"2-D conv-diff 447^2", convection_diffusion_2d(447)},
        {"3-D conv-diff 52^3", convection_diffusion_3d(52)},
        {"saddle point 380^2", saddle_point(380)},
    };
  for (const Named& m : small)
    if (m.name.find(only) != std::string::npos) sweep ? thread_sweep(m) : compare(m, rounds ? rounds : 5);
  for (const Named& m : large)
    if (m.name.find(only) != std::string::npos) sweep ? thread_sweep(m) : compare(m, rounds ? rounds : 3);
  return 0;
}
