#include <atomic>
#include <system_error>
#include <thread>

#include "driver/diagnostics/diagnostics.h"
#include "platform/signals.h"

namespace {

constexpr const char* kEventWords[] = {"control-C", "control-BREAK", "window-CLOSE"};

}  // namespace

// Each event gets a thread of its own, so a second event is reported while
// the first is still being handled; if no thread can be had, the waiting
// thread handles it itself.
void take_console_events() {
  for (;;) {
    int event_type = platform::wait_console_signal();
    try {
      std::thread(handle_console_event, event_type).detach();
    } catch (const std::system_error&) {
      handle_console_event(event_type);
    }
  }
}

bool handle_console_event(int event_type) {
  if (event_type < 0 || event_type > 2) return false;
  issue_event_diagnostic(kEventWords[event_type]);
  end_run(event_type);
}

bool start_console_event_thread() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return true;
  platform::block_console_signals();
  try {
    std::thread(take_console_events).detach();
    return true;
  } catch (const std::system_error&) {
    // The signals stay blocked: unblocked, one would end the process without
    // a word (one may already be pending, raised by a library that could not
    // start its threads). The caller takes them on a thread it has.
    return false;
  }
}
