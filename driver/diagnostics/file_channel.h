// The file channel: the one numbered channel (10) through which every file of
// the program is opened, transferred and closed, one file at a time; and the
// standard output channel (-1, "CONOUT$") of the console status line.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/file_open.h"

// Longest resolved file name kept; a longer absolute path falls back to the bare name.
constexpr int kMaxResolvedName = 256;

struct Channel {
  std::int32_t number;                 // 10 for files, -1 for standard output
  char name[kMaxResolvedName + 1];     // resolved file name, or "CONOUT$"
  int handle = -1;                     // system handle (file descriptor); -1 when free
  bool read_only = false;              // the open had to fall back to read access
  int saved_error = 0;                 // system error code (errno) of the failed operation, 0 when none
  std::atomic<bool> busy{false};       // held around a transfer, or for good by the close-down that closed it
};

// The process-wide channels.
Channel& file_channel();    // number 10
Channel& stdout_channel();  // number -1, "CONOUT$"

// Claims the channel for one system read or write. When the close-down on
// another thread has claimed it first, the process is ending: the caller
// waits for that and never returns.
void begin_transfer(Channel& channel);
void end_transfer(Channel& channel);

// Resolves the fixed name, opens (creating when missing, with the read-only
// fallbacks) and connects channel 10. Ends the run on a refusal. `transfer`
// says whether the file is to be read or written (a FIFO is opened for that
// direction alone).
void open_channel_file(const char* fixed_name, platform::Transfer transfer = platform::Transfer::read);

// Closes the file connected to channel 10 without any write; ends the run
// with message 28 when the system refuses.
void close_channel_file();
