// A small program over the file channel and the diagnostics, driven by the
// process tests: each command does one thing the program does and then ends
// the way the program would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "platform/file_io.h"

namespace {

void say(const char* text) { platform::write_all(1, text, std::strlen(text)); }

// Opens, reports the channel, closes.
[[gnu::noinline]] void probe_open(const char* name) {
  Channel& channel = file_channel();
  open_channel_file(channel, name);
  char line[400];
  std::snprintf(line, sizeof line, "read_only=%d name=%s\n", channel.read_only ? 1 : 0, channel.name);
  say(line);
  close_channel_file(channel);
}

// Opens and waits on a read of the file, as the input reader does.
[[gnu::noinline]] void probe_read(const char* name) {
  Channel& channel = file_channel();
  open_channel_file(channel, name);
  say("reading\n");
  char byte;
  {
    ChannelTransfer transfer(channel);
    platform::read_some(channel.handle, &byte, 1);
  }
  say("read returned\n");
}

// Opens and waits without using the channel.
[[gnu::noinline]] void probe_idle(const char* name) {
  open_channel_file(file_channel(), name);
  say("idle\n");
  for (;;) pause();
}

// The descriptor vanishes behind the channel's back, so the close fails.
[[gnu::noinline]] void probe_close_fails(const char* name) {
  Channel& channel = file_channel();
  open_channel_file(channel, name);
  close(channel.handle);
  close_channel_file(channel);
}

// A severe diagnostic while the file is open, whose close then fails.
[[gnu::noinline]] void probe_closedown_fails(const char* name) {
  Channel& channel = file_channel();
  open_channel_file(channel, name);
  close(channel.handle);
  issue_diagnostic(msg::insufficient_memory);
}

// No descriptor left for the open.
[[gnu::noinline]] void probe_too_many(const char* name) {
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 16;
  setrlimit(RLIMIT_NOFILE, &limit);
  while (dup(0) >= 0) {
  }
  open_channel_file(file_channel(), name);
}

// A failed transfer with a saved system error code.
[[gnu::noinline]] void probe_report(msg::Number number, int error, const char* name) {
  Channel& channel = file_channel();
  open_channel_file(channel, name);
  channel.saved_error = error;
  report_io_failure(number, channel);
}

[[noreturn, gnu::noinline]] void probe_deep(int levels) {
  if (levels > 0) {
    probe_deep(levels - 1);
    asm volatile("");  // keeps the recursion a real call chain
  } else {
    issue_diagnostic(msg::insufficient_memory);
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_console_event_thread();
  if (argc < 2) return 100;
  const char* command = argv[1];
  const char* name = argc > 2 ? argv[2] : "";
  if (!std::strcmp(command, "open")) {
    probe_open(name);
  } else if (!std::strcmp(command, "read")) {
    probe_read(name);
  } else if (!std::strcmp(command, "idle")) {
    probe_idle(name);
  } else if (!std::strcmp(command, "close-fails")) {
    probe_close_fails(name);
  } else if (!std::strcmp(command, "closedown-fails")) {
    probe_closedown_fails(name);
  } else if (!std::strcmp(command, "too-many")) {
    probe_too_many(name);
  } else if (!std::strcmp(command, "report") && argc > 4) {
    probe_report(static_cast<msg::Number>(std::atoi(argv[2])), std::atoi(argv[3]), argv[4]);
  } else if (!std::strcmp(command, "deep") && argc > 2) {
    probe_deep(std::atoi(argv[2]));
  } else if (!std::strcmp(command, "memory")) {
    issue_diagnostic(msg::insufficient_memory);
  } else {
    return 100;
  }
  close_all_files();
  return 0;
}
