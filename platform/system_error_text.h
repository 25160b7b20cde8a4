// The operating system's own wording for an error code.
#pragma once

#include <cstddef>

namespace platform {

// Copies the system's text for `code` (an errno value) into `buffer` and
// returns it; the text is always terminated and cut to fit.
const char* system_error_text(int code, char* buffer, std::size_t size);

}  // namespace platform
