/*
 * Reads the run's input files through InputLines: each read opens the named file on the channel,
 * starts the line buffer, makes lines current with next_line, and takes each value by skipping one
 * column and converting the field after it. A failed conversion ends the run through
 * report_io_failure on that channel.
 */
#include "driver/input/input_records.h"

#include <cstdint>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/input/input_lines.h"
#include "driver/input/integer_field.h"
#include "driver/input/real_field.h"

namespace {

// With the skipped column in front, two fields of 12 fill columns 2-13 and 15-26.
constexpr std::size_t kSizeFieldWidth = 12;
constexpr std::size_t kIndexFieldWidth = 5;
// A real field without a decimal point takes its last 16 digits as the fraction.
constexpr int kImpliedFractionDigits = 16;

// The file is closed first, then the buffer freed; release leaves the buffer null, so the
// destructor's second release frees nothing.
void close_input_file(InputLines& in) {
  close_channel_file(in.channel);
  release_input_lines(in);
}

void take_index(InputLines& in, std::size_t width, Index& target) {
  skip_column(in);
  const Field field = take_field(in, width);
  // A comma cuts the field short; a line end pads it with blanks.
  if (convert_integer_field(field.bytes, field.count, target) != ConversionOutcome::success)
    report_io_failure(msg::input_conversion_error, in.channel);
}

void take_real(InputLines& in, Real& target) {
  skip_column(in);
  const Field field = take_field(in, kRealInputWidth);
  if (convert_real_field(field.bytes, field.count, kImpliedFractionDigits, target) != ConversionOutcome::success)
    report_io_failure(msg::input_conversion_error, in.channel);
}

}  // namespace

void read_sizes(Channel& channel, Index& nnonzeros, Index& nrow) {
  open_channel_file(channel, "testInfo.dat");
  InputLines in(channel);
  start_input_lines(in);
  next_line(in);
  take_index(in, kSizeFieldWidth, nnonzeros);
  take_index(in, kSizeFieldWidth, nrow);
  close_input_file(in);
}

void read_value_file(Channel& channel, const char* file_name, LineLayout layout, void* target, Index count) {
  open_channel_file(channel, file_name);
  InputLines in(channel);
  start_input_lines(in);
  // The first line is read in every case, also when no value is wanted.
  next_line(in);
  if (layout == LineLayout::index) {
    Index* values = static_cast<Index*>(target);
    for (std::int64_t k = 0; k < count; ++k) {
      // The first line is already current, so only later values need a new line.
      if (k > 0) next_line(in);
      take_index(in, kIndexFieldWidth, values[k]);
    }
  } else {
    Real* values = static_cast<Real*>(target);
    for (std::int64_t k = 0; k < count; ++k) {
      if (k > 0) next_line(in);
      take_real(in, values[k]);
    }
  }
  close_input_file(in);
}
