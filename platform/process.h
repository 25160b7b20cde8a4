// Ending the process: whichever thread gets here first sets the exit status;
// any later caller waits for the process to go.
#pragma once

namespace platform {

// Ends the process with `status` (its low 8 bits reach the parent). Nothing
// else runs: no destructors, no atexit handlers, no stdio flush (the program
// writes everything with plain system writes). Never returns.
[[noreturn]] void end_process(int status);

// Waits, without end, for another thread to end the process.
[[noreturn]] void wait_for_process_end();

}  // namespace platform
