// Fuzzes the record reader: the bytes of one input file go through the real
// line, field and conversion code, and the values read (or the numbered
// diagnostic that ends the read) must match a plain model of the line and
// field rules. The file channel, the diagnostics and the system read are
// stand-ins here: the read hands the file out in chunks of varying size and
// can fail at a chosen byte, and a diagnostic comes back as an exception.
//
// Input: byte 0 selects the reader (bits 0-1: sizes, index layout, real
// layout, bare lines) and bit 2 a read failure; byte 1 the count of values
// (signed); byte 2 the largest chunk a read returns (0: no limit); byte 3
// where the failing read starts; the rest is the file.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"
#include "driver/input/input_lines.h"
#include "driver/input/input_records.h"
#include "driver/input/integer_field.h"
#include "driver/input/real_field.h"
#include "platform/file_io.h"

namespace {

constexpr int kHandle = 7;
constexpr std::size_t kNoFailure = SIZE_MAX;

struct Diagnostic {
  std::uint32_t number;
};

struct FakeFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  std::size_t max_chunk = 0;
  std::size_t fail_at = kNoFailure;
  std::uint32_t random = 1;
};

FakeFile file;
Channel channel;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

// ---- the model ------------------------------------------------------------

struct ModelLine {
  std::string bytes;        // without the line feed and one removed carriage return
  std::size_t needs_bytes;  // bytes of the file that must have been delivered to have it
  bool needs_end;           // the last line without a line feed: the end of the file must be seen
};

std::vector<ModelLine> split_lines(const std::uint8_t* data, std::size_t size) {
  std::vector<ModelLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back({std::string(reinterpret_cast<const char*>(data) + start, i - start), i + 1, false});
      start = i + 1;
    }
  }
  if (start < size) lines.push_back({std::string(reinterpret_cast<const char*>(data) + start, size - start), size, true});
  for (ModelLine& line : lines)
    if (!line.bytes.empty() && line.bytes.back() == '\r') line.bytes.pop_back();
  return lines;
}

struct ModelReader {
  explicit ModelReader(const std::vector<ModelLine>& file_lines) : lines(file_lines) {}
  std::vector<ModelLine> lines;
  std::size_t next = 0;
  std::string line;
  std::size_t position = 0;

  // Throws the diagnostic the real reader must give for the next line.
  void next_line() {
    const bool failing = file.fail_at != kNoFailure;
    if (next >= lines.size()) throw Diagnostic{failing ? msg::read_error : msg::end_of_file};
    const ModelLine& l = lines[next];
    if (failing && (l.needs_end || l.needs_bytes > file.fail_at)) throw Diagnostic{msg::read_error};
    ++next;
    if (l.bytes == "\x1a") throw Diagnostic{msg::end_of_file};
    line = l.bytes;
    position = 0;
  }

  std::string take_field(std::size_t width) {
    std::string field;
    for (std::size_t taken = 0; taken < width; ++taken) {
      if (position >= line.size()) return field + std::string(width - field.size(), ' ');
      const char c = line[position++];
      if (c == ',') return field;
      field += c;
    }
    return field;
  }
};

// ---- the stand-ins ----------------------------------------------------------

std::uint32_t next_random() {
  file.random = file.random * 1103515245u + 12345u;
  return file.random >> 16;
}

}  // namespace

void open_channel_file(Channel& used, const char* fixed_name, platform::Transfer) {
  if (&used != &channel) broken("open on another channel");
  if (channel.handle != -1) broken("open while a file is connected");
  std::snprintf(channel.name, sizeof channel.name, "%s", fixed_name);
  channel.handle = kHandle;
}

void close_channel_file(Channel& used) {
  if (&used != &channel) broken("close on another channel");
  if (channel.handle != kHandle) broken("close without an open file");
  channel.handle = -1;
}

void report_io_failure(msg::Number number, Channel& failed) {
  if (&failed != &channel) broken("diagnostic for another channel");
  if ((number == msg::read_error) != (failed.saved_error == EIO)) broken("saved system error");
  failed.saved_error = 0;
  throw Diagnostic{number};
}

namespace platform {
// Only a transfer on a channel already in use waits for the process end.
void wait_for_process_end() { broken("transfer on a busy channel"); }

ReadResult read_some(int handle, void* buffer, std::size_t size) {
  if (handle != kHandle || !channel.busy.load()) broken("read outside a busy channel");
  if (size == 0) broken("read of no bytes");
  if (file.offset == file.fail_at) return {0, EIO};
  std::size_t n = std::min(size, file.size - file.offset);
  if (file.max_chunk != 0) n = std::min<std::size_t>(n, 1 + next_random() % file.max_chunk);
  if (file.fail_at != kNoFailure) n = std::min(n, file.fail_at - file.offset);
  std::memcpy(buffer, file.data + file.offset, n);
  file.offset += n;
  return {static_cast<std::int64_t>(n), 0};
}
}  // namespace platform

namespace {

// Runs `read` and gives the diagnostic number it ended with, 0 for none.
template <typename Read>
std::uint32_t outcome_of(Read read) {
  try {
    read();
  } catch (const Diagnostic& diagnostic) {
    return diagnostic.number;
  }
  return 0;
}

void check_lines(const std::vector<ModelLine>& model) {
  ModelReader reader(model);
  InputLines in(channel);
  start_input_lines(in);
  for (;;) {
    const std::uint32_t expected = outcome_of([&] { reader.next_line(); });
    const std::uint32_t got = outcome_of([&] { next_line(in); });
    if (got != expected) broken("line outcome");
    if (got != 0) return;
    if (std::string(in.line, in.length) != reader.line) broken("line bytes");
  }
}

void check_sizes(const std::vector<ModelLine>& model) {
  ModelReader reader(model);
  Index expected[2] = {0, 0};
  const std::uint32_t expected_outcome = outcome_of([&] {
    reader.next_line();
    for (Index& target : expected) {
      ++reader.position;
      const std::string field = reader.take_field(12);
      if (convert_integer_field(field.data(), field.size(), target) != ConversionOutcome::success)
        throw Diagnostic{msg::input_conversion_error};
    }
  });
  Index got[2] = {0, 0};
  const std::uint32_t got_outcome = outcome_of([&] { read_sizes(channel, got[0], got[1]); });
  if (got_outcome != expected_outcome) broken("sizes outcome");
  if (got_outcome == 0 && (got[0] != expected[0] || got[1] != expected[1])) broken("sizes values");
}

template <typename Value>
void check_values(const std::vector<ModelLine>& model, LineLayout layout, Index count) {
  ModelReader reader(model);
  std::vector<Value> expected;
  const std::uint32_t expected_outcome = outcome_of([&] {
    reader.next_line();
    for (Index k = 0; k < count; ++k) {
      if (k > 0) reader.next_line();
      ++reader.position;
      Value value{};
      ConversionOutcome outcome;
      if constexpr (sizeof(Value) == sizeof(Index)) {
        const std::string field = reader.take_field(5);
        outcome = convert_integer_field(field.data(), field.size(), value);
      } else {
        const std::string field = reader.take_field(25);
        outcome = convert_real_field(field.data(), field.size(), 16, value);
      }
      if (outcome != ConversionOutcome::success) throw Diagnostic{msg::input_conversion_error};
      expected.push_back(value);
    }
  });
  std::vector<Value> got(count > 0 ? static_cast<std::size_t>(count) : 0);
  const std::uint32_t got_outcome =
      outcome_of([&] { read_value_file(channel, "fuzz.dat", layout, got.data(), count); });
  if (got_outcome != expected_outcome) broken("values outcome");
  if (!expected.empty() && std::memcmp(got.data(), expected.data(), expected.size() * sizeof(Value)) != 0)
    broken("values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int reader = data[0] & 3;
  const bool fail = (data[0] & 4) != 0;
  const Index count = static_cast<std::int8_t>(data[1]);
  file = FakeFile{};
  file.data = data + 4;
  file.size = size - 4;
  file.max_chunk = data[2];
  file.random = data[2] + 1u;
  if (fail) file.fail_at = file.size == 0 ? 0 : data[3] % (file.size + 1);
  channel.number = 10;
  channel.handle = -1;
  channel.saved_error = 0;

  const std::vector<ModelLine> model = split_lines(file.data, file.size);
  switch (reader) {
    case 0: check_sizes(model); break;
    case 1: check_values<Index>(model, LineLayout::index, count); break;
    case 2: check_values<Real>(model, LineLayout::real, count); break;
    default:
      open_channel_file(channel, "fuzz.dat");
      check_lines(model);
      break;
  }
  // A diagnostic leaves the file connected, as it does in the program.
  channel.handle = -1;
  if (channel.busy.load()) broken("channel left busy");
  return 0;
}
