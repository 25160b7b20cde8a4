#include "dss/blas_buffer.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <vector>

// The library's buffer pool; a buffer handed back stays mapped.
extern "C" void* blas_memory_alloc(int node);
extern "C" void blas_memory_free(void* buffer);

namespace {

// The buffer is 128 MiB on this BLAS's x86-64 builds, plus its guard page;
// the probe asks for a little more so a success leaves room for it.
constexpr std::size_t kBufferProbeBytes = (128u << 20) + (1u << 20);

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
  blas_memory_free(blas_memory_alloc(0));
  in_place = true;
  return true;
}

int make_room_for_blas_threads(int wanted) {
  const std::size_t per_thread = kBufferProbeBytes + default_thread_stack_bytes();
  int room = wanted;
  while (room > 0 && !address_space_has(4 * static_cast<std::size_t>(room) * per_thread)) --room;
  if (room == 0) return 0;
  std::vector<void*> taken(static_cast<std::size_t>(room) + 1);
  for (void*& buffer : taken) buffer = blas_memory_alloc(0);
  for (void* buffer : taken) blas_memory_free(buffer);
  return room;
}
