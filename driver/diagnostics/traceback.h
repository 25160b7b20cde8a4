// The stack traceback of a fatal diagnostic: a header line and one line per
// frame of the calling thread, innermost first, appended to the diagnostic's
// buffer behind its message line.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes kept free at the end of the buffer for the closing note (the overflow
// note with its two line ends).
constexpr std::size_t kTracebackReserve = 58;

// What the traceback shows of one frame. A null text or a line of 0 or less
// shows as "Unknown"; a null image as blanks.
struct TraceFrame {
  const char* image;
  std::uint64_t pc;
  const char* routine;
  std::int32_t line;
  const char* source;
};

// Appends the traceback of the calling thread. Only one is taken at a time in
// the process: while another thread takes one, nothing is appended.
std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity);

// Fills `frame` with what the traceback shows of frame `i` (innermost first);
// the texts it points to last until the next call.
using DescribeFrame = void (*)(void* context, std::size_t i, TraceFrame& frame);

namespace detail {

// Lays out the header and the lines of frames 0..count-1 behind the `used`
// bytes already in `buffer` (of `capacity` bytes, no terminator); a frame
// whose program counter is 0 ends the list. A line that does not fit the room
// left before the reserve is cut there and followed by the overflow note.
// Returns the new number of bytes used.
std::size_t layout_traceback(char* buffer, std::size_t used, std::size_t capacity, std::size_t count,
                             DescribeFrame describe, void* context);

// The note that stands alone when the frames cannot be described.
std::size_t layout_abnormal_end(char* buffer, std::size_t used, std::size_t capacity);

}  // namespace detail
