#include "platform/file_io.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

ReadResult read_some(int handle, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(handle, buffer, size);
    if (n >= 0) return {n, 0};
    if (errno != EINTR) return {0, errno};
  }
}

int write_all(int handle, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(handle, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress and no error code: treat as an I/O error
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int truncate_at_position(int handle) {
  off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return errno;
  if (::ftruncate(handle, here) != 0) return errno;
  return 0;
}

int close_handle(int handle) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux, so it is not retried.
  if (::close(handle) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace platform
