// Cost of one 25-character field, for the kinds of values a solution holds
// and for bit patterns of every class.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "driver/output/real_format.h"

namespace {

constexpr std::size_t kCount = 4096;

// Solution-like values: random signs, 16 or more significant digits,
// magnitudes spread over 10^-12 .. 10^12.
std::vector<std::uint64_t> solution_values() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < kCount; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1 : 1);
    out.push_back(std::bit_cast<std::uint64_t>(v));
  }
  return out;
}

// Uniform 64-bit patterns: mostly huge or tiny normals, some NaN/infinity.
std::vector<std::uint64_t> random_patterns() {
  std::mt19937_64 rng(2);
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < kCount; ++i) out.push_back(rng());
  return out;
}

std::vector<std::uint64_t> subnormals() {
  std::mt19937_64 rng(3);
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < kCount; ++i) out.push_back(rng() & 0x800FFFFFFFFFFFFFu);
  return out;
}

// Exact small values: short decimal expansions (0.125, 3.5, 42, ...).
std::vector<std::uint64_t> short_values() {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < kCount; ++i) out.push_back(std::bit_cast<std::uint64_t>((i + 1) / 8.0));
  return out;
}

void run(benchmark::State& state, const std::vector<std::uint64_t>& values) {
  char field[kRealFieldWidth];
  std::size_t i = 0;
  for (auto _ : state) {
    format_real_field(values[i], field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatSolutionValues(benchmark::State& state) { run(state, solution_values()); }
void BM_FormatRandomPatterns(benchmark::State& state) { run(state, random_patterns()); }
void BM_FormatSubnormals(benchmark::State& state) { run(state, subnormals()); }
void BM_FormatShortValues(benchmark::State& state) { run(state, short_values()); }

BENCHMARK(BM_FormatSolutionValues);
BENCHMARK(BM_FormatRandomPatterns);
BENCHMARK(BM_FormatSubnormals);
BENCHMARK(BM_FormatShortValues);

}  // namespace
