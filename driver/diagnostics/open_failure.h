// Which message ends the run when the system refuses to open a file.
#pragma once

#include "driver/diagnostics/message_catalogue.h"

struct OpenFailure {
  msg::Number message;
  bool save_error;  // the system's code goes on the channel for the system-error line
};

// The message for the system error code of the last attempt to open.
OpenFailure open_failure_for(int system_error);
