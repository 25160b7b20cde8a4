#include "driver/output/solution_output.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/output/real_format.h"
#include "platform/file_io.h"

namespace {

constexpr char kSolutionFileName[] = "OutValues.dat";

// One line under construction: room for any line written here (a solution
// line is 28 bytes, the console line 42) plus its line end.
struct OutputLine {
  char bytes[64];
  int length;  // columns written so far; the line end goes behind them
};

void start_line(OutputLine& line) {
  std::memset(line.bytes, ' ', sizeof line.bytes);
  line.length = 0;
}

// Hands the finished line with its CR LF to the system in one write and,
// for the first line of the file, sets the end of the file right behind it.
// The channel is in use meanwhile so a close-down on another thread leaves it
// alone.
void end_line(Channel& channel, OutputLine& line, bool& cut_pending) {
  line.bytes[line.length] = '\r';
  line.bytes[line.length + 1] = '\n';
  int error;
  {
    ChannelTransfer transfer(channel);
    error = platform::write_all(channel.handle, line.bytes, static_cast<std::size_t>(line.length) + 2);
    if (error == 0 && cut_pending) {
      cut_pending = false;
      error = platform::truncate_at_position(channel.handle);
    }
  }
  if (error != 0) {
    channel.saved_error = error;
    report_io_failure(msg::write_error, channel);
  }
  start_line(line);
}

}  // namespace

void write_solution_file(Channel& channel, Index nrow, const Real* TX) {
  open_channel_file(channel, kSolutionFileName, platform::Transfer::write);
  if (channel.read_only) {
    // Nothing is written and nothing cut: the file keeps its content.
    channel.saved_error = 0;
    report_io_failure(msg::write_to_readonly, channel);
  }

  // A disk file is at its start: the end of the first line is where it is
  // cut, so an older, longer file loses everything behind this run's lines.
  // A device or pipe under that name has no end to set.
  struct stat info;
  bool cut_pending = fstat(channel.handle, &info) == 0 && S_ISREG(info.st_mode);
  OutputLine line;
  start_line(line);

  for (Index i = 0; i < nrow; ++i) {
    // The value travels as its bit pattern: no floating-point operation
    // touches it (a signalling NaN stays as it is).
    std::uint64_t bits;
    std::memcpy(&bits, &TX[i], sizeof bits);
    format_real_field(bits, line.bytes + 1);  // column 1 keeps its blank
    line.length = 1 + kRealFieldWidth;
    end_line(channel, line, cut_pending);
  }
  if (nrow <= 0) end_line(channel, line, cut_pending);  // one empty line

  close_channel_file(channel);
}

void write_status_line(std::int32_t status) {
  static constexpr char kText[] = " Solver returned error code ";
  constexpr int kTextLength = sizeof kText - 1;  // 28: the blank and 27 characters
  constexpr int kStatusColumns = 12;

  // Standard output as a channel for the diagnostic of a failed write. The
  // close-down never closes it, so no other thread can take it away.
  Channel channel{-1, "CONOUT$"};
  channel.handle = STDOUT_FILENO;

  OutputLine line;
  start_line(line);
  std::memcpy(line.bytes, kText, kTextLength);
  // Status right-justified in 12 columns; 64-bit so the most negative value negates.
  std::int64_t magnitude = status < 0 ? -static_cast<std::int64_t>(status) : status;
  char* p = line.bytes + kTextLength + kStatusColumns;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (status < 0) *--p = '-';
  line.length = kTextLength + kStatusColumns;
  line.bytes[line.length] = '\r';
  line.bytes[line.length + 1] = '\n';

  const int error = platform::write_all(channel.handle, line.bytes, static_cast<std::size_t>(line.length) + 2);
  // No standard output at all: the line is dropped and the run goes on.
  if (error == 0 || error == EBADF) return;
  channel.saved_error = error;
  report_io_failure(msg::write_error, channel);
}
