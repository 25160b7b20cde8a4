#include "driver/diagnostics/diagnostics.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "driver/diagnostics/file_channel.h"
#include "driver/diagnostics/traceback.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/system_error_text.h"

namespace {

constexpr std::size_t kDiagnosticBufferSize = 16384;
// Holds any message line: the longest text with a full stored file name.
constexpr std::size_t kMessageLineBufferSize = 512;
constexpr int kStandardError = 2;

// Diagnostics of different threads never interleave on standard error.
std::mutex standard_error_lock;
std::atomic<bool> closed_down{false};

// Builds message line + traceback and writes them (after the system-error
// line, when there is one) to standard error.
void write_diagnostic(std::uint32_t number, std::initializer_list<MessageArg> args,
                      const char* system_error_line) {
  char* buffer = static_cast<char*>(std::malloc(kDiagnosticBufferSize));
  char line_only[kMessageLineBufferSize];
  std::size_t used;
  if (buffer != nullptr) {
    used = format_message_line(buffer, kDiagnosticBufferSize, number, args);
    used = append_traceback(buffer, used, kDiagnosticBufferSize);
  } else {
    // No room for a traceback: the message line alone.
    used = format_message_line(line_only, sizeof line_only, number, args);
  }
  {
    std::lock_guard<std::mutex> hold(standard_error_lock);
    if (system_error_line != nullptr) {
      platform::write_all(kStandardError, system_error_line, std::strlen(system_error_line));
    }
    platform::write_all(kStandardError, buffer != nullptr ? buffer : line_only, used);
  }
  std::free(buffer);
}

}  // namespace

void issue_diagnostic(msg::Number number, std::initializer_list<MessageArg> args) {
  write_diagnostic(number, args, nullptr);
  end_run(static_cast<int>(number));
}

void issue_event_diagnostic(const char* event_word) {
  write_diagnostic(msg::program_aborting, {event_word}, nullptr);
}

void report_io_failure(msg::Number number, Channel& channel) {
  char system_error_line[320];
  const char* line = nullptr;
  if (channel.saved_error != 0) {
    char text[256];
    platform::system_error_text(channel.saved_error, text, sizeof text);
    std::strcpy(system_error_line, "rtl: ");
    std::strcat(system_error_line, text);
    std::strcat(system_error_line, "\r\n");
    line = system_error_line;
    channel.saved_error = 0;
  }
  write_diagnostic(number, {channel.number, channel.name}, line);
  end_run(static_cast<int>(number));
}

void close_all_files() {
  if (closed_down.exchange(true)) return;
  // The standard output channel is not closed: its descriptor belongs to
  // the process, and every line on it was handed over whole when written.
  Channel& channel = file_channel();
  // Claimed for good: a transfer on the main thread now waits for the end
  // instead of using a closed handle. A channel in use is passed over.
  if (channel.handle < 0 || channel.busy.exchange(true)) return;
  int failed = platform::close_handle(channel.handle);
  channel.handle = -1;
  if (failed != 0) issue_diagnostic(msg::close_error, {channel.number, channel.name});
}

void end_run(int status) {
  close_all_files();
  platform::end_process(status);
}
