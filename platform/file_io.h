// Thin POSIX layer for file transfers: each call is one system operation (or a
// loop of them for short writes) and reports the system error code instead of
// throwing, so the driver can save it on its channel and report it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct ReadResult {
  std::int64_t count;  // bytes read; 0 at end of file
  int error;           // errno of a failed read, 0 otherwise
};

// One read of up to `size` bytes (retried only when interrupted by a signal).
ReadResult read_some(int handle, void* buffer, std::size_t size);

// Writes all `size` bytes at the current position, looping over short
// writes. Returns 0, or the errno of the write that failed.
int write_all(int handle, const void* data, std::size_t size);

// Sets the end of the file at the current position. Returns 0 or errno.
int truncate_at_position(int handle);

// Closes the handle. Returns 0 or errno.
int close_handle(int handle);

}  // namespace platform
