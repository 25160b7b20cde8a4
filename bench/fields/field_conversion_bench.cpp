// Time per field of the input conversions on typical fields: reals as a
// "%25.16E"-style writer leaves them (17 significant digits, D or E
// exponent), short integer fields as in the index files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/input/integer_field.h"
#include "driver/input/real_field.h"

namespace {

// Each generator below makes this many fields, and the per-field counter divides each iteration's
// time by the same count.
constexpr std::size_t kFields = 4096;

// Shows the time per field (the counter prints seconds with an SI prefix: "12.3n" is 12.3 ns).
void report_per_field(benchmark::State& state, std::size_t fields) {
  // The rate flag turns the count into fields per second over the whole run, and kInvert flips it
  // to seconds per field: 4096 fields in 50 µs per iteration show as about 12.2n.
  state.counters["per_field"] = benchmark::Counter(static_cast<double>(fields),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<std::string> real_fields(const char* exponent_letter, int lowest_power, int highest_power) {
  // A fixed seed gives the same fields on every run, so timings compare across builds.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> power(lowest_power, highest_power);
  std::vector<std::string> fields;
  char text[64];
  for (std::size_t i = 0; i < kFields; ++i) {
    // The value's magnitude stays below 10 times 10^highest_power, at most 1e301 here, so it is
    // always finite and the printed text holds an 'E'.
    const double value = (rng() % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, power(rng));
    std::snprintf(text, sizeof text, "%25.16E", value);
    std::string field(text);
    // Swaps the printed 'E' for the requested letter; with "E" the text is unchanged.
    field[field.find('E')] = exponent_letter[0];
    fields.push_back(field);
  }
  return fields;
}

// Converts every field once per iteration; the values are summed so that no
// conversion is optimised away.
template <typename Value, typename Convert>
void convert_all(benchmark::State& state, const std::vector<std::string>& fields, Convert convert) {
  // The sum runs on across iterations and is passed to DoNotOptimize each time, so the compiler
  // must keep every conversion.
  Value sum = 0;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      Value value;
      convert(field, value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  report_per_field(state, fields.size());
}

void convert_reals(benchmark::State& state, const std::vector<std::string>& fields) {
  convert_all<Real>(state, fields,
                    [](const std::string& f, Real& v) { convert_real_field(f.data(), f.size(), 16, v); });
}

void RealField_D_exponent(benchmark::State& state) {
  // Static, so the fields are built once on the first call and shared by repeated runs of this
  // benchmark.
  static const auto fields = real_fields("D", -30, 30);
  convert_reals(state, fields);
}
void RealField_E_exponent(benchmark::State& state) {
  static const auto fields = real_fields("E", -30, 30);
  convert_reals(state, fields);
}
void RealField_wide_range(benchmark::State& state) {
  static const auto fields = real_fields("D", -300, 300);
  convert_reals(state, fields);
}

std::vector<std::string> integer_fields(int width, std::uint32_t limit) {
  std::mt19937_64 rng(2);
  std::vector<std::string> fields;
  char text[32];
  for (std::size_t i = 0; i < kFields; ++i) {
    // rng() % limit + 1 gives 1..limit, right-aligned in width columns: width 12 with 2000000000
    // leaves at least two leading spaces.
    std::snprintf(text, sizeof text, "%*u", width, static_cast<unsigned>(1 + rng() % limit));
    fields.emplace_back(text);
  }
  return fields;
}

void convert_integers(benchmark::State& state, const std::vector<std::string>& fields) {
  // Each Index result is widened into the long sum.
  convert_all<long>(state, fields, [](const std::string& f, long& v) {
    Index value;
    convert_integer_field(f.data(), f.size(), value);
    v = value;
  });
}

void IntegerField_width5(benchmark::State& state) {
  static const auto fields = integer_fields(5, 99999);
  convert_integers(state, fields);
}
void IntegerField_width12(benchmark::State& state) {
  static const auto fields = integer_fields(12, 2000000000);
  convert_integers(state, fields);
}

BENCHMARK(RealField_D_exponent);
BENCHMARK(RealField_E_exponent);
BENCHMARK(RealField_wide_range);
BENCHMARK(IntegerField_width5);
BENCHMARK(IntegerField_width12);

}  // namespace

BENCHMARK_MAIN();
