// Opening a file by name, creating it when missing, and the sorting of the
// system's refusals into the few reasons the program tells apart.
#pragma once

#include <cstddef>

namespace platform {

enum class OpenAccess { read_write, read_only };

// Which way the program moves data through the file. It matters only for a
// FIFO: that carries data one way, and a process holding both of its ends
// would never see the end of the data as reader, or would fill the pipe with
// nobody reading as writer.
enum class Transfer { read, write };

// Why the system refused an open.
enum class OpenRefusal {
  none,
  access_denied,    // no permission, read-only medium, a folder of that name
  in_use,           // the file is held in a way that excludes writing (retry for reading)
  not_found,        // a folder on the path is missing or is not a folder
  too_many_files,   // no descriptor left for the process or the system
  no_device,        // no device or driver behind the name
  bad_name,         // name too long, symbolic-link loop, invalid name
  other,
};

struct OpenResult {
  int handle;  // file descriptor, -1 on refusal
  int error;   // errno of the refusal, 0 on success
};

// Opens `name` (created with mode 0666 less the umask when missing, never
// emptied, positioned at byte 0, closed on exec). A folder is refused as
// EISDIR. For read_write, a regular file whose permission bits grant no
// write is refused as EACCES even where the system would let the caller
// write it (the superuser), so that it is opened read-only like any
// write-protected file. A FIFO is opened for the one direction `transfer`
// names (for writing only when `access` allows it), waiting as a FIFO does
// until a process opens the other end. Nothing else waits in the open.
OpenResult open_file(const char* name, OpenAccess access, Transfer transfer = Transfer::read);

OpenRefusal classify_open_error(int error);

// `name` made absolute: the working directory joined with it by one '/' (a name
// that starts with '/' is already absolute), when that fits in
// `size` bytes with its terminator; false (and `out` untouched) when it does
// not or the working directory cannot be had.
bool absolute_name(const char* name, char* out, std::size_t size);

}  // namespace platform
