// MUMPS (sequential build, double precision, C interface) behind the engine
// phases. How the solver's settings map onto it:
//
// | setting                      | engine control              | value                       |
// |------------------------------|-----------------------------|-----------------------------|
// | real non-symmetric matrix    | SYM                         | 0: unsymmetric LU           |
// | one process, host works      | PAR                         | 1                           |
// | assembled, centralised input | ICNTL(5), ICNTL(18)         | 0, 0                        |
// | one-based indices            | IRN, JCN                    | one-based as given          |
// | double precision             | dmumps_c                    | the double real variant     |
// | one factorisation held       | one engine instance/session | JOB -1 ... -2               |
// | engine messages off          | ICNTL(1..4)                 | -1, -1, -1, 0               |
// | fill-reducing ordering       | ICNTL(7), ICNTL(28)         | 2 (AMF), 1 (sequential)     |
// | matching                     | ICNTL(6)                    | 1: maximum transversal      |
// | scaling                      | ICNTL(8)                    | 0: the matrix comes scaled  |
// | pivoting                     | CNTL(1)                     | 0.1 threshold, delays on    |
// | no null-pivot test, no       | ICNTL(24), CNTL(4)          | 0, -1                       |
// | static pivoting              |                             |                             |
// | no refinement, no analysis   | ICNTL(10), ICNTL(11)        | 0, 0                        |
// | solve A x = b or A^T x = b   | ICNTL(9), ICNTL(20), (21)   | 1 or 0, 0 (dense), 0        |
// | no block low-rank factors    | ICNTL(35)                   | 0                           |
// | out-of-core variable mode    | ICNTL(22), OOC_TMPDIR/PREFIX| 0 or 1 after analysis       |
// | workspace                    | ICNTL(14)                   | 20 %, doubled on a shortage |
//
// Why these values:
// - Approximate minimum fill on the symmetrised pattern: on systems of this
//   size it orders faster than nested dissection and gives no more fill, and
//   it is deterministic, so every run of a system gives the same bits.
// - Pivot threshold 0.1, not the engine's 0.01: with minimum-degree orderings
//   0.01 lets the factors of a matrix without diagonal entries grow until the
//   solution is wrong with no failure reported.
// - The values arrive only at factor, after the analysis, and the engine's
//   weighted matchings need them at analysis; without them it falls back to
//   the maximum transversal, ICNTL(6) = 1, which it gets here explicitly.
// - No static pivoting (CNTL(4) < 0): it replaces delayed pivots by perturbed
//   ones and loses the accuracy of matrices that need pivoting; pivoting stays
//   threshold partial pivoting with delayed pivots.
// - No null-pivot test (ICNTL(24)): it compares pivots with the matrix norm,
//   so it would refuse well-posed systems whose rows or columns carry
//   different units. Whether a nearly singular matrix is refused is decided
//   above the engines, the same way for both.
//
// Engine conditions and the statuses they give:
//   structurally singular (-6 at analysis), numerically singular (-10: a
//   column with nothing left to pivot on)           -> -1 "Zero pivot detected"
//   allocation failures (-5, -7, -13) and memory beyond the engine's limit
//   (-19), workspace shortages that persist after doubling ICNTL(14) (-8, -9,
//   -11, -12, -14, -15, -17, -20)                   -> -2
//   integer overflow (-51, -52)                     -> -23
//   out-of-core estimate above the core limit       -> -24
//   out-of-core file failure (-90): no file created -> -25, otherwise -26
//   any other failure: at analysis -> -20, at factor or solve -> -3
//   a failed release (JOB = -2)                     -> -3
#include "dss/mumps_engine.h"

#include <cstring>
#include <dmumps_c.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dss/dss.h"
#include "dss/ooc_files.h"

#define ICNTL(i) icntl[(i) - 1]
#define CNTL(i) cntl[(i) - 1]
#define INFOG(i) infog[(i) - 1]
#define RINFOG(i) rinfog[(i) - 1]

namespace {

constexpr int kJobInit = -1;
constexpr int kJobEnd = -2;
constexpr int kJobAnalyse = 1;
constexpr int kJobFactor = 2;
constexpr int kJobSolve = 3;
constexpr int kUseCommWorld = -987654;
constexpr int kWorkspaceRetries = 4;

enum class Phase { analysis, factorisation, solve };

}  // namespace

struct MumpsSession {
  DMUMPS_STRUC_C id{};
  bool started = false;
  bool analysed = false;
  bool factored = false;
  std::int32_t n = 0;
  std::int64_t nnz = 0;
  std::unique_ptr<int[]> entry_rows;  // row of each entry: the engine takes coordinates
  ThreadSettings threads;
  double factor_flops = 0;
  bool out_of_core = false;
  OocSettings ooc;
  std::vector<OocFile> ooc_files;     // files the factorisations made
};

namespace {

void run(MumpsSession& s, int job) {
  s.id.job = job;
  dmumps_c(&s.id);
}

bool workspace_shortage(int info) {
  switch (info) {
    case -8: case -9: case -11: case -12: case -14: case -15: case -17: case -20:
      return true;
    default:
      return false;
  }
}

std::int32_t status_from_engine(int info, Phase phase) {
  switch (info) {
    case -6: case -10:
      return dss_status::zero_pivot;
    case -5: case -7: case -13: case -19:
      return dss_status::out_of_memory;
    case -51: case -52:
      return dss_status::integer_overflow;
    default:
      break;
  }
  if (workspace_shortage(info)) return dss_status::out_of_memory;
  return phase == Phase::analysis ? dss_status::reordering_problem : dss_status::unclassifiable;
}

void set_controls(DMUMPS_STRUC_C& id) {
  id.ICNTL(1) = -1;
  id.ICNTL(2) = -1;
  id.ICNTL(3) = -1;
  id.ICNTL(4) = 0;
  id.ICNTL(5) = 0;
  id.ICNTL(6) = 1;
  id.ICNTL(7) = 2;
  id.ICNTL(8) = 0;
  id.ICNTL(9) = 1;
  id.ICNTL(10) = 0;
  id.ICNTL(11) = 0;
  id.ICNTL(14) = 20;
  id.ICNTL(18) = 0;
  id.ICNTL(20) = 0;
  id.ICNTL(21) = 0;
  id.ICNTL(22) = 0;
  id.ICNTL(24) = 0;
  id.ICNTL(28) = 1;
  id.ICNTL(35) = 0;
  id.CNTL(1) = 0.1;
  id.CNTL(4) = -1.0;
}

std::int32_t decide_out_of_core(MumpsSession& s, const OocSettings& ooc) {
  s.ooc = ooc;
  const std::int64_t in_core_mb = s.id.INFOG(17);
  const std::int64_t out_of_core_mb = s.id.INFOG(27);
  if (in_core_mb < ooc.max_core_mb + ooc.max_swap_mb) return dss_status::success;
  if (out_of_core_mb > ooc.max_core_mb) return dss_status::ooc_memory;
  if (ooc.directory.size() >= sizeof s.id.ooc_tmpdir || ooc.prefix.size() >= sizeof s.id.ooc_prefix)
    return dss_status::ooc_open;
  std::strcpy(s.id.ooc_tmpdir, ooc.directory.c_str());
  std::strcpy(s.id.ooc_prefix, ooc.prefix.c_str());
  s.id.ICNTL(22) = 1;
  s.out_of_core = true;
  return dss_status::success;
}

}  // namespace

std::int32_t mumps_analyse(MumpsSession*& session, const EngineStructure& structure,
                           std::int32_t* permutation, const OocSettings* ooc,
                           const ThreadSettings& threads) {
  session = new (std::nothrow) MumpsSession();
  if (!session) return dss_status::out_of_memory;
  MumpsSession& s = *session;
  s.n = structure.n;
  s.nnz = structure.nnz;
  s.threads = threads;

  s.id.par = 1;
  s.id.sym = 0;
  s.id.comm_fortran = kUseCommWorld;
  run(s, kJobInit);
  if (s.id.INFOG(1) < 0) return status_from_engine(s.id.INFOG(1), Phase::analysis);
  s.started = true;
  set_controls(s.id);

  s.entry_rows.reset(new (std::nothrow) int[s.nnz > 0 ? s.nnz : 1]);
  if (!s.entry_rows) return dss_status::out_of_memory;
  for (std::int32_t i = 0; i < s.n; ++i)
    for (std::int32_t k = structure.row_starts[i] - 1; k < structure.row_starts[i + 1] - 1; ++k)
      s.entry_rows[k] = i + 1;

  s.id.n = s.n;
  s.id.nz = 0;
  s.id.nnz = s.nnz;
  s.id.irn = s.entry_rows.get();
  s.id.jcn = const_cast<int*>(structure.columns);  // read only by the engine
  s.id.a = nullptr;
  run(s, kJobAnalyse);
  if (s.id.INFOG(1) < 0) return status_from_engine(s.id.INFOG(1), Phase::analysis);
  s.analysed = true;
  s.factor_flops = s.id.RINFOG(1);

  if (permutation && s.id.sym_perm)
    std::memcpy(permutation, s.id.sym_perm, sizeof(std::int32_t) * static_cast<std::size_t>(s.n));
  if (ooc) return decide_out_of_core(s, *ooc);
  return dss_status::success;
}

std::int32_t mumps_factor(MumpsSession& s, const double* values) {
  if (!s.analysed) return dss_status::unclassifiable;
  s.factored = false;
  s.id.a = const_cast<double*>(values);  // read only by the engine

  use_blas_threads(threads_for_factorisation(s.threads, s.factor_flops));
  if (s.out_of_core) start_recording_ooc_files();
  run(s, kJobFactor);
  for (int retry = 0; retry < kWorkspaceRetries && workspace_shortage(s.id.INFOG(1)); ++retry) {
    s.id.ICNTL(14) *= 2;
    run(s, kJobFactor);
  }
  s.id.a = nullptr;
  std::size_t files_made = 0;
  if (s.out_of_core) {
    std::vector<OocFile> made = stop_recording_ooc_files();
    files_made = made.size();
    s.ooc_files.insert(s.ooc_files.end(), made.begin(), made.end());
  }
  const int info = s.id.INFOG(1);
  if (info == -90) return files_made == 0 ? dss_status::ooc_open : dss_status::ooc_read_write;
  if (info < 0) return status_from_engine(info, Phase::factorisation);
  s.factored = true;
  return dss_status::success;
}

std::int32_t mumps_solve(MumpsSession& s, double* rhs, std::int32_t nrhs, bool transposed) {
  if (!s.factored) return dss_status::unclassifiable;
  use_blas_threads(threads_for_solve(s.threads));
  s.id.ICNTL(9) = transposed ? 0 : 1;
  s.id.rhs = rhs;
  s.id.nrhs = nrhs;
  s.id.lrhs = s.n;
  run(s, kJobSolve);
  s.id.rhs = nullptr;
  const int info = s.id.INFOG(1);
  if (info == -90) return dss_status::ooc_read_write;
  if (info < 0) return status_from_engine(info, Phase::solve);
  return dss_status::success;
}

std::int32_t mumps_end(MumpsSession*& session) {
  if (!session) return dss_status::success;
  MumpsSession& s = *session;
  if (s.started) {
    // The engine removes its files when it ends; with keep-file 0 a second
    // name made beforehand keeps each file, which takes its own name back after.
    std::vector<HeldOocFile> held;
    if (s.out_of_core && s.ooc.keep_file == 0) held = hold_ooc_files(s.ooc_files);
    run(s, kJobEnd);
    if (s.id.INFOG(1) < 0) {
      drop_held_ooc_files(held);
      return dss_status::unclassifiable;
    }
    restore_ooc_files(held);
  }
  delete session;
  session = nullptr;
  return dss_status::success;
}
