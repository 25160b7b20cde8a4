#include "dss/solver_threads.h"

#include <cctype>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" void openblas_set_num_threads(int num_threads);

namespace {

// Below these sizes a single thread was faster on the measured matrices:
// thread start-up and synchronisation outweigh the small dense blocks.
constexpr double kParallelFactorFlops = 2.0e10;
constexpr double kParallelSolveEntries = 1.0e300;  // the solves never gained from threads

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A positive decimal count, or 0 when the text is not one.
int parse_count(std::string_view s) {
  s = trim(s);
  if (s.empty() || s.size() > 6) return 0;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

int domain_count(const char* text) {
  int all = 0, blas = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of(",;");
    std::string_view item = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (int n = parse_count(item)) all = n;
      continue;
    }
    std::string_view name = trim(item.substr(0, eq));
    const int n = parse_count(item.substr(eq + 1));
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
    std::string_view v = trim(d);
    if (same_name(v, "FALSE") || same_name(v, "NO") || v == "0") s.dynamic = false;
  }
  return s;
}

int threads_for_factorisation(const ThreadSettings& settings, double flops) {
  if (settings.dynamic && flops < kParallelFactorFlops) return 1;
  return settings.max_threads;
}

int threads_for_solve(const ThreadSettings& settings, double factor_entries) {
  if (settings.dynamic && factor_entries < kParallelSolveEntries) return 1;
  return settings.max_threads;
}

void use_blas_threads(int count) { openblas_set_num_threads(count > 0 ? count : 1); }
