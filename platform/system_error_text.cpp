#include "platform/system_error_text.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// glibc offers the GNU strerror_r (returns the text, which may be a static
// string) or the XSI one (fills the buffer, returns 0); take whichever is declared.
[[maybe_unused]] const char* pick_text(char* returned, char*, int) { return returned; }
[[maybe_unused]] const char* pick_text(int failed, char* buffer, int code) {
  if (failed != 0) std::snprintf(buffer, 32, "Unknown error %d", code);
  return buffer;
}

}  // namespace

const char* system_error_text(int code, char* buffer, std::size_t size) {
  if (size == 0) return "";
  char text[256];
  text[0] = '\0';
  const char* found = pick_text(strerror_r(code, text, sizeof text), text, code);
  std::snprintf(buffer, size, "%s", found);
  return buffer;
}

}  // namespace platform
