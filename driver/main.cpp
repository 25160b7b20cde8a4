// Process entry: start-up, the main program on a thread with a large stack,
// and the finish.
#include <pthread.h>
#include <signal.h>

#include <cstddef>

#include "driver/diagnostics/diagnostics.h"
#include "driver/solver_driver.h"
#include "platform/standard_streams.h"

namespace {

// Stack reserve of the thread that runs the main program and the solver.
constexpr std::size_t kMainProgramStackBytes = 100000000;

void* run_main_program(void*) {
  MAIN__();
  return nullptr;
}

}  // namespace

int main() {
  // Before any file is opened: a closed standard descriptor must not become
  // the number of an input file or of "OutValues.dat".
  platform::reserve_standard_descriptors();
  start_console_event_thread();
  // A closed pipe on standard output must show as EPIPE on the write.
  signal(SIGPIPE, SIG_IGN);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kMainProgramStackBytes);
  pthread_t main_program;
  if (pthread_create(&main_program, &attributes, run_main_program, nullptr) != 0)
    issue_diagnostic(msg::insufficient_memory);
  pthread_attr_destroy(&attributes);
  pthread_join(main_program, nullptr);

  end_run(0);
}
