// The three console signals of the program (interrupt, quit, hang-up): they
// are blocked in every thread and taken by one waiting thread, so no handler
// ever runs in signal context.
#pragma once

namespace platform {

// Blocks the console signals in the calling thread; threads it starts later
// inherit the mask. Also done before any constructor of a loaded library runs,
// since some libraries start worker threads while they load.
void block_console_signals();

// Unblocks them in the calling thread (their default handling applies again).
void unblock_console_signals();

// Waits until one of the console signals is pending and takes it. Returns 0
// for an interrupt (control-C), 1 for quit (control-BREAK), 2 for hang-up
// (the terminal went away).
int wait_console_signal();

}  // namespace platform
