// Cost of writing a 99,997-line "OutValues.dat" with one system write per
// line, against the same bytes written without the formatting, and in one
// write, to show what the per-line writes themselves cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/diagnostics/file_channel.h"
#include "driver/output/real_format.h"
#include "driver/output/solution_output.h"

namespace {

constexpr Index kRows = 99997;
constexpr int kLineBytes = 28;

// Works in a folder of its own under TMPDIR (or /tmp), removed at the end.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/solution_bench_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr || chdir(buffer.data()) != 0) std::abort();
    path = buffer.data();
  }
  ~ScratchFolder() {
    unlink("OutValues.dat");
    unlink("lines.dat");
    if (chdir("/") == 0) rmdir(path.c_str());
  }
};

std::vector<Real> solution() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-8, 8);
  std::vector<Real> tx(kRows);
  for (Real& v : tx) v = mantissa(rng) * std::pow(10.0, exponent(rng));
  return tx;
}

void report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * kRows * kLineBytes);
}

// The writer itself: open, 99,997 formatted lines each in one write, the
// cut after the first, close.
void BM_WriteSolutionFile(benchmark::State& state) {
  ScratchFolder folder;
  const std::vector<Real> tx = solution();
  for (auto _ : state) write_solution_file(file_channel(), kRows, tx.data());
  report(state);
}

// The same number of 28-byte writes of one ready line: the floor that one
// write per line sets.
void BM_WritesOfReadyLines(benchmark::State& state) {
  ScratchFolder folder;
  char line[kLineBytes];
  std::memset(line, ' ', sizeof line);
  line[26] = '\r';
  line[27] = '\n';
  for (auto _ : state) {
    const int fd = open("lines.dat", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (Index i = 0; i < kRows; ++i)
      if (write(fd, line, sizeof line) != kLineBytes) std::abort();
    close(fd);
  }
  report(state);
}

// The whole file formatted into memory and written at once: what the
// per-line writes add on top of the formatting.
void BM_FormatAllThenOneWrite(benchmark::State& state) {
  ScratchFolder folder;
  const std::vector<Real> tx = solution();
  std::vector<char> text(static_cast<std::size_t>(kRows) * kLineBytes);
  for (auto _ : state) {
    char* p = text.data();
    for (Index i = 0; i < kRows; ++i, p += kLineBytes) {
      std::uint64_t bits;
      std::memcpy(&bits, &tx[i], sizeof bits);
      p[0] = ' ';
      format_real_field(bits, p + 1);
      p[26] = '\r';
      p[27] = '\n';
    }
    const int fd = open("lines.dat", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
  }
  report(state);
}

BENCHMARK(BM_WriteSolutionFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritesOfReadyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatAllThenOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace
