// The engine choice from the pattern, and the UMFPACK path behind the engine
// phases: solutions to machine precision, the ordering, singular systems, and
// the fall-back to the main engine when the out-of-core limits are reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dss/dss.h"
#include "dss/engine.h"
#include "dss/pattern_shape.h"
#include "dss/solver_threads.h"
#include "dss/umfpack_engine.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

constexpr double kMachinePrecisionBound = 1e-15;

EngineStructure structure_of(const CsrSystem& a) {
  return {a.n, a.nnz(), a.row_starts.data(), a.columns.data()};
}

PatternShape shape_of(const CsrSystem& a) {
  PatternShape shape;
  EXPECT_TRUE(measure_pattern(a.n, a.row_starts.data(), a.columns.data(), shape));
  return shape;
}

TEST(PatternShape, MirrorShareAndRowOrder) {
  CsrBuilder upper(3);  // every off-diagonal entry above the diagonal
  upper.add(0, 0, 1); upper.add(0, 1, 1); upper.add(0, 2, 1);
  upper.add(1, 1, 1); upper.add(1, 2, 1); upper.add(2, 2, 1);
  CsrBuilder diagonal(2);
  diagonal.add(0, 0, 1); diagonal.add(1, 1, 1);
  const struct {
    const char* name;
    CsrSystem system;
    double low, high;
  } cases[] = {
      {"2-D grid", convection_diffusion_2d(8), 1.0, 1.0},
      {"saddle point", saddle_point(8), 1.0, 1.0},
      {"cyclic shifts (2 of 3 mirrored)", shifted_dominant(50), 2.0 / 3, 2.0 / 3},
      {"upper triangle", upper.build(), 0.0, 0.0},
      {"diagonal only", diagonal.build(), 1.0, 1.0},
      {"random sparse", random_sparse(600, 5, 3), 0.0, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PatternShape shape = shape_of(c.system);
    EXPECT_TRUE(shape.rows_ordered);
    EXPECT_GE(shape.mirror_share, c.low - 1e-12);
    EXPECT_LE(shape.mirror_share, c.high + 1e-12);
  }
  // A row whose columns repeat or go down is not ordered.
  for (const std::vector<std::int32_t>& columns : {std::vector<std::int32_t>{1, 2, 2, 1},
                                                   std::vector<std::int32_t>{2, 1, 1, 2}}) {
    const std::vector<std::int32_t> row_starts{1, 3, 5};
    PatternShape shape;
    ASSERT_TRUE(measure_pattern(2, row_starts.data(), columns.data(), shape));
    EXPECT_FALSE(shape.rows_ordered);
  }
}

// The adapter's own phases on strongly unsymmetric systems.
TEST(UmfpackPath, SolvesUnsymmetricSystemsToMachinePrecision) {
  const struct {
    const char* name;
    CsrSystem system;
  } cases[] = {
      {"random sparse", random_sparse(600, 5, 3)},
      {"random sparse, 2 per row", random_sparse(400, 2, 11)},
      {"random sparse, 8 per row", random_sparse(2000, 8, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CsrSystem& a = c.system;
    ASSERT_LT(shape_of(a).mirror_share, 0.1);
    UmfpackSession* s = nullptr;
    std::vector<std::int32_t> perm(a.n, 0);
    double peak_mb = 0;
    ASSERT_EQ(umfpack_analyse(s, structure_of(a), perm.data(), peak_mb), 0);
    EXPECT_GT(peak_mb, 0);
    std::sort(perm.begin(), perm.end());
    for (std::int32_t i = 0; i < a.n; ++i) ASSERT_EQ(perm[i], i + 1);
    ASSERT_EQ(umfpack_factor(*s, a.values.data(), ThreadSettings{}), 0);
    const std::vector<double> b = test_rhs(a.n);
    std::vector<double> x(a.n), in_place = b;
    ASSERT_EQ(umfpack_solve(*s, b.data(), 1, x.data()), 0);
    EXPECT_LE(backward_error(a, x.data(), b.data()), kMachinePrecisionBound);
    // Solved in place, the answer is the same to the bit.
    ASSERT_EQ(umfpack_solve(*s, in_place.data(), 1, in_place.data()), 0);
    EXPECT_EQ(in_place, x);
    umfpack_end(s);
    EXPECT_EQ(s, nullptr);
  }
}

TEST(UmfpackPath, SingularOrNotFiniteGivesZeroPivot) {
  const CsrSystem base = random_sparse(300, 4, 7);
  CsrSystem infinite = base;
  infinite.values[10] = std::numeric_limits<double>::infinity();
  CsrSystem scaled_copy = base;  // row 5 = 1e-3 * row 9, rounded
  {
    CsrSystem c = with_row_copied(base, 9, 5);
    for (std::int32_t k = c.row_starts[5] - 1; k < c.row_starts[6] - 1; ++k) c.values[k] *= 1e-3;
    scaled_copy = c;
  }
  const struct {
    const char* name;
    CsrSystem system;
  } cases[] = {
      {"a row copied", with_row_copied(base, 3, 200)},
      {"a row a multiple of another", scaled_copy},
      {"a value not finite", infinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SequenceResult r = run_quiet_sequence(c.system, test_rhs(c.system.n));
    EXPECT_EQ(r.status, dss_status::zero_pivot);
    EXPECT_EQ(r.step, "factor");
  }
}

// UMFPACK has no out-of-core mode: at the limits the system goes to the main
// engine, whose out-of-core decision then applies (here: even its files would
// need more than a 1 MB core, -24). Without the limits UMFPACK solves it.
TEST(UmfpackPath, OutOfCoreLimitsHandTheSystemToTheMainEngine) {
  const CsrSystem a = random_sparse(3000, 6, 2);
  OocSettings ooc;
  ooc.max_core_mb = 1;
  ooc.max_swap_mb = 0;
  std::vector<std::int32_t> perm(a.n);
  EngineSession* s = nullptr;
  EXPECT_EQ(engine_analyse(s, structure_of(a), perm.data(), &ooc), dss_status::ooc_memory);
  EXPECT_EQ(engine_end(s), 0);

  ooc.max_core_mb = 2000;
  ASSERT_EQ(engine_analyse(s, structure_of(a), perm.data(), &ooc), 0);
  ASSERT_EQ(engine_factor(*s, a.values.data()), 0);
  const std::vector<double> b = test_rhs(a.n);
  std::vector<double> x(a.n);
  ASSERT_EQ(engine_solve(*s, b.data(), 1, x.data()), 0);
  EXPECT_LE(backward_error(a, x.data(), b.data()), kMachinePrecisionBound);
  EXPECT_EQ(engine_end(s), 0);
}

}  // namespace
