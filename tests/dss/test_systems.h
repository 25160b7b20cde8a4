// Small sparse systems for the solver tests, built in compressed sparse row
// form (one-based), and the normwise backward error of a computed solution.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

struct CsrSystem {
  std::int32_t n = 0;
  std::vector<std::int32_t> row_starts;  // n + 1
  std::vector<std::int32_t> columns;     // nnz
  std::vector<double> values;            // nnz
  std::int32_t nnz() const { return static_cast<std::int32_t>(columns.size()); }
};

// Collects entries row by row; rows are sorted by column when built.
class CsrBuilder {
 public:
  explicit CsrBuilder(std::int32_t n) : rows_(static_cast<std::size_t>(n)) {}
  void add(std::int32_t row, std::int32_t col, double v) { rows_[row].push_back({col, v}); }
  CsrSystem build() {
    CsrSystem s;
    s.n = static_cast<std::int32_t>(rows_.size());
    s.row_starts.push_back(1);
    for (auto& r : rows_) {
      std::sort(r.begin(), r.end());
      for (auto& [c, v] : r) {
        s.columns.push_back(c + 1);
        s.values.push_back(v);
      }
      s.row_starts.push_back(static_cast<std::int32_t>(s.columns.size()) + 1);
    }
    return s;
  }

 private:
  std::vector<std::vector<std::pair<std::int32_t, double>>> rows_;
};

// 2-D convection-diffusion on a k x k grid (5-point, central differences).
inline CsrSystem convection_diffusion_2d(std::int32_t k) {
  CsrBuilder b(k * k);
  const double h = 1.0 / (k + 1), cx = 10 * h, cy = 5 * h;
  for (std::int32_t y = 0; y < k; ++y)
    for (std::int32_t x = 0; x < k; ++x) {
      const std::int32_t i = y * k + x;
      b.add(i, i, 4.0);
      if (x > 0) b.add(i, i - 1, -1 - cx);
      if (x < k - 1) b.add(i, i + 1, -1 + cx);
      if (y > 0) b.add(i, i - k, -1 - cy);
      if (y < k - 1) b.add(i, i + k, -1 + cy);
    }
  return b.build();
}

// 3-D convection-diffusion on a k x k x k grid (7-point).
inline CsrSystem convection_diffusion_3d(std::int32_t k) {
  CsrBuilder b(k * k * k);
  const double h = 1.0 / (k + 1), c = 10 * h;
  for (std::int32_t z = 0; z < k; ++z)
    for (std::int32_t y = 0; y < k; ++y)
      for (std::int32_t x = 0; x < k; ++x) {
        const std::int32_t i = (z * k + y) * k + x;
        b.add(i, i, 6.0);
        if (x > 0) b.add(i, i - 1, -1 - c);
        if (x < k - 1) b.add(i, i + 1, -1 + c);
        if (y > 0) b.add(i, i - k, -1);
        if (y < k - 1) b.add(i, i + k, -1);
        if (z > 0) b.add(i, i - k * k, -1);
        if (z < k - 1) b.add(i, i + k * k, -1);
      }
  return b.build();
}

// No diagonal entry at all: row i holds a dominant entry in column i+1
// (cyclically) and small couplings, so every pivot must come off the diagonal.
inline CsrSystem shifted_dominant(std::int32_t n) {
  CsrBuilder b(n);
  for (std::int32_t i = 0; i < n; ++i) {
    b.add(i, (i + 1) % n, 5.0 + i % 3);
    b.add(i, (i + 2) % n, 1.0);
    b.add(i, (i + n - 1) % n, -0.5);
  }
  return b.build();
}

// Saddle point [[K, B^T], [B, 0]] with a zero block on the diagonal.
inline CsrSystem saddle_point(std::int32_t k) {
  const std::int32_t nu = k * k, kp = k / 2, np = kp * kp;
  CsrBuilder b(nu + np);
  for (std::int32_t y = 0; y < k; ++y)
    for (std::int32_t x = 0; x < k; ++x) {
      const std::int32_t i = y * k + x;
      b.add(i, i, 4.0);
      if (x > 0) b.add(i, i - 1, -1.2);
      if (x < k - 1) b.add(i, i + 1, -0.8);
      if (y > 0) b.add(i, i - k, -1);
      if (y < k - 1) b.add(i, i + k, -1);
    }
  for (std::int32_t py = 0; py < kp; ++py)
    for (std::int32_t px = 0; px < kp; ++px) {
      const std::int32_t p = nu + py * kp + px, x0 = 2 * px, y0 = 2 * py;
      const std::int32_t v[4] = {y0 * k + x0, y0 * k + x0 + 1, (y0 + 1) * k + x0, (y0 + 1) * k + x0 + 1};
      const double w[4] = {1, -1, 0.5, -0.5};
      for (int q = 0; q < 4; ++q) {
        b.add(p, v[q], w[q]);
        b.add(v[q], p, 1.3 * w[q]);
      }
    }
  return b.build();
}

// Random pattern and values, a (possibly small) diagonal entry in each row.
inline CsrSystem random_sparse(std::int32_t n, int per_row, unsigned seed) {
  CsrBuilder b(n);
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> value(-1, 1);
  std::uniform_int_distribution<std::int32_t> col(0, n - 1);
  for (std::int32_t i = 0; i < n; ++i) {
    std::vector<std::int32_t> cols{i};
    while (static_cast<int>(cols.size()) < per_row) {
      const std::int32_t j = col(g);
      if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
    }
    for (std::int32_t j : cols) b.add(i, j, value(g));
  }
  return b.build();
}

// A copy of `a` with row `dst` replaced by row `src`: singular.
inline CsrSystem with_row_copied(const CsrSystem& a, std::int32_t src, std::int32_t dst) {
  CsrBuilder b(a.n);
  for (std::int32_t i = 0; i < a.n; ++i) {
    const std::int32_t from = i == dst ? src : i;
    for (std::int32_t k = a.row_starts[from] - 1; k < a.row_starts[from + 1] - 1; ++k)
      b.add(i, a.columns[k] - 1, a.values[k]);
  }
  return b.build();
}

// The 400 x 400 matrix of a 20 x 20 grid whose rows sum to zero up to
// rounding: five-point couplings with random negative weights, the diagonal
// minus the row's off-diagonal sum. Singular to working precision (the
// vector of ones is a null vector of the exact matrix).
inline CsrSystem zero_sum_grid(std::int32_t k = 20, unsigned seed = 4) {
  CsrBuilder b(k * k);
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> weight(0.1, 2.0);
  for (std::int32_t y = 0; y < k; ++y)
    for (std::int32_t x = 0; x < k; ++x) {
      const std::int32_t i = y * k + x;
      double sum = 0;
      auto couple = [&](std::int32_t j) {
        const double w = -weight(g);
        b.add(i, j, w);
        sum += w;
      };
      if (x > 0) couple(i - 1);
      if (x < k - 1) couple(i + 1);
      if (y > 0) couple(i - k);
      if (y < k - 1) couple(i + k);
      b.add(i, i, -sum);
    }
  return b.build();
}

// `a` with row i multiplied by rows[i] and column j by columns[j] (each
// entry rounded once).
inline CsrSystem scaled(const CsrSystem& a, const std::vector<double>& rows,
                        const std::vector<double>& columns) {
  CsrSystem s = a;
  for (std::int32_t i = 0; i < a.n; ++i)
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k)
      s.values[k] = a.values[k] * (rows[i] * columns[a.columns[k] - 1]);
  return s;
}

// n factors 10^u, u uniform in [-range, range]; with `whole`, u an integer.
inline std::vector<double> powers_of_ten(std::int32_t n, double range, unsigned seed,
                                         bool whole = false) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-range, range);
  std::uniform_int_distribution<int> k(-static_cast<int>(range), static_cast<int>(range));
  std::vector<double> out(static_cast<std::size_t>(n));
  for (double& v : out) v = whole ? std::pow(10.0, k(g)) : std::pow(10.0, u(g));
  return out;
}

// n factors 2^k, k a whole number uniform in [-range, range].
inline std::vector<double> powers_of_two(std::int32_t n, int range, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_int_distribution<int> k(-range, range);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (double& v : out) v = std::ldexp(1.0, k(g));
  return out;
}

inline std::vector<double> ones(std::int32_t n) { return std::vector<double>(static_cast<std::size_t>(n), 1.0); }

// The same matrix with the entries of every row stored in reverse order.
inline CsrSystem with_rows_reversed(const CsrSystem& a) {
  CsrSystem s = a;
  for (std::int32_t i = 0; i < a.n; ++i) {
    std::reverse(s.columns.begin() + (a.row_starts[i] - 1), s.columns.begin() + (a.row_starts[i + 1] - 1));
    std::reverse(s.values.begin() + (a.row_starts[i] - 1), s.values.begin() + (a.row_starts[i + 1] - 1));
  }
  return s;
}

// b = A x, accumulated in long double.
inline std::vector<double> product(const CsrSystem& a, const std::vector<double>& x) {
  std::vector<double> b(static_cast<std::size_t>(a.n));
  for (std::int32_t i = 0; i < a.n; ++i) {
    long double s = 0;
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k)
      s += static_cast<long double>(a.values[k]) * x[a.columns[k] - 1];
    b[i] = static_cast<double>(s);
  }
  return b;
}

// max_i |b - A x|_i / (|A| |x| + |b|)_i, the residual accumulated in long
// double (the measure no row or column scaling changes); a row with a zero
// denominator counts 0 when its residual is 0.
inline double componentwise_backward_error(const CsrSystem& a, const double* x, const double* b) {
  double worst = 0;
  for (std::int32_t i = 0; i < a.n; ++i) {
    long double r = b[i];
    long double size = std::fabs(b[i]);
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) {
      r -= static_cast<long double>(a.values[k]) * x[a.columns[k] - 1];
      size += std::fabs(static_cast<long double>(a.values[k]) * x[a.columns[k] - 1]);
    }
    if (r == 0) continue;
    const double e = size > 0 ? static_cast<double>(std::fabs(r) / size) : INFINITY;
    worst = std::max(worst, e);
  }
  return worst;
}

// ||A x - b||_inf / (||A||_inf ||x||_inf + ||b||_inf); entries of a row are
// summed as stored, so repeated column indices add up.
inline double backward_error(const CsrSystem& a, const double* x, const double* b) {
  double r = 0, an = 0, xn = 0, bn = 0;
  for (std::int32_t i = 0; i < a.n; ++i) {
    double s = -b[i], row = 0;
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) {
      s += a.values[k] * x[a.columns[k] - 1];
      row += std::fabs(a.values[k]);
    }
    r = std::max(r, std::fabs(s));
    an = std::max(an, row);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
  }
  return r / (an * xn + bn);
}

// A right-hand side with entries of both signs and different sizes.
inline std::vector<double> test_rhs(std::int32_t n) {
  std::vector<double> b(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) b[i] = 1.0 + (i % 7) - 0.25 * (i % 3);
  return b;
}
