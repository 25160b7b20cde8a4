// Run-time diagnostics: the message catalogue, the fatal diagnostic with its
// stack traceback on standard error, the close-down of open files, and the
// console-control events (control-C, control-BREAK, window close).
#pragma once

#include <initializer_list>

#include "driver/diagnostics/message_catalogue.h"

struct Channel;

// Writes message line + traceback of a severe message to standard error in
// one write, closes all files and ends the process with the message number as
// exit status.
[[noreturn]] void issue_diagnostic(msg::Number number, std::initializer_list<MessageArg> args = {});

// Fatal diagnostic for a failed operation on a channel: the system-error line
// first when the channel holds a saved system error code (then cleared), then
// the message filled with the channel number and file name.
[[noreturn]] void report_io_failure(msg::Number number, Channel& channel);

// Message 200 for a console event, with the event's word, and its traceback;
// returns after the write (the caller goes on to the close-down).
void issue_event_diagnostic(const char* event_word);

// Closes every channel still open, once per process (later calls return at once).
void close_all_files();

// The one way the process ends: the close-down, then the exit with `status`.
[[noreturn]] void end_run(int status);

// Handles one of the three console-control events (0 control-C, 1
// control-BREAK, 2 window close) on the thread that took it: message 200,
// close-down, exit with the event type as status. Returns false (declined)
// for any other type.
bool handle_console_event(int event_type);

// Start-up: blocks the console signals in the calling thread (the platform
// layer has blocked them since the process started, so every thread inherits
// the mask) and starts the thread that waits for them and calls
// handle_console_event. Returns false when that thread cannot be created; the
// signals then stay blocked, and the caller should run take_console_events on
// a thread it has.
bool start_console_event_thread();

// Waits for the console signals and handles each event; never returns.
[[noreturn]] void take_console_events();
