// Loaded into the program ahead of its libraries (LD_PRELOAD): while it loads,
// it sends the three console signals to its own process and raises an
// interrupt in the loading thread, as a library does that cannot start its
// worker threads. None of them is a console event.
#include <csignal>
#include <unistd.h>

namespace {

[[gnu::constructor]] void signal_own_process() {
  kill(getpid(), SIGINT);
  kill(getpid(), SIGQUIT);
  kill(getpid(), SIGHUP);
  raise(SIGINT);
}

}  // namespace
