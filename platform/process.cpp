#include "platform/process.h"

#include <atomic>
#include <unistd.h>

namespace platform {

[[noreturn]] void end_process(int status) {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) _exit(status);
  // Another thread is ending the process with its own status.
  wait_for_process_end();
}

[[noreturn]] void wait_for_process_end() {
  for (;;) pause();
}

}  // namespace platform
