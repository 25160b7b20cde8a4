// Lines of the input file connected to the file channel: the line buffer,
// the carry of bytes already read behind the current line, and the two
// fixed-column steps (skip a column, take a field) on the current line.
#pragma once

#include <cstddef>

#include "driver/input/real_field.h"

struct Channel;

// The first size of the line buffer; it doubles whenever one line does not fit.
#ifndef INPUT_LINE_BUFFER_BYTES
#define INPUT_LINE_BUFFER_BYTES 8192
#endif
constexpr std::size_t kFirstLineBufferBytes = INPUT_LINE_BUFFER_BYTES;

struct InputLines {
  Channel& channel;              // the channel the file is connected to
  char* buffer = nullptr;        // bytes read from the file
  std::size_t capacity = 0;
  const char* line = nullptr;    // current line, without its line feed and a removed carriage return
  std::size_t length = 0;
  std::size_t position = 0;      // column of the next step, counted from 0; may lie beyond the line
  std::size_t carry_begin = 0;   // bytes read behind the current line's line feed
  std::size_t carry_end = 0;
  char padded[kRealInputWidth];  // a field cut short by the line end, filled with blanks

  explicit InputLines(Channel& connected) : channel(connected) {}
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  ~InputLines();
};

// A field's bytes, where they lie in the line (or in `padded`), and their count.
struct Field {
  const char* bytes;
  std::size_t count;
};

// Gets the first line buffer; message 98 when it cannot be had.
void start_input_lines(InputLines& in);

// Gives the line buffer back; the carry and the current line go with it.
void release_input_lines(InputLines& in);

// Makes the next line of the file current, at column 1. Ends the run with
// message 24 at the end of the file or on a line of exactly 0x1A, with 39 when
// the system fails a read and with 98 when the buffer cannot grow.
void next_line(InputLines& in);

// Moves the position one column to the right, whatever the column holds.
inline void skip_column(InputLines& in) { ++in.position; }

// Takes up to `width` bytes (width <= kRealInputWidth, the widest field) from the position: a
// comma ends the field early and is consumed; the end of the line fills the
// field with blanks up to `width`.
Field take_field(InputLines& in, std::size_t width);
