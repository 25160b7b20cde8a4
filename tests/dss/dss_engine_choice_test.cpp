// The engine choice from the pattern, the engine adapters' own phases (the
// ordering, solves with the matrix and its transpose), the unsymmetric path's
// singular systems, and the fall-back to the main engine when the
// out-of-core limits are reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dss/dss.h"
#include "dss/engine_choice.h"
#include "dss/pattern_shape.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

// Normwise backward error of one engine solve, before any refinement.
constexpr double kUnrefinedBound = 1e-12;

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

// The adapters' own phases: the ordering comes back as a permutation, and the
// solves with the matrix and with its transpose are solutions (without
// refinement, which is done above the engines). Unordered rows and repeated
// entries are accepted: repeated entries are summed.
TEST(EngineAdapters, SolveWithTheMatrixAndItsTranspose) {
  CsrSystem repeated = random_sparse(300, 4, 17);
  {
    // Row 0's first entry split in two, stored at both ends of the row.
    CsrBuilder b(repeated.n);
    for (std::int32_t i = 0; i < repeated.n; ++i)
      for (std::int32_t k = repeated.row_starts[i] - 1; k < repeated.row_starts[i + 1] - 1; ++k) {
        const bool split = i == 0 && k == 0;
        b.add(i, repeated.columns[k] - 1, split ? 0.75 * repeated.values[k] : repeated.values[k]);
        if (split) b.add(i, repeated.columns[k] - 1, 0.25 * repeated.values[k]);
      }
    repeated = b.build();
  }
  const struct {
    const char* name;
    CsrSystem system;
  } cases[] = {
      {"random sparse", random_sparse(600, 5, 3)},
      {"random sparse, 8 per row", random_sparse(2000, 8, 5)},
      {"2-D grid, rows reversed", with_rows_reversed(convection_diffusion_2d(20))},
      {"a repeated entry", repeated},
  };
  for (EngineRequest request : {EngineRequest::mumps, EngineRequest::umfpack})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (request == EngineRequest::mumps ? " [MUMPS]" : " [UMFPACK]"));
      const CsrSystem& a = c.system;
      Engine engine;
      std::vector<std::int32_t> perm(a.n, 0);
      ASSERT_EQ(engine_analyse(engine, structure_of(a), perm.data(), nullptr, request), 0);
      EXPECT_EQ(engine.kind, request == EngineRequest::mumps ? EngineKind::mumps : EngineKind::umfpack);
      std::sort(perm.begin(), perm.end());
      for (std::int32_t i = 0; i < a.n; ++i) ASSERT_EQ(perm[i], i + 1);
      ASSERT_EQ(engine_factor(engine, a.values.data()), 0);
      const std::vector<double> b = test_rhs(a.n);
      std::vector<double> x = b;
      ASSERT_EQ(engine_solve(engine, x.data(), 1, false), 0);
      EXPECT_LE(backward_error(a, x.data(), b.data()), kUnrefinedBound);
      // A^T x = b: the transpose built row by row.
      CsrBuilder t(a.n);
      for (std::int32_t i = 0; i < a.n; ++i)
        for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k)
          t.add(a.columns[k] - 1, i, a.values[k]);
      const CsrSystem transposed = t.build();
      std::vector<double> xt = b;
      ASSERT_EQ(engine_solve(engine, xt.data(), 1, true), 0);
      EXPECT_LE(backward_error(transposed, xt.data(), b.data()), kUnrefinedBound);
      // Several right-hand sides in one call give the same bits as one by one
      // (on the larger factors UMFPACK solves them side by side).
      std::vector<double> c(b.rbegin(), b.rend());
      std::vector<double> xc = c;
      ASSERT_EQ(engine_solve(engine, xc.data(), 1, false), 0);
      const std::size_t n = static_cast<std::size_t>(a.n);
      std::vector<double> three(3 * n);
      std::copy(b.begin(), b.end(), three.begin());
      std::copy(c.begin(), c.end(), three.begin() + n);
      std::copy(b.begin(), b.end(), three.begin() + 2 * n);
      ASSERT_EQ(engine_solve(engine, three.data(), 3, false), 0);
      EXPECT_TRUE(std::equal(x.begin(), x.end(), three.begin()));
      EXPECT_TRUE(std::equal(xc.begin(), xc.end(), three.begin() + n));
      EXPECT_TRUE(std::equal(x.begin(), x.end(), three.begin() + 2 * n));
      EXPECT_EQ(engine_end(engine), 0);
      EXPECT_EQ(engine.mumps, nullptr);
      EXPECT_EQ(engine.umfpack, nullptr);
    }
}

// The unsymmetric path through the whole interface: singular systems and a
// value that is not finite end with -1 (at factor or at the first solve,
// where the verdict on a nearly singular matrix is decided).
TEST(UmfpackPath, SingularOrNotFiniteGivesZeroPivot) {
  const CsrSystem base = random_sparse(300, 4, 7);
  ASSERT_LT(shape_of(base).mirror_share, 0.1);
  CsrSystem infinite = base;
  infinite.values[10] = std::numeric_limits<double>::infinity();
  CsrSystem scaled_copy = with_row_copied(base, 9, 5);  // row 5 = 1e-3 * row 9, rounded
  for (std::int32_t k = scaled_copy.row_starts[5] - 1; k < scaled_copy.row_starts[6] - 1; ++k)
    scaled_copy.values[k] *= 1e-3;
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
    EXPECT_EQ(r.status, dss_status::zero_pivot) << "at " << r.step;
  }
}

// UMFPACK has no out-of-core mode: at the limits the system goes to the main
// engine, whose out-of-core decision then applies (here: even its files would
// need more than a 1 MB core, -24). Without the limits UMFPACK takes it.
TEST(UmfpackPath, OutOfCoreLimitsHandTheSystemToTheMainEngine) {
  const CsrSystem a = random_sparse(3000, 6, 2);
  OocSettings ooc;
  ooc.max_core_mb = 1;
  ooc.max_swap_mb = 0;
  std::vector<std::int32_t> perm(a.n);
  for (EngineRequest request : {EngineRequest::by_pattern, EngineRequest::umfpack}) {
    Engine engine;
    EXPECT_EQ(engine_analyse(engine, structure_of(a), perm.data(), &ooc, request),
              dss_status::ooc_memory);
    EXPECT_EQ(engine.kind, EngineKind::mumps);
    EXPECT_EQ(engine.umfpack, nullptr);
    EXPECT_EQ(engine_end(engine), 0);
  }
  ooc.max_core_mb = 2000;
  Engine engine;
  ASSERT_EQ(engine_analyse(engine, structure_of(a), perm.data(), &ooc, EngineRequest::by_pattern), 0);
  EXPECT_EQ(engine.kind, EngineKind::umfpack);
  EXPECT_EQ(engine_end(engine), 0);
}

}  // namespace
