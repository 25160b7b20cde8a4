// The three console signals of the program (interrupt, quit, hang-up): they
// are blocked in every thread and taken by one waiting thread, so no handler
// ever runs in signal context. A console signal that the process was started
// with set to be ignored (nohup, or a background job of a non-interactive
// shell) stays ignored: it is neither blocked nor waited for.
#pragma once

namespace platform {

// Blocks in the calling thread the console signals that were not ignored at
// start-up; threads it starts later inherit the mask. Also done before any
// constructor of a loaded library runs, since some libraries start worker
// threads while they load.
void block_console_signals();

// Waits until one of the blocked console signals, sent from outside the
// process, is pending and takes it. Returns 0 for an interrupt (control-C),
// 1 for quit (control-BREAK), 2 for hang-up (the terminal went away). A
// signal that the process sent itself (a library's raise(), kill() of its own
// process id) is taken and dropped: it is no console event.
int wait_console_signal();

// Takes, without waiting, the console signals pending now: those the process
// sent itself are dropped, as wait_console_signal() drops them. Returns the
// event (0 to 2) of the first one sent from outside, or -1. Called once at
// start: a signal pending from start-up would otherwise absorb a later one
// of the same number from outside (a signal is pending once at most), and
// that event would be lost.
int take_pending_console_signal();

// Ignores the signals that would otherwise end the process on a failing
// write: SIGPIPE (a pipe whose reader has gone) and SIGXFSZ (the file-size
// limit); the write then fails with EPIPE or EFBIG, which the program reports.
void ignore_write_failure_signals();

}  // namespace platform
