/*
 * Builds the catalogue table from the RUNTIME_MESSAGES list and formats message lines from it. A
 * line is made by finding the entry with a linear scan, writing the severity prefix, then copying
 * the text one character at a time. Each %d or %s is replaced by the next argument. LineWriter
 * stops two bytes short of the capacity, so the CR LF always fits after a cut line.
 */
#include "driver/diagnostics/message_catalogue.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr CatalogueEntry kCatalogue[] = {
#define CATALOGUE_ENTRY(name, number, severity, text) {number, Severity::severity, text},
    RUNTIME_MESSAGES(CATALOGUE_ENTRY)
#undef CATALOGUE_ENTRY
};

// Appends to a line that keeps two bytes free for its line end.
struct LineWriter {
  char* out;
  std::size_t used;
  std::size_t limit;

  void put(const char* text, std::size_t length) {
    // Copies only what still fits before the limit; once the line is full, every later put copies
    // nothing.
    std::size_t n = length < limit - used ? length : limit - used;
    std::memcpy(out + used, text, n);
    used += n;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
};

}  // namespace

const CatalogueEntry* detail::find_message(std::uint32_t number) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

std::size_t format_message_line(char* out, std::size_t capacity, std::uint32_t number,
                                std::initializer_list<MessageArg> args) {
  // Under two bytes cannot hold even the line end: nothing is written and the length is 0.
  if (capacity < 2) return 0;
  const CatalogueEntry* entry = detail::find_message(number);
  LineWriter line{out, 0, capacity - 2};

  char prefix[48];
  // A number missing from the catalogue is treated as severe, so its line reads "rtl: severe (N):
  // " with no text.
  bool severe = entry == nullptr || entry->severity == Severity::severe;
  std::snprintf(prefix, sizeof prefix, severe ? "rtl: severe (%u): " : "rtl: error (%u): ",
                static_cast<unsigned>(number));
  line.put(prefix);

  const MessageArg* arg = args.begin();
  for (const char* p = entry ? entry->text : ""; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's')) {
      // A placeholder with no argument left is dropped; arguments beyond the placeholders are
      // ignored. Example: 28 with {10, "a.dat"} gives "rtl: severe (28): CLOSE error, unit 10,
      // file a.dat" plus CR LF.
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
      // Skips the placeholder's letter; a '%' followed by anything else is copied as it stands.
      ++p;
      continue;
    }
    line.put(p, 1);
  }
  std::memcpy(out + line.used, "\r\n", 2);
  return line.used + 2;
}
