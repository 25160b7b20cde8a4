#include "platform/signals.h"

#include <csignal>
#include <pthread.h>

namespace platform {

namespace {

sigset_t console_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Runs before the initialisers of the shared libraries: the BLAS library
// starts its thread pool from one of them, and a thread that does not block
// the console signals would let the kernel deliver one to it and end the
// process without a word. Only an executable's own pre-initialisers run that
// early; this object is linked into the program whenever it uses the waiting
// thread.
void block_before_libraries(int, char**, char**) { block_console_signals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const block_early)(int, char**, char**) =
    block_before_libraries;

}  // namespace

void block_console_signals() {
  sigset_t set = console_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock_console_signals() {
  sigset_t set = console_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int wait_console_signal() {
  sigset_t set = console_signal_set();
  for (;;) {
    int taken = 0;
    if (sigwait(&set, &taken) != 0) continue;
    switch (taken) {
      case SIGINT: return 0;
      case SIGQUIT: return 1;
      case SIGHUP: return 2;
      default: break;
    }
  }
}

}  // namespace platform
