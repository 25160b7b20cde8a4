// The three standard descriptors at start-up.
#pragma once

namespace platform {

// Fills each of descriptors 0, 1 and 2 that the parent left closed with
// /dev/null opened for reading only. A closed one would otherwise go to the
// first file the program opens, and a diagnostic or status line meant for
// standard output or standard error would be written into that file. A write
// to the stand-in fails with EBADF, as it does on a closed descriptor, so the
// program still sees no standard output. Call before anything opens a file.
void reserve_standard_descriptors();

}  // namespace platform
