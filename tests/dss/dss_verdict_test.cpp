// Whether a system is solved or refused with "Zero pivot detected" is a
// property of the matrix: the same through either engine, for any order of
// the entries within a row, with explicit zeros stored or not, and under any
// row and column scaling. Each system of the table runs through both engine
// paths; a solved one must reach a componentwise backward error of 1e-14.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dss/dss.h"
#include "dss/equilibrated_lu.h"
#include "matrix_market.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

constexpr double kComponentwiseBound = 1e-14;

struct Outcome {
  std::int32_t status = 0;
  std::string step;
  std::vector<double> x;
  Verdict verdict = Verdict::unknown;
  double condition = 0;
  double probe_error = 0;
};

// analyse .. solve through the layer above the engines with the engine
// given, then release.
Outcome run_with_engine(const CsrSystem& a, const std::vector<double>& b, EngineRequest engine) {
  Outcome out;
  out.x.assign(b.size(), 0.0);
  std::vector<std::int32_t> permutation(static_cast<std::size_t>(a.n));
  const EngineStructure structure{a.n, a.nnz(), a.row_starts.data(), a.columns.data()};
  EquilibratedLu* lu = nullptr;
  auto step = [&](const char* name, std::int32_t status) {
    if (status != 0 && out.status == 0) {
      out.status = status;
      out.step = name;
    }
    return status == 0;
  };
  if (step("analyse", lu_analyse(lu, structure, permutation.data(), nullptr, engine)) &&
      step("factor", lu_factor(*lu, a.values.data())))
    step("solve", lu_solve(*lu, b.data(), 1, out.x.data()));
  if (lu) {
    out.verdict = lu->verdict;
    out.condition = lu->condition;
    out.probe_error = lu->probe.refined;
  }
  EXPECT_EQ(lu_end(lu), 0);
  return out;
}

CsrSystem from_rows(std::int32_t n, const std::vector<std::vector<std::pair<std::int32_t, double>>>& rows) {
  CsrSystem s;
  s.n = n;
  s.row_starts.push_back(1);
  for (const auto& row : rows) {
    for (const auto& [column, value] : row) {
      s.columns.push_back(column);
      s.values.push_back(value);
    }
    s.row_starts.push_back(s.nnz() + 1);
  }
  return s;
}

// A nonsingular system whose columns carry very different units:
// x = (1e-7, 1e7).
CsrSystem units_2x2(bool ordered) {
  if (ordered) return from_rows(2, {{{1, 4.0e7}}, {{1, 1.0e7}, {2, 4.0e-7}}});
  return from_rows(2, {{{1, 4.0e7}}, {{2, 4.0e-7}, {1, 1.0e7}}});
}

// `a` with an explicit zero stored in every row that has room for one.
CsrSystem with_explicit_zeros(const CsrSystem& a) {
  CsrBuilder b(a.n);
  for (std::int32_t i = 0; i < a.n; ++i) {
    std::vector<bool> taken(static_cast<std::size_t>(a.n), false);
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) {
      b.add(i, a.columns[k] - 1, a.values[k]);
      taken[a.columns[k] - 1] = true;
    }
    for (std::int32_t j = 0; j < a.n; ++j)
      if (!taken[(i + j) % a.n]) {
        b.add(i, (i + j) % a.n, 0.0);
        break;
      }
  }
  return b.build();
}

struct Row {
  std::string name;
  CsrSystem a;
  std::vector<double> b;
  std::int32_t status;
};

std::vector<Row> table() {
  std::vector<Row> rows;
  auto add = [&](std::string name, CsrSystem a, std::int32_t status) {
    std::vector<double> x(static_cast<std::size_t>(a.n));
    for (std::int32_t i = 0; i < a.n; ++i) x[i] = std::cos(0.7 * i) + 1.5;
    std::vector<double> b = product(a, x);
    rows.push_back({std::move(name), std::move(a), std::move(b), status});
  };
  const std::int32_t solved = 0, singular = dss_status::zero_pivot;

  for (bool ordered : {true, false}) {
    Row r{ordered ? "units 2x2, ordered rows" : "units 2x2, unordered rows", units_2x2(ordered),
          {4, 5}, solved};
    rows.push_back(r);
  }
  rows.push_back({"units 2x2, explicit zero stored",
                  from_rows(2, {{{1, 4.0e7}, {2, 0.0}}, {{1, 1.0e7}, {2, 4.0e-7}}}), {4, 5}, solved});

  const CsrSystem pivoting = random_sparse(300, 5, 3);
  add("random sparse, columns scaled by 10^U(-4,4)",
      scaled(pivoting, ones(pivoting.n), powers_of_ten(pivoting.n, 4, 11)), solved);
  const CsrSystem diagonal_free = shifted_dominant(200);
  add("no diagonal, rows and columns scaled by 10^U(-8,8)",
      scaled(diagonal_free, powers_of_ten(200, 8, 12), powers_of_ten(200, 8, 13)), solved);
  const CsrSystem saddle = saddle_point(12);
  add("saddle point, rows and columns scaled by 10^k, |k| <= 50, rows reversed",
      with_rows_reversed(scaled(saddle, powers_of_ten(saddle.n, 50, 14, true),
                                powers_of_ten(saddle.n, 50, 15, true))),
      solved);
  add("condition 4e13", from_rows(2, {{{1, 1.0}, {2, 1.0}}, {{1, 1.0}, {2, 1.0 + 1e-13}}}), solved);

  const std::string corpus = std::string(SHARED_DIR) + "/corpus/west0479.mtx";
  CsrSystem west;
  if (read_matrix_market(corpus, west)) {
    add("west0479, columns scaled by 10^U(-4,4)",
        scaled(west, ones(west.n), powers_of_ten(west.n, 4, 21)), solved);
    add("west0479, rows and columns scaled by 10^U(-8,8), rows reversed",
        with_rows_reversed(scaled(west, powers_of_ten(west.n, 8, 22), powers_of_ten(west.n, 8, 23))),
        solved);
  }

  const CsrSystem grid = zero_sum_grid();
  add("20 x 20 grid whose rows sum to zero", grid, singular);
  // Scaled by powers of two, so that it stays the same matrix: rounding the
  // entries after a scaling by powers of ten moves its rows' sums by about
  // machine precision, and the condition number of the result to about the
  // limit itself.
  add("the same grid, rows and columns scaled by 2^k, |k| <= 100",
      scaled(grid, powers_of_two(grid.n, 100, 31), powers_of_two(grid.n, 100, 32)), singular);
  add("a grid row stored twice", with_row_copied(convection_diffusion_2d(15), 99, 100), singular);
  add("condition 1.8e16 (1 + 2^-52)",
      from_rows(2, {{{1, 1.0}, {2, 1.0}}, {{1, 1.0}, {2, 1.0 + 0x1p-52}}}), singular);
  // Rows 1 and 2 hold entries only in column 1: no perfect matching.
  const CsrSystem hall = from_rows(3, {{{1, 2.0}}, {{1, 3.0}}, {{1, 1.0}, {2, 4.0}, {3, 5.0}}});
  add("structurally singular pattern", hall, singular);
  add("the same values with explicit zeros making the pattern nonsingular",
      with_explicit_zeros(hall), singular);
  return rows;
}

TEST(Verdict, SameOutcomeOnBothEnginesAndSolvedToTheComponentwiseBound) {
  for (const Row& row : table()) {
    for (EngineRequest engine : {EngineRequest::mumps, EngineRequest::umfpack}) {
      SCOPED_TRACE(row.name + (engine == EngineRequest::mumps ? " [MUMPS]" : " [UMFPACK]"));
      const Outcome out = run_with_engine(row.a, row.b, engine);
      EXPECT_EQ(out.status, row.status) << "at " << out.step << ", condition " << out.condition;
      if (out.status == 0 && row.status == 0) {
        EXPECT_LE(componentwise_backward_error(row.a, out.x.data(), row.b.data()),
                  kComponentwiseBound);
      }
    }
  }
}

TEST(Verdict, UnitsTwoByTwoSolvedToTheLastBit) {
  for (bool ordered : {true, false})
    for (EngineRequest engine : {EngineRequest::mumps, EngineRequest::umfpack}) {
      const Outcome out = run_with_engine(units_2x2(ordered), {4, 5}, engine);
      ASSERT_EQ(out.status, 0);
      EXPECT_NEAR(out.x[0], 1e-7, 1e-7 * 2.3e-16);
      EXPECT_NEAR(out.x[1], 1e7, 1e7 * 2.3e-16);
    }
}

}  // namespace
