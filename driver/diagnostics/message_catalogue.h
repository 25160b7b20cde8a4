// The catalogue of the program's run-time messages: one table of name,
// number, severity and text, from which the names of the numbers and the
// catalogue's entries are both made; and the building of a message line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// X(name, number, severity, text). In a text "%d" takes an integer and "%s" a
// string, in the order they stand. A severe message ends the run, with its
// number as exit status; the one error message reports a console event.
#define RUNTIME_MESSAGES(X)                                                                      \
  X(permission_denied, 9, severe, "permission to access file denied, unit %d, file %s")          \
  X(end_of_file, 24, severe, "end-of-file during read, unit %d, file %s")                        \
  X(close_error, 28, severe, "CLOSE error, unit %d, file %s")                                    \
  X(file_not_found, 29, severe, "file not found, unit %d, file %s")                              \
  X(open_failure, 30, severe, "open failure, unit %d, file %s")                                  \
  X(write_error, 38, severe, "error during write, unit %d, file %s")                             \
  X(read_error, 39, severe, "error during read, unit %d, file %s")                               \
  X(insufficient_memory, 41, severe, "insufficient virtual memory")                              \
  X(no_such_device, 42, severe, "no such device, unit %d, file %s")                              \
  X(file_name_error, 43, severe, "file name specification error, unit %d, file %s")              \
  X(write_to_readonly, 47, severe, "write to READONLY file, unit %d, file %s")                   \
  X(input_conversion_error, 64, severe, "input conversion error, unit %d, file %s")              \
  X(file_buffer_memory, 98, severe,                                                              \
    "cannot allocate memory for the file buffer - out of memory, unit %d, file %s")              \
  X(program_aborting, 200, error, "program aborting due to %s event")

// The message numbers by name: msg::end_of_file is 24.
namespace msg {
enum Number : std::uint32_t {
#define MESSAGE_NUMBER(name, number, severity, text) name = number,
  RUNTIME_MESSAGES(MESSAGE_NUMBER)
#undef MESSAGE_NUMBER
};
}  // namespace msg

enum class Severity { error, severe };

struct CatalogueEntry {
  std::uint32_t number;
  Severity severity;
  const char* text;
};

// One value for a placeholder of a message text: "%d" takes an integer,
// "%s" a string, in the order they stand.
struct MessageArg {
  MessageArg(std::int32_t v) : is_text(false), number(v), text(nullptr) {}
  MessageArg(const char* s) : is_text(true), number(0), text(s) {}
  bool is_text;
  std::int32_t number;
  const char* text;
};

// Writes the message line (severity prefix with the number, the text with its
// placeholders filled, CR LF) into `out` and returns its length. A line longer
// than `capacity` is cut, keeping its line end. A number the catalogue lacks
// gets the severe prefix and no text.
std::size_t format_message_line(char* out, std::size_t capacity, std::uint32_t number,
                                std::initializer_list<MessageArg> args);

namespace detail {
// The entry of a message number; null for a number the catalogue lacks.
const CatalogueEntry* find_message(std::uint32_t number);
}  // namespace detail
