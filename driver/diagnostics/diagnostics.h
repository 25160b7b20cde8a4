// Run-time diagnostics: the message catalogue, the fatal diagnostic with its
// stack traceback on standard error, the close-down of open files, and the
// console-control events (control-C, control-BREAK, window close).
#pragma once

#include <cstdint>
#include <initializer_list>

struct Channel;

// Message numbers of the catalogue; each severe message is also the exit status.
namespace msg {
constexpr std::uint32_t permission_denied = 9;
constexpr std::uint32_t end_of_file = 24;
constexpr std::uint32_t close_error = 28;
constexpr std::uint32_t file_not_found = 29;
constexpr std::uint32_t open_failure = 30;
constexpr std::uint32_t write_error = 38;
constexpr std::uint32_t read_error = 39;
constexpr std::uint32_t insufficient_memory = 41;
constexpr std::uint32_t no_such_device = 42;
constexpr std::uint32_t file_name_error = 43;
constexpr std::uint32_t write_to_readonly = 47;
constexpr std::uint32_t input_conversion_error = 64;
constexpr std::uint32_t file_buffer_memory = 98;
constexpr std::uint32_t program_aborting = 200;
}  // namespace msg

// One value for a placeholder of a message text: "%d" takes an integer,
// "%s" a string, in the order they stand.
struct MessageArg {
  MessageArg(std::int32_t v) : is_text(false), number(v), text(nullptr) {}
  MessageArg(const char* s) : is_text(true), number(0), text(s) {}
  bool is_text;
  std::int32_t number;
  const char* text;
};

// Writes message line + traceback to standard error in one write. A severe
// message then closes all files and ends the process with the message number
// as exit status (never returns); message 200 returns after the write.
void issue_diagnostic(std::uint32_t number, std::initializer_list<MessageArg> args = {});

// Fatal diagnostic for a failed operation on a channel: the system-error line
// first when the channel holds a saved system error code (then cleared), then
// the message filled with the channel number and file name. Never returns.
[[noreturn]] void report_io_failure(std::uint32_t number, Channel& channel);

// Closes every channel still open, once per process (later calls return at once).
void close_all_files();

// Console-control event types and their handler (runs on the event thread).
enum class ConsoleEvent : int { control_c = 0, control_break = 1, window_close = 2 };
// Handles one of the three events: message 200, close-down, exit with the
// event type as status. Returns false (declined) for any other type.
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
