// Integer fields: blanks ignored everywhere, one sign in front, range tested
// after the last byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/input/integer_field.h"

namespace {

constexpr auto success = ConversionOutcome::success;
constexpr auto invalid = ConversionOutcome::invalid_character;
constexpr auto overflow = ConversionOutcome::overflow;

struct Case {
  std::string field;  // padded with blanks to the width
  std::size_t width;
  ConversionOutcome outcome;
  Index value;
};

// Pads to the width and seeds the target with 12345, so a conversion that never writes the target
// is caught.
void expect_conversion(const Case& c) {
  std::string field = c.field;
  if (field.size() < c.width) field.append(c.width - field.size(), ' ');
  Index target = 12345;
  EXPECT_EQ(convert_integer_field(field.data(), field.size(), target), c.outcome) << '"' << field << '"';
  // Any outcome other than success must leave the target at zero.
  EXPECT_EQ(target, c.outcome == success ? c.value : 0) << '"' << field << '"';
}

TEST(IntegerField, ConvertsTheFieldsOfBothWidths) {
  // A sign or blanks with no digits give 0. -2147483648 is accepted while 2147483648 overflows, so
  // the range is judged with the sign applied.
  const std::vector<Case> cases = {
      {"    5", 5, success, 5},
      {"5    ", 5, success, 5},
      {"  1 2", 5, success, 12},
      {"1 2 3", 5, success, 123},
      {"-   1", 5, success, -1},
      {"00042", 5, success, 42},
      {"+0042", 5, success, 42},
      {"-0   ", 5, success, 0},
      {"99999", 5, success, 99999},
      {"-9999", 5, success, -9999},
      {"     ", 5, success, 0},
      {"+", 5, success, 0},
      {"-", 5, success, 0},
      {"  -  ", 5, success, 0},
      {" -2147483648", 12, success, -2147483648},
      {"- 2147483648", 12, success, -2147483648},
      {"2147483647  ", 12, success, 2147483647},
      {"12 34       ", 12, success, 1234},
      {"+2147483647 ", 12, success, 2147483647},
      {" 2147483648 ", 12, overflow, 0},
      {"+2147483648 ", 12, overflow, 0},
      {"-2147483649 ", 12, overflow, 0},
      {"999999999999", 12, overflow, 0},
      {"99999999999x", 12, invalid, 0},
      // An invalid byte wins over digits already out of range.
      {"9999999999 -", 12, invalid, 0},
  };
  for (const Case& c : cases) expect_conversion(c);
}

TEST(IntegerField, EmptyFieldIsZero) {
  Index target = 7;
  // A zero-length field converts to 0 with success.
  EXPECT_EQ(convert_integer_field("", 0, target), success);
  EXPECT_EQ(target, 0);
}

TEST(IntegerField, RejectsEveryByteButBlankSignAndDigit) {
  const std::vector<std::string> texts = {
      "--1", "+-1", "- -", "1-", "1+", "1 -2", "1.0", "1e2", "1E2", "1D2", "A", "a", "0x10", "1_0", ",1",
      "\t", "  \t", "\t1", "1\t", "- \t1", "1\r", "\r1", "1\x1A", std::string("1\0", 2), std::string("\0" "1", 2),
      "1\xA0", "\xA0" "1", "\x80", "\xFF"};
  for (const std::string& text : texts) {
    for (std::size_t width : {5u, 12u}) {
      // Only texts that fit the width are padded and checked.
      if (text.size() <= width) expect_conversion({text, width, invalid, 0});
    }
  }
}

TEST(IntegerField, EveryByteValueAloneOrBesideADigit) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool blank = c == ' ';
    const bool sign = c == '+' || c == '-';
    const bool digit = c >= '0' && c <= '9';
    const Index d = digit ? c - '0' : 0;
    // A lone blank, sign or digit is valid. After a 7, a sign is invalid while a blank leaves 7.
    // For example, byte '3' gives "73", which is 73.
    expect_conversion({std::string{c}, 5, (blank || sign || digit) ? success : invalid, d});
    expect_conversion({std::string{'7', c}, 5, (blank || digit) ? success : invalid, digit ? 70 + d : 7});
  }
}

TEST(IntegerField, ScanSetsMagnitudeOnlyOnSuccess) {
  std::uint64_t magnitude = 99;
  // 2^64 - 1 is the largest magnitude accepted. One more overflows even with a blank inside, and
  // every failure sets the magnitude to 0.
  EXPECT_EQ(scan_unsigned_decimal("18446744073709551615", 20, magnitude), success);
  EXPECT_EQ(magnitude, 18446744073709551615u);
  EXPECT_EQ(scan_unsigned_decimal("1 8446744073709551616", 21, magnitude), overflow);
  EXPECT_EQ(magnitude, 0u);
  EXPECT_EQ(scan_unsigned_decimal("99999999999999999999999x", 24, magnitude), invalid);
  EXPECT_EQ(magnitude, 0u);
  EXPECT_EQ(scan_unsigned_decimal("  ", 2, magnitude), success);
  EXPECT_EQ(magnitude, 0u);
  EXPECT_EQ(scan_unsigned_decimal("", 0, magnitude), success);
  // The unsigned scan has no sign, so '+' is invalid.
  EXPECT_EQ(scan_unsigned_decimal("+1", 2, magnitude), invalid);
}

TEST(IntegerField, ReadsOnlyTheGivenBytes) {
  // The field lies inside a longer line: bytes after it must not count.
  const char line[] = " 12345x";
  Index target = 0;
  // With a length of 5, the trailing 'x' lies outside the field.
  EXPECT_EQ(convert_integer_field(line + 1, 5, target), success);
  EXPECT_EQ(target, 12345);
}

}  // namespace
