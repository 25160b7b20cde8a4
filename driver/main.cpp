// Process entry: start-up, the main program on a thread with a large stack,
// and the finish.
#include <pthread.h>

#include <cstddef>

#include "driver/diagnostics/diagnostics.h"
#include "driver/solver_driver.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

// Stack reserve of the thread that runs the main program and the solver.
constexpr std::size_t kMainProgramStackBytes = 100000000;

// The main program and the finish: the process ends here after a normal run.
void* run_main_program(void*) {
  MAIN__();
  end_run(0);
}

}  // namespace

int main() {
  // Before any file is opened: a closed standard descriptor must not become
  // the number of an input file or of "OutValues.dat".
  platform::reserve_standard_descriptors();
  // A closed pipe on standard output or the file-size limit must show as an
  // error of the write, not end the process.
  platform::ignore_write_failure_signals();

  // The console signals are blocked in every thread from the start, so an
  // event that comes before its waiting thread runs is kept for it. Those
  // pending from the loading of the libraries are taken now: one the process
  // sent itself would absorb a later one from outside. One from outside is
  // the event it stands for.
  const int early_event = platform::take_pending_console_signal();
  if (early_event >= 0) handle_console_event(early_event);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kMainProgramStackBytes);
  pthread_t main_program;
  if (pthread_create(&main_program, &attributes, run_main_program, nullptr) != 0)
    issue_diagnostic(msg::insufficient_memory);
  pthread_attr_destroy(&attributes);
  // Without a thread of their own, this one takes the console events.
  if (!start_console_event_thread()) take_console_events();
  pthread_join(main_program, nullptr);
  platform::wait_for_process_end();
}
