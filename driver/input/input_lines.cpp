#include "driver/input/input_lines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "platform/file_io.h"

InputLines::~InputLines() { release_input_lines(*this); }

void start_input_lines(InputLines& in) {
  in.buffer = static_cast<char*>(std::malloc(kFirstLineBufferBytes));
  if (in.buffer == nullptr) report_io_failure(msg::file_buffer_memory, in.channel);
  in.capacity = kFirstLineBufferBytes;
  in.line = in.buffer;
  in.length = 0;
  in.position = 0;
  in.carry_begin = in.carry_end = 0;
}

void release_input_lines(InputLines& in) {
  std::free(in.buffer);
  in.buffer = nullptr;
  in.capacity = 0;
  in.line = nullptr;
  in.length = 0;
  in.carry_begin = in.carry_end = 0;
}

namespace {

// Doubles the line buffer, keeping the bytes gathered so far.
void grow_buffer(InputLines& in) {
  if (in.capacity > SIZE_MAX / 2) report_io_failure(msg::file_buffer_memory, in.channel);
  const std::size_t larger = in.capacity * 2;
  char* moved = static_cast<char*>(std::realloc(in.buffer, larger));
  if (moved == nullptr) report_io_failure(msg::file_buffer_memory, in.channel);
  in.buffer = moved;
  in.capacity = larger;
}

// The carry holds no line feed: moves it to the start of the buffer and reads
// the file into the free part until a line feed or the end of the file comes.
// Gives the line's bounds in the buffer; what follows the line feed becomes
// the carry.
void read_line(InputLines& in, std::size_t& begin, std::size_t& end) {
  std::size_t gathered = in.carry_end - in.carry_begin;
  if (gathered > 0 && in.carry_begin > 0) std::memmove(in.buffer, in.buffer + in.carry_begin, gathered);
  in.carry_begin = in.carry_end = 0;
  Channel& channel = in.channel;
  for (;;) {
    if (gathered == in.capacity) grow_buffer(in);
    platform::ReadResult got;
    {
      ChannelTransfer transfer(channel);
      got = platform::read_some(channel.handle, in.buffer + gathered, in.capacity - gathered);
    }
    if (got.error != 0) {
      channel.saved_error = got.error;
      report_io_failure(msg::read_error, channel);
    }
    if (got.count == 0) {
      // End of the file: bytes gathered without a line feed are one last line.
      if (gathered == 0) report_io_failure(msg::end_of_file, channel);
      begin = 0;
      end = gathered;
      return;
    }
    const std::size_t fresh = static_cast<std::size_t>(got.count);
    const void* line_feed = std::memchr(in.buffer + gathered, '\n', fresh);
    gathered += fresh;
    if (line_feed != nullptr) {
      begin = 0;
      end = static_cast<std::size_t>(static_cast<const char*>(line_feed) - in.buffer);
      in.carry_begin = end + 1;
      in.carry_end = gathered;
      return;
    }
  }
}

}  // namespace

void next_line(InputLines& in) {
  std::size_t begin;
  std::size_t end;
  const void* line_feed = in.carry_begin < in.carry_end
                              ? std::memchr(in.buffer + in.carry_begin, '\n', in.carry_end - in.carry_begin)
                              : nullptr;
  if (line_feed != nullptr) {
    begin = in.carry_begin;
    end = static_cast<std::size_t>(static_cast<const char*>(line_feed) - in.buffer);
    in.carry_begin = end + 1;
  } else {
    read_line(in, begin, end);
  }
  if (end > begin && in.buffer[end - 1] == '\r') --end;
  // A line of the single byte 0x1A marks the end of the file.
  if (end - begin == 1 && in.buffer[begin] == '\x1a') report_io_failure(msg::end_of_file, in.channel);
  in.line = in.buffer + begin;
  in.length = end - begin;
  in.position = 0;
}

Field take_field(InputLines& in, std::size_t width) {
  const std::size_t available = in.position < in.length ? in.length - in.position : 0;
  const std::size_t look = available < width ? available : width;
  const char* start = look > 0 ? in.line + in.position : in.padded;
  if (look > 0) {
    if (const void* comma = std::memchr(start, ',', look)) {
      const std::size_t taken = static_cast<std::size_t>(static_cast<const char*>(comma) - start);
      in.position += taken + 1;
      return {start, taken};
    }
  }
  in.position += look;
  if (look == width) return {start, width};
  // The line ended inside the field: blanks make up the width.
  std::memmove(in.padded, start, look);
  std::memset(in.padded + look, ' ', width - look);
  return {in.padded, width};
}
