// Backward error of the solver on the shared corpus of public test matrices
// (Matrix Market files under SHARED_DIR/corpus); skipped when it is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "solver_harness.h"
#include "test_systems.h"

namespace {

// Coordinate Matrix Market file (real, integer or pattern; general, symmetric
// or skew-symmetric) to compressed sparse rows, duplicates summed.
bool read_matrix_market(const std::string& path, CsrSystem& out) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("coordinate") == std::string::npos || lower.find("complex") != std::string::npos)
    return false;
  const bool pattern = lower.find("pattern") != std::string::npos;
  const bool symmetric = lower.find(" symmetric") != std::string::npos;
  const bool skew = lower.find("skew-symmetric") != std::string::npos;
  while (std::getline(in, line) && (line.empty() || line[0] == '%')) {
  }
  long rows = 0, cols = 0, entries = 0;
  std::istringstream(line) >> rows >> cols >> entries;
  if (rows != cols || rows < 1) return false;
  std::vector<std::vector<std::pair<std::int32_t, double>>> r(static_cast<std::size_t>(rows));
  for (long k = 0; k < entries && std::getline(in, line); ++k) {
    std::istringstream f(line);
    long i = 0, j = 0;
    double v = 1.0;
    f >> i >> j;
    if (!pattern) f >> v;
    r[i - 1].push_back({static_cast<std::int32_t>(j), v});
    if ((symmetric || skew) && i != j) r[j - 1].push_back({static_cast<std::int32_t>(i), skew ? -v : v});
  }
  out = CsrSystem();
  out.n = static_cast<std::int32_t>(rows);
  out.row_starts.push_back(1);
  for (auto& row : r) {
    std::sort(row.begin(), row.end());
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0 && row[k].first == row[k - 1].first) {
        out.values.back() += row[k].second;
        continue;
      }
      out.columns.push_back(row[k].first);
      out.values.push_back(row[k].second);
    }
    out.row_starts.push_back(out.nnz() + 1);
  }
  return true;
}

TEST(Corpus, EveryMatrixSolvedToMachinePrecision) {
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
    CsrSystem a;
    ASSERT_TRUE(read_matrix_market(dir + "/" + name, a)) << name;
    // b = A x_true with x_true of varied entries.
    std::vector<double> x_true(a.n), b(a.n, 0.0);
    for (std::int32_t i = 0; i < a.n; ++i) x_true[i] = std::cos(0.7 * i) + 1.5;
    for (std::int32_t i = 0; i < a.n; ++i)
      for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k)
        b[i] += a.values[k] * x_true[a.columns[k] - 1];
    const SequenceResult r = run_quiet_sequence(a, b);
    ASSERT_EQ(r.status, 0) << name << " at " << r.step;
    const double berr = backward_error(a, r.x.data(), b.data());
    std::printf("  %-24s n=%7d nnz=%8d backward error %.2e\n", name.c_str(), a.n, a.nnz(), berr);
    EXPECT_LE(berr, 1e-15) << name;
  }
}

}  // namespace
