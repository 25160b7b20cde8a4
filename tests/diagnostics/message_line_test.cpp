// The message line: catalogue texts, severity prefixes, filled placeholders.
#include <gtest/gtest.h>

#include <string>

#include "driver/diagnostics/message_catalogue.h"

namespace {

// Fills a string of capacity zero bytes, lets format_message_line write into it and trims to the
// length it returns, so any bytes past that length never show up in the result.
std::string line(std::uint32_t number, std::initializer_list<MessageArg> args,
                 std::size_t capacity = 16384) {
  std::string out(capacity, '\0');
  out.resize(format_message_line(out.data(), capacity, number, args));
  return out;
}

// Looks each number up directly in the catalogue, so the texts are checked raw, with their %d and
// %s not yet filled in.
TEST(MessageLine, CatalogueHoldsTheFourteenMessages) {
  struct Entry {
    std::uint32_t number;
    Severity severity;
    const char* text;
  };
  const Entry expected[] = {
      {9, Severity::severe, "permission to access file denied, unit %d, file %s"},
      {24, Severity::severe, "end-of-file during read, unit %d, file %s"},
      {28, Severity::severe, "CLOSE error, unit %d, file %s"},
      {29, Severity::severe, "file not found, unit %d, file %s"},
      {30, Severity::severe, "open failure, unit %d, file %s"},
      {38, Severity::severe, "error during write, unit %d, file %s"},
      {39, Severity::severe, "error during read, unit %d, file %s"},
      {41, Severity::severe, "insufficient virtual memory"},
      {42, Severity::severe, "no such device, unit %d, file %s"},
      {43, Severity::severe, "file name specification error, unit %d, file %s"},
      {47, Severity::severe, "write to READONLY file, unit %d, file %s"},
      {64, Severity::severe, "input conversion error, unit %d, file %s"},
      {98, Severity::severe,
       "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
      {200, Severity::error, "program aborting due to %s event"},
  };
  // ASSERT_NE stops the test at the first missing number, because the two checks after it read
  // through found.
  for (const Entry& e : expected) {
    const CatalogueEntry* found = detail::find_message(e.number);
    ASSERT_NE(found, nullptr) << e.number;
    EXPECT_EQ(found->severity, e.severity) << e.number;
    EXPECT_STREQ(found->text, e.text) << e.number;
  }
  // Number 25 falls between 24 and 28, so a lookup inside the numbered range can still come back
  // empty.
  EXPECT_EQ(detail::find_message(25), nullptr);
}

// Every line reads "rtl: ", the severity word, the number in parentheses, the filled text and a CR
// LF line end, all built at the default capacity of 16384.
TEST(MessageLine, PrefixNumberAndFilledText) {
  struct Case {
    std::string got;
    const char* want;
  };
  // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int, and negating it would give a wider type instead of an int argument.
  const Case cases[] = {
      {line(msg::end_of_file, {10, "/runs/columns.dat"}),
       "rtl: severe (24): end-of-file during read, unit 10, file /runs/columns.dat\r\n"},
      {line(msg::write_error, {-1, "CONOUT$"}),
       "rtl: severe (38): error during write, unit -1, file CONOUT$\r\n"},
      {line(msg::insufficient_memory, {}), "rtl: severe (41): insufficient virtual memory\r\n"},
      {line(msg::program_aborting, {"control-C"}),
       "rtl: error (200): program aborting due to control-C event\r\n"},
      {line(msg::program_aborting, {"window-CLOSE"}),
       "rtl: error (200): program aborting due to window-CLOSE event\r\n"},
      // The string goes in unchanged, blanks and percent signs included.
      {line(msg::input_conversion_error, {10, "a %d b.dat"}),
       "rtl: severe (64): input conversion error, unit 10, file a %d b.dat\r\n"},
      {line(msg::close_error, {-2147483647 - 1, "x"}),
       "rtl: severe (28): CLOSE error, unit -2147483648, file x\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(MessageLine, LongestLineFitsTheMessageOnlyBuffer) {
  // The buffer used when the diagnostic's own cannot be had is 512 bytes.
  std::string name(256, 'n');
  // The line is 18 bytes of prefix, 74 of text around the unit number, 256 of name and 2 of line
  // end, 350 in all, so it comes back whole from a 512-byte buffer.
  std::string got = line(msg::file_buffer_memory, {10, name.c_str()}, 512);
  EXPECT_EQ(got,
            "rtl: severe (98): cannot allocate memory for the file buffer - out of memory, unit "
            "10, file " + name + "\r\n");
}

// At capacity 12 the line end still takes the last two bytes, leaving 10 bytes of text. At
// capacity 1 even the line end does not fit, so nothing is kept.
TEST(MessageLine, CutLineKeepsItsLineEnd) {
  EXPECT_EQ(line(msg::insufficient_memory, {}, 12), "rtl: sever\r\n");
  EXPECT_EQ(line(msg::insufficient_memory, {}, 1), "");
}

}  // namespace
