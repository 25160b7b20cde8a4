/*
 * Measures what a stack traceback costs in two cases. The first is a child process's first
 * traceback, where the debugging information is read from scratch. The second is a later traceback
 * in a process that has already taken one. Fork-and-wait alone is timed as the baseline to
 * subtract from the first case. The forked benchmarks time each iteration by hand on the steady
 * clock, because the work runs in the child. All three benchmarks share one buffer.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/diagnostics/traceback.h"

namespace {

// 16384 bytes, the size of a diagnostic's buffer, so a long traceback is cut at the same point as
// in a real diagnostic.
std::vector<char> buffer(16384);

// Each iteration forks a child whose first traceback reads the debugging
// information from scratch; the parent takes none before this runs.
void BM_FirstTracebackOfAProcess(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      std::size_t used = append_traceback(buffer.data(), 0, buffer.size());
      // _exit keeps the child from running the parent's exit handlers and destructors; status 1
      // marks an empty result, which the parent reports as an error.
      _exit(used > 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("child failed");
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}
BENCHMARK(BM_FirstTracebackOfAProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LaterTraceback(benchmark::State& state) {
  // Taken once before the loop, so every timed traceback finds the debugging information already
  // read.
  append_traceback(buffer.data(), 0, buffer.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(append_traceback(buffer.data(), 0, buffer.size()));
  }
}
BENCHMARK(BM_LaterTraceback)->Unit(benchmark::kMicrosecond);

// Baseline of the first benchmark: fork and wait alone.
void BM_ForkAndWait(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}
BENCHMARK(BM_ForkAndWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
