/*
 * Maps the classified system error of a failed open to the message that ends the run. Only a
 * refusal without its own message falls back to the general open failure with save_error set, so
 * the system's text is printed too.
 */
#include "driver/diagnostics/open_failure.h"

#include "driver/diagnostics/diagnostics.h"
#include "platform/file_open.h"

OpenFailure open_failure_for(int system_error) {
  switch (platform::classify_open_error(system_error)) {
    case platform::OpenRefusal::not_found: return {msg::file_not_found, false};
    case platform::OpenRefusal::too_many_files: return {msg::open_failure, false};
    case platform::OpenRefusal::access_denied: return {msg::permission_denied, false};
    case platform::OpenRefusal::no_device: return {msg::no_such_device, false};
    case platform::OpenRefusal::bad_name: return {msg::file_name_error, false};
    // These three share the fallback below the switch.
    case platform::OpenRefusal::none:
    case platform::OpenRefusal::in_use:
    case platform::OpenRefusal::other: break;
  }
  return {msg::open_failure, true};
}
