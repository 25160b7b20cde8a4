#include "dss/blas_buffer.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <vector>

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc);

// The library's buffer pool (weak: with a BLAS that lacks it no buffer is
// mapped ahead).
extern "C" [[gnu::weak]] void* blas_memory_alloc(int node);
extern "C" [[gnu::weak]] void blas_memory_free(void* buffer);

namespace {

// The buffer is 128 MiB on this BLAS's x86-64 builds, plus its guard page;
// the probe asks for a little more so a success leaves room for it.
constexpr std::size_t kBufferProbeBytes = (128u << 20) + (1u << 20);
// Large enough to pass the library's small-matrix path, which needs no buffer.
constexpr int kProbeOrder = 160;

// Room to ask for, or nothing when the address space cannot give it.
bool address_space_has(std::size_t bytes) {
  void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, bytes);
  return true;
}

std::size_t default_thread_stack_bytes() {
  std::size_t bytes = 8u << 20;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
  }
  return bytes;
}

}  // namespace

bool ensure_blas_buffer() {
  static thread_local bool in_place = false;
  if (in_place) return true;
  if (!address_space_has(kBufferProbeBytes)) return false;

  std::vector<double> a(static_cast<std::size_t>(kProbeOrder) * kProbeOrder, 0.0);
  std::vector<double> c(a.size(), 0.0);
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &kProbeOrder, &kProbeOrder, &kProbeOrder, &one, a.data(), &kProbeOrder, a.data(), &kProbeOrder,
         &zero, c.data(), &kProbeOrder);
  in_place = true;
  return true;
}

int make_room_for_blas_threads(int wanted) {
  const std::size_t per_thread = kBufferProbeBytes + default_thread_stack_bytes();
  int room = wanted;
  while (room > 0 && !address_space_has(4 * static_cast<std::size_t>(room) * per_thread)) --room;
  if (room == 0 || !blas_memory_alloc || !blas_memory_free) return room;
  // A buffer handed back stays mapped for the next taker.
  std::vector<void*> taken(static_cast<std::size_t>(room) + 1);
  for (void*& buffer : taken) buffer = blas_memory_alloc(0);
  for (void* buffer : taken) blas_memory_free(buffer);
  return room;
}
