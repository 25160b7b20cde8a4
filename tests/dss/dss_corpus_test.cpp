// The solver on the shared corpus of public test matrices (Matrix Market
// files under SHARED_DIR/corpus; skipped when it is absent): every matrix,
// as stored, with its rows' entries in reverse order, and with its rows and
// columns scaled by 10^U(-8, 8), is solved to a componentwise backward error
// of 1e-14.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include "matrix_market.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

constexpr double kComponentwiseBound = 1e-14;

TEST(Corpus, EveryMatrixAndItsScaledVariantsSolvedToTheComponentwiseBound) {
  const std::string dir = std::string(SHARED_DIR) + "/corpus";
  DIR* d = opendir(dir.c_str());
  if (!d) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".mtx") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    CsrSystem plain;
    ASSERT_TRUE(read_matrix_market(dir + "/" + name, plain)) << name;
    const CsrSystem scaled_rc = scaled(plain, powers_of_ten(plain.n, 8, 1), powers_of_ten(plain.n, 8, 2));
    const struct {
      const char* variant;
      CsrSystem a;
    } variants[] = {
        {"as stored", plain},
        {"rows reversed", with_rows_reversed(plain)},
        {"rows and columns scaled", scaled_rc},
        {"scaled, rows reversed", with_rows_reversed(scaled_rc)},
    };
    for (const auto& v : variants) {
      SCOPED_TRACE(name + ", " + v.variant);
      // b = A x_true with x_true of varied entries.
      std::vector<double> x_true(static_cast<std::size_t>(v.a.n));
      for (std::int32_t i = 0; i < v.a.n; ++i) x_true[i] = std::cos(0.7 * i) + 1.5;
      const std::vector<double> b = product(v.a, x_true);
      const SequenceResult r = run_quiet_sequence(v.a, b);
      ASSERT_EQ(r.status, 0) << "at " << r.step;
      const double omega = componentwise_backward_error(v.a, r.x.data(), b.data());
      std::printf("  %-24s %-24s n=%7d componentwise backward error %.2e\n", name.c_str(),
                  v.variant, v.a.n, omega);
      EXPECT_LE(omega, kComponentwiseBound);
    }
  }
}

}  // namespace
