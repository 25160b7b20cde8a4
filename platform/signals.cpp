#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConsoleSignals[] = {SIGINT, SIGQUIT, SIGHUP};

// The console signals taken by the waiting thread: those whose disposition
// was not "ignore" when the process started. Fixed by the first call, which
// is the pre-initialiser below, while the process has one thread and before
// any library could change a disposition.
sigset_t console_signal_set_storage;
bool console_signal_set_known = false;

const sigset_t& console_signal_set() {
  if (!console_signal_set_known) {
    sigemptyset(&console_signal_set_storage);
    for (int sig : kConsoleSignals) {
      struct sigaction current;
      const bool ignored = sigaction(sig, nullptr, &current) == 0 &&
                           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
      if (!ignored) sigaddset(&console_signal_set_storage, sig);
    }
    console_signal_set_known = true;
  }
  return console_signal_set_storage;
}

// A signal another thread of this process sent (tgkill, raise, pthread_kill)
// or that the process sent to itself (kill with its own id). Signals from the
// terminal come from the kernel (si_code > 0) with no sender.
bool sent_by_this_process(const siginfo_t& info) {
  return info.si_code <= 0 && info.si_pid == getpid();
}

// Runs before every initialiser, the program's own and its shared
// libraries': the BLAS library linked into the program starts its thread pool
// from one, and a thread that does not block the console signals would let
// the kernel deliver one to it and end the process without a word. Only an
// executable's own pre-initialisers run that early; this object is linked
// into the program whenever it uses the waiting thread.
void block_before_libraries(int, char**, char**) { block_console_signals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const block_early)(int, char**, char**) =
    block_before_libraries;

// The event of a console signal: 0 interrupt, 1 quit, 2 hang-up.
int event_of(int sig) { return sig == SIGINT ? 0 : sig == SIGQUIT ? 1 : 2; }

}  // namespace

void block_console_signals() { pthread_sigmask(SIG_BLOCK, &console_signal_set(), nullptr); }

int wait_console_signal() {
  const sigset_t& set = console_signal_set();
  for (;;) {
    siginfo_t info;
    const int taken = sigwaitinfo(&set, &info);
    if (taken < 0 || sent_by_this_process(info)) continue;
    return event_of(taken);
  }
}

int take_pending_console_signal() {
  const sigset_t& set = console_signal_set();
  const timespec now{0, 0};
  int event = -1;
  for (;;) {
    siginfo_t info;
    const int taken = sigtimedwait(&set, &info, &now);
    if (taken < 0) {
      if (errno == EINTR) continue;
      return event;  // EAGAIN: none left
    }
    if (event < 0 && !sent_by_this_process(info)) event = event_of(taken);
  }
}

void ignore_write_failure_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
