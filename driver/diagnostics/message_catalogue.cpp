#include "driver/diagnostics/message_catalogue.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr CatalogueEntry kCatalogue[] = {
    {msg::permission_denied, Severity::severe, "permission to access file denied, unit %d, file %s"},
    {msg::end_of_file, Severity::severe, "end-of-file during read, unit %d, file %s"},
    {msg::close_error, Severity::severe, "CLOSE error, unit %d, file %s"},
    {msg::file_not_found, Severity::severe, "file not found, unit %d, file %s"},
    {msg::open_failure, Severity::severe, "open failure, unit %d, file %s"},
    {msg::write_error, Severity::severe, "error during write, unit %d, file %s"},
    {msg::read_error, Severity::severe, "error during read, unit %d, file %s"},
    {msg::insufficient_memory, Severity::severe, "insufficient virtual memory"},
    {msg::no_such_device, Severity::severe, "no such device, unit %d, file %s"},
    {msg::file_name_error, Severity::severe, "file name specification error, unit %d, file %s"},
    {msg::write_to_readonly, Severity::severe, "write to READONLY file, unit %d, file %s"},
    {msg::input_conversion_error, Severity::severe, "input conversion error, unit %d, file %s"},
    {msg::file_buffer_memory, Severity::severe,
     "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {msg::program_aborting, Severity::error, "program aborting due to %s event"},
};

// Appends to a line that keeps two bytes free for its line end.
struct LineWriter {
  char* out;
  std::size_t used;
  std::size_t limit;

  void put(const char* text, std::size_t length) {
    std::size_t n = length < limit - used ? length : limit - used;
    std::memcpy(out + used, text, n);
    used += n;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
};

}  // namespace

const CatalogueEntry* find_message(std::uint32_t number) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

bool is_severe(std::uint32_t number) {
  const CatalogueEntry* entry = find_message(number);
  return entry == nullptr || entry->severity == Severity::severe;
}

std::size_t format_message_line(char* out, std::size_t capacity, std::uint32_t number,
                                std::initializer_list<MessageArg> args) {
  if (capacity < 2) return 0;
  const CatalogueEntry* entry = find_message(number);
  LineWriter line{out, 0, capacity - 2};

  char prefix[48];
  bool severe = entry == nullptr || entry->severity == Severity::severe;
  std::snprintf(prefix, sizeof prefix, severe ? "rtl: severe (%u): " : "rtl: error (%u): ",
                static_cast<unsigned>(number));
  line.put(prefix);

  const MessageArg* arg = args.begin();
  for (const char* p = entry ? entry->text : ""; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's')) {
      if (arg != args.end()) {
        if (arg->is_text) {
          line.put(arg->text ? arg->text : "");
        } else {
          char number_text[16];
          std::snprintf(number_text, sizeof number_text, "%d", static_cast<int>(arg->number));
          line.put(number_text);
        }
        ++arg;
      }
      ++p;
      continue;
    }
    line.put(p, 1);
  }
  std::memcpy(out + line.used, "\r\n", 2);
  return line.used + 2;
}
