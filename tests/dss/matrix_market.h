// Coordinate Matrix Market files (the shared corpus of public test
// matrices) read into compressed sparse rows.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_systems.h"

// Coordinate Matrix Market file (real, integer or pattern; general, symmetric
// or skew-symmetric) to compressed sparse rows, duplicates summed.
inline bool read_matrix_market(const std::string& path, CsrSystem& out) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::string lower = line;
  // The header is compared in lower case, so keywords written in any case are found.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("coordinate") == std::string::npos || lower.find("complex") != std::string::npos)
    return false;
  const bool pattern = lower.find("pattern") != std::string::npos;
  // The leading space keeps a "skew-symmetric" header from also matching here.
  const bool symmetric = lower.find(" symmetric") != std::string::npos;
  const bool skew = lower.find("skew-symmetric") != std::string::npos;
  // Skips blank and "%" lines, leaving the size line in `line`.
  while (std::getline(in, line) && (line.empty() || line[0] == '%')) {
  }
  long rows = 0, cols = 0, entries = 0;
  std::istringstream(line) >> rows >> cols >> entries;
  // Only square matrices with at least one row are read.
  if (rows != cols || rows < 1) return false;
  std::vector<std::vector<std::pair<std::int32_t, double>>> r(static_cast<std::size_t>(rows));
  for (long k = 0; k < entries && std::getline(in, line); ++k) {
    std::istringstream f(line);
    long i = 0, j = 0;
    // A pattern file has no value column, so each entry gets 1.0.
    double v = 1.0;
    f >> i >> j;
    if (!pattern) f >> v;
    r[i - 1].push_back({static_cast<std::int32_t>(j), v});
    // An off-diagonal entry is mirrored, negated for skew-symmetric.
    if ((symmetric || skew) && i != j) r[j - 1].push_back({static_cast<std::int32_t>(i), skew ? -v : v});
  }
  out = CsrSystem();
  out.n = static_cast<std::int32_t>(rows);
  out.row_starts.push_back(1);
  for (auto& row : r) {
    // Sorting by column puts duplicates next to each other; entries (3, 2.0) and (3, 1.5) become
    // one column-3 entry of 3.5.
    std::sort(row.begin(), row.end());
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0 && row[k].first == row[k - 1].first) {
        out.values.back() += row[k].second;
        continue;
      }
      out.columns.push_back(row[k].first);
      out.values.push_back(row[k].second);
    }
    // Row starts stay one-based, as CsrSystem expects.
    out.row_starts.push_back(out.nnz() + 1);
  }
  return true;
}
