// A stand-in for the solver sequence, linked into a copy of the program so
// that end-to-end cases can reach what the real solver never returns: a
// nonzero status. It also checks the conditions the main program promises the
// solver: a 100,000,000-byte stack, the floating-point environment the process
// starts with, the console signals blocked, and 16-byte aligned arrays.
//   PROBE_STATUS=n  return n (no solution written); unset: TX = TXDIFF, 0.
// Each broken promise is one line on standard error.
#include <pthread.h>
#include <signal.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/solver_sequence.h"

namespace {

void complain(const char* what) {
  std::fprintf(stderr, "probe: %s\n", what);
  std::fflush(stderr);
}

bool aligned(const void* p) { return p == nullptr || reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

void check_environment(const void* arrays[5]) {
  pthread_attr_t attributes;
  size_t stack_bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack_bytes);
    pthread_attr_destroy(&attributes);
  }
  if (stack_bytes < 100000000) complain("stack smaller than 100000000 bytes");

  // Round to nearest, all exceptions masked, no flush-to-zero or denormals-are-zero.
  if ((_mm_getcsr() & 0xFFC0u) != 0x1F80u) complain("MXCSR changed");
  std::uint16_t x87 = 0;
  asm volatile("fnstcw %0" : "=m"(x87));
  if (x87 != 0x037F) complain("x87 control word changed");

  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  if (!sigismember(&blocked, SIGINT) || !sigismember(&blocked, SIGQUIT) || !sigismember(&blocked, SIGHUP))
    complain("console signals not blocked");

  for (int i = 0; i < 5; ++i)
    if (!aligned(arrays[i])) complain("array not 16-byte aligned");
}

}  // namespace

std::int32_t run_solver_sequence(Index nrow, Index nnonzeros, const Index* TIU, const Index* TJU, const Real* TUM,
                                 const Real* TXDIFF, Real* TX) {
  (void)nnonzeros;
  const void* arrays[5] = {TIU, TJU, TUM, TXDIFF, TX};
  check_environment(arrays);
  if (const char* status = std::getenv("PROBE_STATUS")) return static_cast<std::int32_t>(std::strtol(status, nullptr, 10));
  if (nrow > 0) std::memcpy(TX, TXDIFF, sizeof(Real) * static_cast<std::size_t>(nrow));
  return 0;
}
