#include "dss/blas_buffer.h"

#include <sys/mman.h>

#include <cstddef>
#include <vector>

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc);

namespace {

// The buffer is 128 MiB on this BLAS's x86-64 builds, plus its guard page;
// the probe asks for a little more so a success leaves room for it.
constexpr std::size_t kBufferProbeBytes = (128u << 20) + (1u << 20);
// Large enough to pass the library's small-matrix path, which needs no buffer.
constexpr int kProbeOrder = 160;

}  // namespace

bool ensure_blas_buffer() {
  static thread_local bool in_place = false;
  if (in_place) return true;
  void* probe = mmap(nullptr, kBufferProbeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, kBufferProbeBytes);

  std::vector<double> a(static_cast<std::size_t>(kProbeOrder) * kProbeOrder, 0.0);
  std::vector<double> c(a.size(), 0.0);
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &kProbeOrder, &kProbeOrder, &kProbeOrder, &one, a.data(), &kProbeOrder, a.data(), &kProbeOrder,
         &zero, c.data(), &kProbeOrder);
  in_place = true;
  return true;
}
