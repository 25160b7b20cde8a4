#include "driver/diagnostics/file_channel.h"

#include <cstdio>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/open_failure.h"
#include "platform/file_io.h"
#include "platform/file_open.h"

namespace {

constinit Channel file_channel_state{10, ""};

}  // namespace

Channel& file_channel() { return file_channel_state; }

void open_channel_file(Channel& channel, const char* fixed_name, platform::Transfer transfer) {
  channel.read_only = false;
  channel.saved_error = 0;
  // The absolute path when it fits the name field, else the name as given
  // (relative to the working directory). Only a given name longer than the
  // field itself is stored cut, and the open still uses it whole.
  const char* open_name = channel.name;
  if (!platform::absolute_name(fixed_name, channel.name, sizeof channel.name)) {
    std::snprintf(channel.name, sizeof channel.name, "%s", fixed_name);
    open_name = fixed_name;
  }

  platform::OpenResult opened = platform::open_file(open_name, platform::OpenAccess::read_write, transfer);
  platform::OpenRefusal why = platform::classify_open_error(opened.error);
  if (why == platform::OpenRefusal::access_denied || why == platform::OpenRefusal::in_use) {
    // Reading alone may still be allowed (POSIX has no share modes, so the
    // retry after a file in use is the same read-only open).
    opened = platform::open_file(open_name, platform::OpenAccess::read_only, transfer);
    channel.read_only = opened.handle >= 0;
  }
  if (opened.handle >= 0) {
    channel.handle = opened.handle;
    return;
  }
  OpenFailure failure = open_failure_for(opened.error);
  if (failure.save_error) channel.saved_error = opened.error;
  report_io_failure(failure.message, channel);
}

void close_channel_file(Channel& channel) {
  int failed;
  {
    ChannelTransfer transfer(channel);
    failed = platform::close_handle(channel.handle);
    // The descriptor is gone even when the close reports an error, so the
    // close-down must not try it again.
    channel.handle = -1;
    channel.read_only = false;
  }
  if (failed != 0) {
    channel.saved_error = failed;
    report_io_failure(msg::close_error, channel);
  }
}
