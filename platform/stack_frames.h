// The calling thread's stack as a list of program counters, and what the
// loaded images and the executable's debugging information say about each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct StackFrame {
  std::uintptr_t pc;     // where the frame stands: a return address, or the exact
                         // instruction for a frame interrupted by a signal
  bool return_address;   // pc points behind a call
};

// Fills `frames` with the calling thread's frames, innermost first, starting
// with the function that calls this one. Returns how many were filled.
std::size_t capture_stack(StackFrame* frames, std::size_t capacity);

struct FrameDescription {
  char image[256];    // file name (no folder) of the image holding pc; "" when none
  char routine[256];  // routine name; "" when unknown
  int line;           // source line; 0 when unknown
  char source[256];   // source file name (no folder); "" when unknown
};

// Starts the reader of debugging information (once per process; later calls
// give the first answer). False when it cannot be started.
bool start_frame_lookup();

// Describes one frame. Call only after start_frame_lookup() returned true.
// For a frame of inlined calls it names the routine that owns the machine
// frame, with the line of the call within it.
void describe_frame(const StackFrame& frame, FrameDescription& out);

// The name to show for a routine's symbol: a C++ name demangled and without
// its parameter list and clone suffix; any other name unchanged.
void routine_display_name(const char* symbol, char* out, std::size_t size);

}  // namespace platform
