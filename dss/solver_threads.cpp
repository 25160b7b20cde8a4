#include "dss/solver_threads.h"

#include "dss/blas_buffer.h"
#include "dss/setting_text.h"

#include <cstdlib>
#include <sched.h>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" void openblas_set_num_threads(int num_threads);

namespace {

// The BLAS library starts its thread pool from its initialiser, before main:
// one thread per processor, each taking a work buffer of 128 MiB and spinning
// for a while before it sleeps, whatever the run then solves. The initialiser
// sizes the pool only while the library's two thread counts are still 0, so
// setting them to 1 first (a pre-initialiser of the executable runs before
// every initialiser) starts it with the calling thread alone, as
// OPENBLAS_NUM_THREADS=1 would. Setting that variable here would not do: libc
// puts back the process's original environment after the pre-initialisers.
// use_blas_threads starts more threads when a factorisation asks for them.
// Weak: with a BLAS that lacks the counts nothing changes.
extern "C" [[gnu::weak]] int blas_num_threads;
extern "C" [[gnu::weak]] int blas_cpu_number;

void start_blas_with_one_thread(int, char**, char**) {
  if (&blas_num_threads && &blas_cpu_number && blas_num_threads == 0 && blas_cpu_number == 0) {
    blas_num_threads = 1;
    blas_cpu_number = 1;
  }
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const blas_start_hook)(int, char**, char**) =
    start_blas_with_one_thread;

// Threads the BLAS library has running, the calling thread included.
int blas_threads_started = 1;

// Below this much work one thread is faster: thread start-up and
// synchronisation outweigh the small dense blocks.
constexpr double kParallelFactorFlops = 2.0e10;

// A positive count below a million, or 0 when the text is not one.
int parse_count(std::string_view s) {
  const auto v = parse_decimal(s);
  return v && *v > 0 && *v < 1000000 ? static_cast<int>(*v) : 0;
}

int domain_count(const char* text) {
  int all = 0, blas = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::string_view item = take_item(rest, ",;");
    std::string_view name, value;
    if (!split_assignment(item, name, value)) {
      if (int n = parse_count(item)) all = n;
      continue;
    }
    const int n = parse_count(value);
    if (n == 0) continue;
    if (same_name(name, "SPM_DOMAIN_ALL")) all = n;
    if (same_name(name, "SPM_DOMAIN_BLAS")) blas = n;
  }
  return blas ? blas : all;
}

int env_count(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return 0;
  std::string_view s(v);
  return parse_count(s.substr(0, s.find(',')));
}

int processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

ThreadSettings read_thread_settings() {
  ThreadSettings s;
  int count = 0;
  if (const char* d = std::getenv("SPM_DOMAIN_NUM_THREADS")) count = domain_count(d);
  if (!count) count = env_count("SPM_NUM_THREADS");
  if (!count) count = env_count("OMP_NUM_THREADS");
  if (!count) count = processor_count();
  s.max_threads = count;
  if (const char* d = std::getenv("SPM_DYNAMIC")) {
    std::string_view v = trim_blanks(d);
    if (same_name(v, "FALSE") || same_name(v, "NO") || v == "0") s.dynamic = false;
  }
  return s;
}

int threads_for_factorisation(const ThreadSettings& settings, double flops) {
  if (settings.dynamic && flops < kParallelFactorFlops) return 1;
  return settings.max_threads;
}

int threads_for_solve(const ThreadSettings& settings) {
  return settings.dynamic ? 1 : settings.max_threads;
}

void use_blas_threads(int count) {
  if (count < 1) count = 1;
  if (count > blas_threads_started) {
    count = blas_threads_started + make_room_for_blas_threads(count - blas_threads_started);
    blas_threads_started = count;
  }
  openblas_set_num_threads(count);
}
