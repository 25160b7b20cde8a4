// The file channel: the one numbered channel (10) through which every file of
// the program is opened, transferred and closed, one file at a time. The
// standard output channel (-1, "CONOUT$") of the console status line is a
// channel too, for its diagnostics.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/file_open.h"
#include "platform/process.h"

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

// Channel 10, one for the process: the main program hands it to the reader
// and the writer of the files, and the close-down on any thread closes the
// file it finds connected.
Channel& file_channel();

// A system read, write or close in progress on the channel, for as long as
// the object lives; the close-down passes over a channel in use. When the
// close-down on another thread has claimed the channel first, the process is
// ending: the constructor waits for that and never returns.
struct ChannelTransfer {
  explicit ChannelTransfer(Channel& used) : channel(used) {
    if (channel.busy.exchange(true)) platform::wait_for_process_end();
  }
  ~ChannelTransfer() { channel.busy.store(false); }
  ChannelTransfer(const ChannelTransfer&) = delete;
  ChannelTransfer& operator=(const ChannelTransfer&) = delete;

  Channel& channel;
};

// Resolves the fixed name, opens the file (creating it when missing, with the
// read-only fallbacks) and connects it to the channel. Ends the run on a
// refusal. `transfer` says whether the file is to be read or written (a FIFO
// is opened for that direction alone).
void open_channel_file(Channel& channel, const char* fixed_name,
                       platform::Transfer transfer = platform::Transfer::read);

// Closes the connected file without any write; ends the run with message 28
// when the system refuses.
void close_channel_file(Channel& channel);
