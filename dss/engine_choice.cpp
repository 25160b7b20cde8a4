// The engine is picked at analysis from the pattern: when fewer than half of
// the off-diagonal entries have their mirror entry stored (and every row's
// column indices increase), UMFPACK takes it, unless its memory estimate
// reaches the out-of-core limits; every other system goes to MUMPS. MUMPS
// orders the symmetrised pattern, which for a pattern far from symmetric
// holds many entries the matrix does not have and so gives several times the
// fill of UMFPACK's column ordering; on nearly symmetric patterns MUMPS is the
// faster of the two. The choice decides speed only: both engines are judged
// and refined the same way above them.
#include "dss/engine_choice.h"

#include "dss/blas_buffer.h"
#include "dss/dss.h"
#include "dss/mumps_engine.h"
#include "dss/pattern_shape.h"
#include "dss/umfpack_engine.h"

namespace {

// Below this share of mirrored off-diagonal entries the pattern goes to
// UMFPACK.
constexpr double kUnsymmetricPatternShare = 0.5;

}  // namespace

std::int32_t engine_analyse(Engine& engine, const EngineStructure& structure,
                            std::int32_t* permutation, const OocSettings* ooc,
                            EngineRequest request) {
  const ThreadSettings threads = read_thread_settings();
  bool umfpack = request == EngineRequest::umfpack;
  if (request == EngineRequest::by_pattern) {
    PatternShape shape;
    if (!measure_pattern(structure.n, structure.row_starts, structure.columns, shape))
      return dss_status::out_of_memory;
    umfpack = shape.rows_ordered && shape.mirror_share < kUnsymmetricPatternShare;
  }
  if (umfpack) {
    engine.kind = EngineKind::umfpack;
    double peak_mb = 0;
    const std::int32_t status =
        umfpack_analyse(engine.umfpack, structure, permutation, peak_mb, threads);
    if (status) return status;
    if (!ooc || peak_mb < static_cast<double>(ooc->max_core_mb + ooc->max_swap_mb))
      return dss_status::success;
    umfpack_end(engine.umfpack);
  }
  engine.kind = EngineKind::mumps;
  return mumps_analyse(engine.mumps, structure, permutation, ooc, threads);
}

std::int32_t engine_factor(Engine& engine, const double* values) {
  if (!ensure_blas_buffer()) return dss_status::out_of_memory;
  switch (engine.kind) {
    case EngineKind::mumps: return mumps_factor(*engine.mumps, values);
    case EngineKind::umfpack: return umfpack_factor(*engine.umfpack, values);
    case EngineKind::none: break;
  }
  return dss_status::unclassifiable;
}

std::int32_t engine_solve(Engine& engine, double* rhs, std::int32_t nrhs, bool transposed) {
  switch (engine.kind) {
    case EngineKind::mumps: return mumps_solve(*engine.mumps, rhs, nrhs, transposed);
    case EngineKind::umfpack: return umfpack_solve(*engine.umfpack, rhs, nrhs, transposed);
    case EngineKind::none: break;
  }
  return dss_status::unclassifiable;
}

std::int32_t engine_end(Engine& engine) {
  umfpack_end(engine.umfpack);
  if (std::int32_t status = mumps_end(engine.mumps)) return status;
  engine.kind = EngineKind::none;
  return dss_status::success;
}
