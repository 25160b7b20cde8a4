// The solver interface through its six operations: solutions to machine
// precision, the structure checks, the call sequence, the option words, the
// singular and malformed systems, and the reports at the handle's levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dss/dss.h"
#include "dss/status_report.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

// Normwise backward error after the interface's full sequence: far tighter than the engines' own
// unrefined bound, so a pass needs the result the interface hands back and not just one engine
// solve.
constexpr double kMachinePrecisionBound = 1e-15;

// Pairs a system with the label that SCOPED_TRACE prints when one of its checks fails.
struct NamedSystem {
  const char* name;
  CsrSystem system;
};

// ---------------------------------------------------------------------------
// Solutions

TEST(Solve, ReachesMachinePrecisionIncludingSystemsThatNeedPivoting) {
  // A 1 x 1 system is the smallest size the size checks accept (rows and columns at least one,
  // nonzeros at least rows).
  CsrBuilder one(1);
  one.add(0, 0, -3.5);
  const NamedSystem systems[] = {
      {"1 x 1", one.build()},
      {"2-D convection-diffusion", convection_diffusion_2d(30)},
      {"3-D convection-diffusion", convection_diffusion_3d(9)},
      {"no diagonal entries", shifted_dominant(300)},
      {"saddle point", saddle_point(24)},
      {"random sparse", random_sparse(600, 5, 3)},
      {"random sparse, 2 per row", random_sparse(400, 2, 11)},
  };
  for (const NamedSystem& t : systems) {
    SCOPED_TRACE(t.name);
    const std::vector<double> b = test_rhs(t.system.n);
    // run_quiet_sequence drives create, define, reorder, factor, solve and delete at quiet levels;
    // status and step say where a failure stopped it.
    const SequenceResult r = run_quiet_sequence(t.system, b);
    ASSERT_EQ(r.status, 0) << r.step;
    EXPECT_LE(backward_error(t.system, r.x.data(), b.data()), kMachinePrecisionBound);
    // The ordering comes back as a permutation of 1..n.
    std::vector<std::int32_t> p = r.permutation;
    // Sorting the returned ordering and matching it against 1, 2, ..., n proves it is a
    // permutation with one-based indices, with no repeats and no gaps.
    std::sort(p.begin(), p.end());
    for (std::int32_t i = 0; i < t.system.n; ++i) ASSERT_EQ(p[i], i + 1);
  }
}

TEST(Solve, RepeatedAndUnorderedColumnIndicesAreSummed) {
  // Reference solution: the same grid with ordered rows and one entry per position.
  const CsrSystem summed = convection_diffusion_2d(6);
  // The same matrix with each row reversed and its diagonal split in two entries.
  CsrSystem split;
  split.n = summed.n;
  split.row_starts.push_back(1);
  for (std::int32_t i = 0; i < summed.n; ++i) {
    // The row starts are one-based, so row i's last entry sits at index row_starts[i + 1] - 2 and
    // its first at row_starts[i] - 1; walking down between them reverses the row.
    for (std::int32_t k = summed.row_starts[i + 1] - 2; k >= summed.row_starts[i] - 1; --k) {
      const bool diagonal = summed.columns[k] == i + 1;
      split.columns.push_back(summed.columns[k]);
      // The diagonal is stored as (value - 1.5) and then as 1.5 in the same column; summed, they
      // give the value back up to one rounding, which is why the check uses 1e-13 and not exact
      // bits.
      split.values.push_back(diagonal ? summed.values[k] - 1.5 : summed.values[k]);
      if (diagonal) {
        split.columns.push_back(i + 1);
        split.values.push_back(1.5);
      }
    }
    // Keeps the row starts one-based: the next row starts one past the entries stored so far.
    split.row_starts.push_back(split.nnz() + 1);
  }
  const std::vector<double> b = test_rhs(summed.n);
  const SequenceResult expected = run_quiet_sequence(summed, b);
  const SequenceResult got = run_quiet_sequence(split, b);
  ASSERT_EQ(expected.status, 0);
  ASSERT_EQ(got.status, 0) << got.step;
  for (std::int32_t i = 0; i < summed.n; ++i) EXPECT_NEAR(got.x[i], expected.x[i], 1e-13);
}

// The ordering must not depend on thread timing: the same system gives the
// same solution bits run after run.
TEST(Solve, RepeatedRunsGiveIdenticalBits) {
  const CsrSystem a = convection_diffusion_2d(100);
  const std::vector<double> b = test_rhs(a.n);
  // memcmp below compares raw bits, so even a last-bit difference from a change in the order of
  // floating-point operations fails the test.
  const SequenceResult first = run_quiet_sequence(a, b);
  ASSERT_EQ(first.status, 0);
  for (int run = 0; run < 4; ++run) {
    const SequenceResult again = run_quiet_sequence(a, b);
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.permutation, first.permutation) << "run " << run;
    EXPECT_EQ(std::memcmp(again.x.data(), first.x.data(), a.n * sizeof(double)), 0) << "run " << run;
  }
}

// One handle through repeated factorisations, several right-hand sides, a
// solve in place and a second structure.
TEST(Solve, HandleReusedForNewValuesNewStructureAndSeveralRightHandSides) {
  const CsrSystem a = random_sparse(200, 4, 5);
  // The interface takes sizes and option words through pointers to const, so each one lives in a
  // named constant.
  const std::int32_t n = a.n, nnz = a.nnz(), zero = 0, three = 3, one = 1;
  std::vector<double> values = a.values;
  std::vector<std::int32_t> perm(n);
  DssHandle h = nullptr;
  ASSERT_EQ(dss_create(h, kQuietLevels), 0);
  ASSERT_EQ(dss_define_structure(h, dss_option::non_symmetric_real, a.row_starts.data(), n, n,
                                 a.columns.data(), nnz), 0);
  ASSERT_EQ(dss_reorder(h, dss_option::return_order, perm.data()), 0);
  // The factor step takes values in the order of the columns given at define.
  ASSERT_EQ(dss_factor_real(h, zero, values.data()), 0);
  // The values are copied at factor: changing them afterwards changes nothing.
  std::fill(values.begin(), values.end(), std::numeric_limits<double>::quiet_NaN());

  // Three right-hand sides stored one after another, each n long; column r starts at index r * n
  // in both b and x.
  std::vector<double> b(3 * static_cast<std::size_t>(n)), x(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i));
  // All three columns are solved in one call with the count three.
  ASSERT_EQ(dss_solve_real(h, zero, b.data(), three, x.data()), 0);
  for (int r = 0; r < 3; ++r)
    EXPECT_LE(backward_error(a, &x[r * n], &b[r * n]), kMachinePrecisionBound) << "column " << r;

  // Twice the matrix: half the solution; the right-hand side array is overwritten in place.
  std::vector<double> doubled = a.values;
  for (double& v : doubled) v *= 2;
  // Refactoring on the same handle needs no new define or reorder: the factored state allows
  // factor again.
  ASSERT_EQ(dss_factor_real(h, zero, doubled.data()), 0);
  std::vector<double> in_place(b.begin(), b.begin() + n);
  // The same array is passed as right-hand side and solution, so the solve must read all of b
  // before it writes x.
  ASSERT_EQ(dss_solve_real(h, zero, in_place.data(), one, in_place.data()), 0);
  // Doubling A halves the solution: (2A) y = b gives y = x / 2, with room for rounding.
  for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(in_place[i], 0.5 * x[i], 1e-13);

  // A new structure after a solve.
  const CsrSystem c = convection_diffusion_2d(12);
  const std::int32_t cn = c.n, cnnz = c.nnz();
  std::vector<std::int32_t> cperm(cn);
  const std::vector<double> cb = test_rhs(cn);
  std::vector<double> cx(cn);
  // The solved state allows define again, so the handle takes a new size (144 rows) and a new
  // pattern.
  ASSERT_EQ(dss_define_structure(h, dss_option::non_symmetric_real, c.row_starts.data(), cn, cn,
                                 c.columns.data(), cnnz), 0);
  ASSERT_EQ(dss_reorder(h, dss_option::return_order, cperm.data()), 0);
  ASSERT_EQ(dss_factor_real(h, zero, c.values.data()), 0);
  ASSERT_EQ(dss_solve_real(h, zero, cb.data(), one, cx.data()), 0);
  EXPECT_LE(backward_error(c, cx.data(), cb.data()), kMachinePrecisionBound);
  EXPECT_EQ(dss_delete(h, zero), 0);
  // dss_delete sets the caller's handle to null.
  EXPECT_EQ(h, nullptr);
}

// ---------------------------------------------------------------------------
// Singular systems: never a solution that is not one.

CsrSystem from_dense(std::int32_t n, std::vector<double> dense) {
  // Builds CSR from a dense n x n array in row-major order (entry i * n + j); entries that compare
  // equal to zero are left out of the pattern.
  CsrBuilder b(n);
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j)
      if (dense[i * n + j] != 0 || std::isnan(dense[i * n + j])) b.add(i, j, dense[i * n + j]);
  return b.build();
}

TEST(Singular, GivesZeroPivot) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A 15 x 15 grid, 225 rows, so rows 99 and 100 exist.
  CsrSystem duplicate_row = convection_diffusion_2d(15);
  {
    // Row 100 becomes an exact copy of row 99 shifted onto the same columns.
    CsrBuilder b(duplicate_row.n);
    for (std::int32_t i = 0; i < duplicate_row.n; ++i) {
      // Row 100 takes row 99's entries and columns, which makes the two rows equal and the matrix
      // singular.
      const std::int32_t src = i == 100 ? 99 : i;
      for (std::int32_t k = duplicate_row.row_starts[src] - 1; k < duplicate_row.row_starts[src + 1] - 1; ++k)
        b.add(i, duplicate_row.columns[k] - 1, duplicate_row.values[k]);
    }
    duplicate_row = b.build();
  }
  const CsrSystem explicit_zero_row = [] {
    CsrBuilder b(3);
    // Row 1 is stored, but its only entry is an explicit 0.0, so the pattern alone cannot show the
    // zero row.
    b.add(0, 0, 1); b.add(0, 2, 2); b.add(1, 1, 0.0); b.add(2, 0, 4); b.add(2, 2, 5);
    return b.build();
  }();
  const CsrSystem empty_column = [] {
    CsrBuilder b(3);
    // No entry lands in column 1, while every row still has at least one entry.
    b.add(0, 0, 1); b.add(0, 2, 2); b.add(1, 0, 3); b.add(2, 0, 4); b.add(2, 2, 5);
    return b.build();
  }();
  // Each case is singular in exact arithmetic, or numerically singular at double precision (the 1
  // + 2^-52 case has determinant 2^-52, about 2.2e-16), or holds a value that is not finite.
  const NamedSystem systems[] = {
      {"rows proportional", from_dense(2, {1, 2, 2, 4})},
      {"all ones", from_dense(2, {1, 1, 1, 1})},
      {"third row the rounded sum of the others",
       from_dense(3, {0.1, 0.7, 0.3, 0.2, 0.11, 0.9, 0.1 + 0.2, 0.7 + 0.11, 0.3 + 0.9})},
      {"condition 1.8e16, beyond 1 / machine epsilon", from_dense(2, {1, 1, 1, 1 + 0x1p-52})},
      {"explicit zero row", explicit_zero_row},
      {"empty column", empty_column},
      {"two equal rows in a grid", duplicate_row},
      {"NaN value", from_dense(2, {1, nan, 2, 4})},
      {"infinite value", from_dense(2, {1, inf, 2, 4})},
  };
  for (const NamedSystem& t : systems) {
    SCOPED_TRACE(t.name);
    const SequenceResult r = run_quiet_sequence(t.system, test_rhs(t.system.n));
    // The step is printed so a failure shows whether factor or solve let the system through.
    EXPECT_EQ(r.status, dss_status::zero_pivot) << "at " << r.step;
  }
}

TEST(Singular, NonFiniteSolutionGivesZeroPivot) {
  const CsrSystem a = convection_diffusion_2d(5);
  std::vector<double> b = test_rhs(a.n);
  // The matrix factors well; only the infinite right-hand side entry makes the solution not
  // finite, so the zero pivot status must come from the solve step.
  b[7] = std::numeric_limits<double>::infinity();
  const SequenceResult r = run_quiet_sequence(a, b);
  EXPECT_EQ(r.status, dss_status::zero_pivot);
  EXPECT_EQ(r.step, "solve");
}

// ---------------------------------------------------------------------------
// Structures that do not hold together: a status, no access outside the
// arrays (the arrays have exactly their stated sizes; run under
// AddressSanitizer in the sanitizer build).

TEST(Malformed, StructureFailsReorderWithReorderingProblem) {
  struct Case {
    const char* name;
    // Three rows, four entries: a well-formed row_starts here would end at nnz + 1 = 5.
    std::vector<std::int32_t> row_starts;  // n = size - 1
    std::vector<std::int32_t> columns;
  };
  // Each case breaks one rule: the first start must be 1, starts must not decrease, the last must
  // equal nnz + 1, and each column must lie in 1..n; the INT_MIN and INT_MAX cases probe sign and
  // overflow handling in the index arithmetic.
  const Case cases[] = {
      {"first row start 0", {0, 2, 3, 5}, {1, 2, 2, 1}},
      {"first row start 2", {2, 2, 3, 5}, {1, 2, 2, 1}},
      {"row starts decrease", {1, 4, 3, 5}, {1, 2, 3, 3}},
      {"last row start beyond the entries", {1, 2, 3, 9}, {1, 2, 3, 3}},
      {"last row start short of the entries", {1, 2, 3, 4}, {1, 2, 3, 3}},
      {"huge last row start", {1, 2, 3, INT_MAX}, {1, 2, 3, 3}},
      {"column 0", {1, 2, 3, 5}, {1, 2, 0, 3}},
      {"column n + 1", {1, 2, 3, 5}, {1, 2, 3, 4}},
      {"negative column", {1, 2, 3, 5}, {1, -2, 3, 3}},
      {"smallest integer column", {1, 2, 3, 5}, {1, INT_MIN, 3, 3}},
      {"largest integer column", {1, 2, 3, 5}, {1, INT_MAX, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.row_starts.size()) - 1;
    const std::int32_t nnz = static_cast<std::int32_t>(c.columns.size());
    const std::int32_t zero = 0;
    std::vector<std::int32_t> perm(n);
    DssHandle h = nullptr;
    ASSERT_EQ(dss_create(h, kQuietLevels), 0);
    // Define checks only the sizes, so the broken arrays pass here and are caught at reorder.
    ASSERT_EQ(dss_define_structure(h, dss_option::non_symmetric_real, c.row_starts.data(), n, n,
                                   c.columns.data(), nnz), 0);
    EXPECT_EQ(dss_reorder(h, dss_option::return_order, perm.data()), dss_status::reordering_problem);
    // Later steps find no analysis: a status, no crash.
    const std::vector<double> values(nnz, 1.0);
    // A failed reorder still moves the handle on, so factor is in sequence (no call_sequence
    // status), but it finds no analysis to use.
    EXPECT_EQ(dss_factor_real(h, zero, values.data()), dss_status::unclassifiable);
    EXPECT_EQ(dss_delete(h, zero), 0);
  }
}

// ---------------------------------------------------------------------------
// Define structure: the size checks in their order, the product in 64 bits.

TEST(DefineStructure, SizeChecksInOrder) {
  struct Case {
    std::int32_t rows, cols, nnz, status;
  };
  // The order of the checks follows from the cases: columns below one first (even 0 x 0 and 3 x 0
  // report columns), then rows, then squareness, then nonzeros below rows (negative counts
  // included), then nonzeros above rows * cols.
  const Case cases[] = {
      {0, 0, 0, dss_status::columns_below_one},
      {-5, -5, -5, dss_status::columns_below_one},
      {3, 0, 9, dss_status::columns_below_one},
      {0, 3, 1, dss_status::rows_below_one},
      {3, 4, 12, dss_status::not_square},
      {3, 3, 2, dss_status::nonzeros_below_rows},
      {3, 3, -1, dss_status::nonzeros_below_rows},
      {2, 2, 5, dss_status::nonzeros_above_product},
      {46340, 46340, INT_MAX, dss_status::nonzeros_above_product},
      {2, 2, 4, 0},
      {2, 2, 2, 0},
      {65536, 65536, 65536, 0},
      {46341, 46341, INT_MAX, 0},
  };
  // Define reads only the sizes here, so two-entry dummies stand in for arrays of any stated size.
  const std::int32_t dummy[2] = {1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << ", " << c.nnz);
    DssHandle h = nullptr;
    const std::int32_t zero = 0;
    ASSERT_EQ(dss_create(h, kQuietLevels), 0);
    EXPECT_EQ(dss_define_structure(h, dss_option::non_symmetric_real, dummy, c.rows, c.cols, dummy,
                                   c.nnz), c.status);
    EXPECT_EQ(dss_delete(h, zero), 0);
  }
}

// ---------------------------------------------------------------------------
// The call sequence: which operation each state allows.

enum Op { kDefine, kReorder, kFactor, kSolve, kDelete };

// A nonsingular 2 x 2 system [[4, 1], [2, 3]] (determinant 10) in one-based CSR, with its own b, x
// and permutation storage, so each test case starts fresh.
struct Fixture2x2 {
  std::vector<std::int32_t> row_starts{1, 3, 5};
  std::vector<std::int32_t> columns{1, 2, 1, 2};
  std::vector<double> values{4, 1, 2, 3};
  std::vector<double> b{1, 2}, x{0, 0};
  std::vector<std::int32_t> perm{0, 0};

  // Runs one interface operation on the handle with the fixture's arrays and option words that
  // raise no option error.
  std::int32_t call(DssHandle& h, Op op) {
    const std::int32_t n = 2, nnz = 4, zero = 0, one = 1;
    switch (op) {
      case kDefine:
        return dss_define_structure(h, dss_option::non_symmetric_real, row_starts.data(), n, n,
                                    columns.data(), nnz);
      case kReorder: return dss_reorder(h, dss_option::return_order, perm.data());
      case kFactor: return dss_factor_real(h, zero, values.data());
      case kSolve: return dss_solve_real(h, zero, b.data(), one, x.data());
      case kDelete: return dss_delete(h, zero);
    }
    return 1;
  }
};

TEST(CallSequence, EachStateAllowsItsOperations) {
  // Operations that lead from "created" to each state, and what each state allows.
  const std::vector<Op> path = {kDefine, kReorder, kFactor, kSolve};
  const char* states[] = {"created", "structure defined", "reordered", "factored", "solved"};
  // Rows are states and columns are operations in Op order; the solved state allows define again
  // for a new structure, and the factored state allows another factor.
  const bool allowed[5][5] = {
      // define reorder factor solve delete
      {true, false, false, false, true},
      {false, true, false, false, true},
      {false, false, true, false, true},
      {false, false, true, true, true},
      {true, false, true, true, true},
  };
  for (int state = 0; state < 5; ++state)
    for (int op = 0; op < 5; ++op) {
      SCOPED_TRACE(testing::Message() << states[state] << ", operation " << op);
      Fixture2x2 f;
      DssHandle h = nullptr;
      ASSERT_EQ(dss_create(h, kQuietLevels), 0);
      for (int k = 0; k < state; ++k) ASSERT_EQ(f.call(h, path[k]), 0);
      const std::int32_t status = f.call(h, static_cast<Op>(op));
      EXPECT_EQ(status, allowed[state][op] ? 0 : dss_status::call_sequence);
      // A successful delete sets the handle to null, and the handle must not be deleted twice.
      if (h) {
        EXPECT_EQ(f.call(h, kDelete), 0);
      }
    }
}

TEST(CallSequence, NullHandleIsRefused) {
  Fixture2x2 f;
  for (Op op : {kDefine, kReorder, kFactor, kSolve, kDelete}) {
    DssHandle h = nullptr;
    // At the default levels this would end the process; a null handle has no levels of its own.
    EXPECT_EXIT(f.call(h, op), testing::ExitedWithCode(256 + dss_status::call_sequence), "");
  }
}

// A failure inside the engine still moves the handle on.
TEST(CallSequence, EngineFailureLeavesTheNewState) {
  Fixture2x2 f;
  // Rows [1, 2] and [2, 4] are proportional, so factor reports a zero pivot.
  f.values = {1, 2, 2, 4};
  DssHandle h = nullptr;
  ASSERT_EQ(dss_create(h, kQuietLevels), 0);
  ASSERT_EQ(f.call(h, kDefine), 0);
  ASSERT_EQ(f.call(h, kReorder), 0);
  EXPECT_EQ(f.call(h, kFactor), dss_status::zero_pivot);
  EXPECT_EQ(f.call(h, kSolve), dss_status::unclassifiable);  // factored state, no factors
  f.values = {4, 1, 2, 3};
  // With nonsingular values a new factor on the same handle succeeds, so the earlier failure left
  // nothing that blocks the sequence.
  EXPECT_EQ(f.call(h, kFactor), 0);
  EXPECT_EQ(f.call(h, kSolve), 0);
  EXPECT_EQ(f.call(h, kDelete), 0);
}

// ---------------------------------------------------------------------------
// Option words.

TEST(Options, InvalidWordsGiveTheirStatus) {
  struct Case {
    const char* name;
    Op op;  // kDefine .. kDelete; create is tested below
    std::int32_t options;
    std::int32_t status;
  };
  // The expected statuses show the order of checks: a bad structure word before unknown bits,
  // unknown bits before the levels, and reorder words judged by their tag before their other bits.
  const Case cases[] = {
      {"structure missing", kDefine, 0, dss_status::invalid_structure_option},
      {"other structure", kDefine, 0x20000040, dss_status::invalid_structure_option},
      {"structure bits without tag", kDefine, 0xc0, dss_status::invalid_structure_option},
      {"structure plus unknown bit", kDefine, 0x200000c0 | 0x800, dss_status::invalid_option},
      {"message level 7", kDefine, 0x200000c0 | 7, dss_status::invalid_message_level},
      {"termination level 7", kDefine, 0x200000c0 | (7 << 3), dss_status::invalid_termination_level},
      {"reorder with structure tag", kReorder, 0x20000000, dss_status::invalid_reorder_option},
      {"reorder with both tags", kReorder, 0x30000100, dss_status::invalid_reorder_option},
      {"reorder order bit without tag", kReorder, 0x100, dss_status::invalid_reorder_option},
      {"reorder unknown bit", kReorder, 0x10000000 | 0x400, dss_status::invalid_option},
      {"solve unknown bit", kSolve, 0x100, dss_status::invalid_option},
      {"delete unknown bit", kDelete, 0x400, dss_status::invalid_option},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture2x2 f;
    DssHandle h = nullptr;
    const std::int32_t zero = 0, one = 1, n = 2, nnz = 4;
    ASSERT_EQ(dss_create(h, kQuietLevels), 0);
    std::int32_t status = 0;
    const std::int32_t opt = c.options;  // the handle's quiet levels apply
    switch (c.op) {
      case kDefine:
        status = dss_define_structure(h, opt, f.row_starts.data(), n, n, f.columns.data(), nnz);
        break;
      case kReorder: status = dss_reorder(h, opt, f.perm.data()); break;
      case kSolve: status = dss_solve_real(h, opt, f.b.data(), one, f.x.data()); break;
      case kDelete: status = dss_delete(h, opt); break;
      default: break;
    }
    EXPECT_EQ(status, c.status);
    // Every case here returns without a delete having succeeded, so the handle is still set; the
    // check guards the cleanup anyway.
    if (h) {
      EXPECT_EQ(dss_delete(h, zero), 0);
    }
  }
}

TEST(Options, CreateChecksLevelsThenUnknownBits) {
  struct Case {
    std::int32_t options, status;
  };
  const Case cases[] = {
      {kQuietLevels | 0x800, dss_status::invalid_option},
      {kQuietLevels | 0x10000000, dss_status::invalid_option},
      {dss_termination_level_option(dss_severity::fatal) | 7, dss_status::invalid_message_level},
      {dss_message_level_option(dss_severity::fatal) | (7 << 3), dss_status::invalid_termination_level},
      {kQuietLevels | dss_option::ooc_variable, 0},
  };
  for (const Case& c : cases) {
    DssHandle h = nullptr;
    const std::int32_t zero = 0;
    // An invalid level leaves the defaults: the error ends the process then.
    if (c.status == dss_status::invalid_message_level || c.status == dss_status::invalid_termination_level) {
      EXPECT_EXIT(dss_create(h, c.options), testing::ExitedWithCode(256 + c.status), "");
      continue;
    }
    EXPECT_EQ(dss_create(h, c.options), c.status);
    if (h) {
      EXPECT_EQ(dss_delete(h, zero), 0);
    }
  }
}

// The invalid factor option has severity Fatal (see its line in the status table), so it ends the
// process even though the quiet levels stop only at Fatal.
TEST(Options, FactorWordIsFatalEvenAtTerminationLevelFatal) {
  Fixture2x2 f;
  DssHandle h = nullptr;
  ASSERT_EQ(dss_create(h, kQuietLevels), 0);
  ASSERT_EQ(f.call(h, kDefine), 0);
  ASSERT_EQ(f.call(h, kReorder), 0);
  const std::int32_t word = 0x100;
  // 256 + (-16) = 240 is the exit status a return code of -16 leaves.
  EXPECT_EXIT(dss_factor_real(h, word, f.values.data()),
              testing::ExitedWithCode(256 + dss_status::invalid_factor_option), "");
  const std::int32_t zero = 0;
  EXPECT_EQ(dss_delete(h, zero), 0);
}

// ---------------------------------------------------------------------------
// Reports at the handle's levels.

TEST(Levels, MessageLevelPrintsAndTerminationLevelReturns) {
  Fixture2x2 f;
  DssHandle h = nullptr;
  // Errors are printed; only Fatal ends the process, so an Error-level status is returned to the
  // caller.
  const std::int32_t print_only = dss_message_level_option(dss_severity::error) |
                                  dss_termination_level_option(dss_severity::fatal);
  ASSERT_EQ(dss_create(h, print_only), 0);
  std::int32_t status = 0;
  std::string out = capture_stdout([&] { status = f.call(h, kFactor); });
  EXPECT_EQ(status, dss_status::call_sequence);
  // The exact line, including the carriage return and newline, is compared.
  EXPECT_EQ(out, "SPM-DSS-DSS-Error, Invalid call sequence\r\n");

  // A word's levels stay with the handle for the calls after it.
  const std::int32_t silent = dss_message_level_option(dss_severity::fatal) | 0x200000c0;
  // One nonzero for two rows triggers nonzeros_below_rows without reading the arrays.
  const std::int32_t n = 2, nnz = 1;
  out = capture_stdout([&] {
    status = dss_define_structure(h, silent, f.row_starts.data(), n, n, f.columns.data(), nnz);
  });
  EXPECT_EQ(status, dss_status::nonzeros_below_rows);
  EXPECT_EQ(out, "");
  // The failed define left no structure, so solve is out of sequence; it prints nothing because
  // the silent level set by the word above still holds.
  out = capture_stdout([&] { status = f.call(h, kSolve); });
  EXPECT_EQ(status, dss_status::call_sequence);
  EXPECT_EQ(out, "");
  EXPECT_EQ(f.call(h, kDelete), 0);
}

TEST(Levels, DefaultLevelsPrintTheLineAndEndTheProcess) {
  Fixture2x2 f;
  DssHandle h = nullptr;
  const std::int32_t defaults = 0;
  ASSERT_EQ(dss_create(h, defaults), 0);
  // EXPECT_EXIT runs the failing call in a child process, so the parent's handle is still alive
  // and is deleted below.
  EXPECT_EXIT(f.call(h, kSolve), testing::ExitedWithCode(256 + dss_status::call_sequence), "");
  EXPECT_EQ(f.call(h, kDelete), 0);
}

TEST(StatusTable, EveryStatusHasItsLine) {
  struct Case {
    std::int32_t status;
    const char* line;
  };
  // Statuses -1 to -16 and -20 to -26 each have a line; only -16 has severity Fatal.
  const Case cases[] = {
      {-1, "SPM-DSS-DSS-Error, Zero pivot detected\r\n"},
      {-2, "SPM-DSS-DSS-Error, Out of memory\r\n"},
      {-3, "SPM-DSS-DSS-Error, An unclassifiable error occurred\r\n"},
      {-4, "SPM-DSS-DSS-Error, Number of rows less than one\r\n"},
      {-5, "SPM-DSS-DSS-Error, Number of columns less than one\r\n"},
      {-6, "SPM-DSS-DSS-Error, Number of non-zeros less than nRows\r\n"},
      {-7, "SPM-DSS-DSS-Error, Number of non-zeros greater than nRows*nCols\r\n"},
      {-8, "SPM-DSS-DSS-Error, Not a square matrix\r\n"},
      {-9, "SPM-DSS-DSS-Error, Invalid call sequence\r\n"},
      {-10, "SPM-DSS-DSS-Error, Invalid option\r\n"},
      {-11, "SPM-DSS-DSS-Error, Requested options conflict\r\n"},
      {-12, "SPM-DSS-DSS-Error, Invalid message level\r\n"},
      {-13, "SPM-DSS-DSS-Error, Invalid termination level\r\n"},
      {-14, "SPM-DSS-DSS-Error, Invalid structure option\r\n"},
      {-15, "SPM-DSS-DSS-Error, Invalid reorder option\r\n"},
      {-16, "SPM-DSS-DSS-Fatal, Invalid factor option\r\n"},
      {-20, "SPM-DSS-DSS-Error, reordering problem\r\n"},
      {-21, "SPM-DSS-DSS-Error, preordering failed (matrix types 11, 13 only)\r\n"},
      {-22, "SPM-DSS-DSS-Error, diagonal matrix problem\r\n"},
      {-23, "SPM-DSS-DSS-Error, 32-bit integer overflow problem\r\n"},
      {-24, "SPM-DSS-DSS-Error, Not enough memory for OOC mode\r\n"},
      {-25, "SPM-DSS-DSS-Error, problems with opening OOC temporary files\r\n"},
      {-26, "SPM-DSS-DSS-Error, read-write problems with the OOC data file\r\n"},
  };
  for (const Case& c : cases) {
    char line[128];
    // format_status_line writes the line into the buffer and returns its length, so the string is
    // built from that length and not from a terminator.
    const std::size_t n = format_status_line(c.status, line, sizeof line);
    EXPECT_EQ(std::string(line, n), c.line) << c.status;
  }
  // Codes between the tables (-17 to -19), beyond the last (-27) and positive codes have no text.
  for (std::int32_t gap : {-17, -18, -19, -27, 1}) EXPECT_EQ(dss_status_text(gap), nullptr) << gap;
}

}  // namespace
