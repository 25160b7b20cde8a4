// Real fields: the reading of the text and the result bit for bit, including
// the texts whose result is not the nearest double.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/input/real_field.h"

namespace {

constexpr auto success = ConversionOutcome::success;
constexpr auto invalid = ConversionOutcome::invalid_character;
constexpr auto overflow = ConversionOutcome::overflow;

// Every field is padded with blanks to 25 bytes unless a case sets exact_width. kImplied is the
// count of implied fraction digits given to every conversion: text without a point is scaled by
// 10^-16. For example, "1 2 3" reads as 123e-16, and "15D1" reads as 15e-16 x 10^1 = 1.5e-14.
constexpr std::size_t kWidth = 25;
constexpr int kImplied = 16;

// Results are compared as bit patterns, so +0 and -0 are told apart, as are NaNs with and without
// the sign bit.
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

// Both patterns are compared as hex strings so that a failure prints them readably. The buffer
// holds "0x", 16 digits and the terminator.
std::string hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits));
  return text;
}

// Shows a field in failure messages with each byte outside printable ASCII written as \xNN. Tabs,
// byte 0 and high bytes stay visible this way, while blanks are kept as they are.
std::string shown(const std::string& field) {
  std::string out;
  for (unsigned char c : field) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return '"' + out + '"';
}

struct Case {
  std::string text;  // padded with blanks to the width unless `exact_width`
  ConversionOutcome outcome;
  std::uint64_t bits;  // of the Real; unused for invalid character
  bool exact_width = false;
};

// The target is preset to -123.0 so that a result never written shows up as a mismatch. For an
// invalid character only the outcome is checked.
void expect_conversion(const Case& c) {
  std::string field = c.text;
  // With exact_width the text is passed as it stands, which may be shorter than 25 bytes. "" gives
  // a zero-length field, and "Inf" gives a 3-byte field.
  if (!c.exact_width && field.size() < kWidth) field.append(kWidth - field.size(), ' ');
  Real target = -123.0;
  EXPECT_EQ(convert_real_field(field.data(), field.size(), kImplied, target), c.outcome) << shown(field);
  if (c.outcome != invalid) {
    EXPECT_EQ(hex(bits_of(target)), hex(c.bits)) << shown(field);
  }
}

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) expect_conversion(c);
}

// kNaN carries the sign bit: "NaN" and "-NaN" both expect it. kPlusNaN is the pattern expected
// only from an explicit "+NaN".
const std::uint64_t kPlusZero = 0;
const std::uint64_t kMinusZero = 0x8000000000000000u;
const std::uint64_t kPlusInfinity = 0x7FF0000000000000u;
const std::uint64_t kMinusInfinity = 0xFFF0000000000000u;
const std::uint64_t kNaN = 0xFFF8000000000000u;
const std::uint64_t kPlusNaN = 0x7FF8000000000000u;

// The result keeps the embedded byte 0 because std::string counts it in its size.
std::string with_zero_byte(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

TEST(RealField, PlainNumbersAndImpliedFraction) {
  // Blanks inside a number are skipped, so "1 .5" reads as 1.5. Without a point the implied digits
  // apply before the exponent: "1D+309" is 1e-16 x 10^309 = 1e293, which is in range.
  expect_all({
      {"       1.5", success, bits_of(1.5)},
      {"1", success, 0x3C9CD2B297D889BCu},
      {"1.0", success, bits_of(1.0)},
      {"15D1", success, bits_of(1.5e-14)},
      {"1 2 3", success, bits_of(123e-16)},
      {"12345678901234567890", success, 0x40934A4584FD0FE0u},
      {"1234567890123456789012345", success, 0x419D6F34540CA458u, true},
      {"1 .5", success, bits_of(1.5)},
      {"5.", success, bits_of(5.0)},
      {".5", success, bits_of(0.5)},
      {"-.5", success, bits_of(-0.5)},
      {"0.1234567890123456789012D", success, 0x3FBF9ADD3746F65Fu, true},
      {"1D+309", success, bits_of(1.0e293)},
      {"-1.2345678901234567D-05", success, bits_of(-1.2345678901234567e-05)},
      {" 0.1234567890123456E+01", success, bits_of(1.234567890123456)},
  });
}

TEST(RealField, ExponentLettersAndBareSigns) {
  // The exponent letter may be D, E or Q in either case. A sign right after the mantissa digits
  // also starts an exponent, so "1.5-2" is 0.015. Blanks inside the exponent are skipped, and a
  // letter or sign with no digits after it means exponent 0. Leading zeros in the exponent are
  // ignored.
  expect_all({
      {"1.5+2", success, bits_of(150.0)},
      {"1.5 D 2", success, bits_of(150.0)},
      {"1.5e2", success, bits_of(150.0)},
      {"1.5q2", success, bits_of(150.0)},
      {"1.5Q2", success, bits_of(150.0)},
      {"1.5d2", success, bits_of(150.0)},
      {"1.5E 0 2", success, bits_of(150.0)},
      {"1.5-2", success, bits_of(0.015)},
      {"1.5E0-2", success, bits_of(0.015)},
      {"1.5D", success, bits_of(1.5)},
      {"1.5D+", success, bits_of(1.5)},
      {"1.5E-", success, bits_of(1.5)},
      {"1.5+", success, bits_of(1.5)},
      {"1.5-", success, bits_of(1.5)},
      {"1.5D0000002", success, bits_of(150.0)},
      {"1.5D-0000002", success, bits_of(0.015)},
  });
}

TEST(RealField, ZerosAndSignedZeros) {
  // A mantissa with no digits gives +0 whatever sign or exponent is written, as "-", "-E5" and
  // "--5" show. Only a written digit makes a minus sign yield -0, as in "-0" or "-.0".
  expect_all({
      {"", success, kPlusZero, true},
      {std::string(kWidth, ' '), success, kPlusZero, true},
      {"+", success, kPlusZero},
      {"-", success, kPlusZero},
      {".", success, kPlusZero},
      {"-.", success, kPlusZero},
      {"+.E7", success, kPlusZero},
      {"-0", success, kMinusZero},
      {"-.0", success, kMinusZero},
      {"-0D5", success, kMinusZero},
      {"-0.0D-400", success, kMinusZero},
      {"0", success, kPlusZero},
      {"0E1234567", success, kPlusZero},
      {"E5", success, kPlusZero},
      {"-E5", success, kPlusZero},
      {"+D3", success, kPlusZero},
      {"--5", success, kPlusZero},
      {"-+1", success, kPlusZero},
  });
}

TEST(RealField, WhiteSpaceBeforeTheSignOnly) {
  // Other white space is accepted only before the sign. After the sign, or after the number, the
  // same byte is an invalid character, whereas a blank is accepted in those places. A field of
  // nothing but tabs still reads as +0.
  for (char space : {'\t', '\r', '\n', '\v', '\f'}) {
    expect_conversion({std::string{space} + "1.5", success, bits_of(1.5)});
    expect_conversion({std::string{space} + "-1.5", success, bits_of(-1.5)});
    expect_conversion({"-" + std::string{space} + "1.5", invalid, 0});
    expect_conversion({"1.5" + std::string{space}, invalid, 0});
  }
  expect_conversion({"\t\t", success, kPlusZero, true});
}

TEST(RealField, ByteZeroEndsTheText) {
  // A byte 0 ends the text, and nothing after it is examined, even bytes 0xFF. In "1.5D\0 2" the
  // exponent is cut off, so the result is 1.5. A byte 0 inside "NaN" leaves a digitless text that
  // reads as +0, while inside "Infinity" or a NaN suffix it makes the text invalid.
  expect_all({
      {with_zero_byte("1.5", "xyz\t,"), success, bits_of(1.5)},
      {with_zero_byte("1.5", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
       success, bits_of(1.5), true},
      {with_zero_byte("1.5", ""), success, bits_of(1.5), true},
      {with_zero_byte("1.5D", "2"), success, bits_of(1.5)},
      {with_zero_byte("", "1.5"), success, kPlusZero},
      {with_zero_byte("-", "1"), success, kPlusZero},
      {with_zero_byte("Inf", "x"), success, kPlusInfinity},
      {with_zero_byte("NaN", "("), success, kNaN},
      // The byte 0 in place of the second or third letter of NaN.
      {with_zero_byte("N", "aN"), success, kPlusZero},
      {with_zero_byte("-na", "n"), success, kPlusZero},
      {with_zero_byte("Infin", "ity"), invalid, 0},
      {with_zero_byte("NaN(a", ")"), invalid, 0},
  });
}

TEST(RealField, Words) {
  // Inf, Infinity and NaN are accepted in any case; only "+NaN" clears the sign bit. NaN may be
  // followed by an optional parenthesised suffix, with white space allowed before it. A bare tab
  // after NaN is still invalid. A word cut short, a word after a digit or point, or anything after
  // the word but blanks is invalid.
  expect_all({
      {"NaN", success, kNaN},
      {"nan", success, kNaN},
      {"NAN", success, kNaN},
      {"-NaN", success, kNaN},
      {"+NaN", success, kPlusNaN},
      {"+ NaN", success, kPlusNaN},
      {"NaN(abc_1)", success, kNaN},
      {"NaN (x)", success, kNaN},
      {"NaN\t(x)", success, kNaN},
      {"NaN()", success, kNaN},
      {"+NaN(Z9)  ", success, kPlusNaN},
      {"Inf", success, kPlusInfinity},
      {"inf", success, kPlusInfinity},
      {"INFINITY", success, kPlusInfinity},
      {"+Infinity", success, kPlusInfinity},
      {"-Inf", success, kMinusInfinity},
      {"- Inf", success, kMinusInfinity},
      {"Inf", success, kPlusInfinity, true},
      {"Infinity", success, kPlusInfinity, true},
      {"NaN", success, kNaN, true},
      {"Infinit", invalid, 0},
      {"Infinit", invalid, 0, true},
      {"Infi", invalid, 0, true},
      {"Infx", invalid, 0},
      {"Inf x", invalid, 0},
      {"Infinityx", invalid, 0},
      {"In", invalid, 0},
      {"In", invalid, 0, true},
      {"I", invalid, 0},
      {"0Inf", invalid, 0},
      {".Inf", invalid, 0},
      {"1Inf", invalid, 0},
      {"1NaN", invalid, 0},
      {"NaN(a b)", invalid, 0},
      {"NaN(", invalid, 0},
      {"NaN)", invalid, 0},
      {"NaN((x))", invalid, 0},
      {"NaN(x)y", invalid, 0},
      {"NaNx(y)", invalid, 0},
      {"NaN\t", invalid, 0},
      {"Na", invalid, 0},
      {"Na", invalid, 0, true},
      {"N", invalid, 0, true},
      {"Nax", invalid, 0},
  });
}

TEST(RealField, InvalidCharacters) {
  // Each text holds a byte the number grammar rejects. Examples are a second exponent letter, a
  // point in the exponent, another letter such as F or P, and a sign after exponent digits.
  // "1.5E1-2" is rejected here, while "1.5E0-2" above reads as 0.015.
  for (const char* text : {"1.5DD", "1.5D+-2", "1.5D2.", "1.5D2-1", "1.5-0-2", "1.5E1-2", "1.2.3", "1_0", "0x10",
                           "1.5F", "1.5P2", "1/2", "1.5\x1A", "1.5\xA0", "1,5", "1.5E2x", "1.5\x80", "+-+1"}) {
    expect_conversion({text, invalid, 0});
  }
}

TEST(RealField, RangeLimits) {
  // Past the largest finite double the outcome is overflow, and a signed infinity is still stored.
  // Below the range the result rounds to a signed zero and counts as success. Half the smallest
  // subnormal (about 4.94e-324) is about 2.47e-324, so "2.4D-324" gives zero and "2.5D-324" gives
  // the smallest subnormal. Leading exponent zeros do not cause overflow: "1E00…05" is 1e-16 x
  // 10^5 = 1e-11.
  expect_all({
      {"1.7976931348623158D+308", success, 0x7FEFFFFFFFFFFFFFu},
      {"-1.7976931348623158D+308", success, 0xFFEFFFFFFFFFFFFFu},
      {"1.7976931348623159D+308", overflow, kPlusInfinity},
      {"-1.7976931348623159D+308", overflow, kMinusInfinity},
      {"1.8E308", overflow, kPlusInfinity},
      {"0.1D+310", overflow, kPlusInfinity},
      {"1E1000000", overflow, kPlusInfinity},
      {"-1E1000000", overflow, kMinusInfinity},
      {"1E999999", overflow, kPlusInfinity},
      {"1E0000000000000000000005", success, bits_of(1e-11)},
      {"2.2250738585072011D-308", success, 0x000FFFFFFFFFFFFFu},
      {"2.2250738585072012D-308", success, 0x0010000000000000u},
      {"2.4D-324", success, kPlusZero},
      {"-2.4D-324", success, kMinusZero},
      {"2.5D-324", success, 0x0000000000000001u},
      {"1.0D-323", success, 0x0000000000000002u},
      {"-1D-400", success, kMinusZero},
      {"1E-1000000", success, kPlusZero},
      {"-1E-1000000", success, kMinusZero},
      {"1E-999999", success, kPlusZero},
  });
}

// Texts where the result is defined bit for bit although it need not be the
// nearest double.
TEST(RealField, ApproximateCasesBitForBit) {
  // The first two texts denote the same value, yet the expected patterns differ in the last bit.
  // This shows that the result depends on how the value is written, not only on its value.
  expect_all({
      {"10611872579595017.", success, 0x4342D9B88FC11584u},
      {"1.06118725795950170D+16", success, 0x4342D9B88FC11585u},
      {"4555383041420766447+51", success, 0x4B13062FD30488C1u},
      {"1.056876613931883815D+181", success, 0x6584603B377925B3u, true},
      {"6.07530288070084635D-274", success, 0x073508BAEC15426Au},
      {"2.6482192259404731268D-16", success, 0x3CB3151A2BD2ED1Du, true},
  });
}

// Exponents at the edges of a field: a sign or letter with no digits after
// it, a letter in the last byte, three and eight exponent digits.
TEST(RealField, ExponentsAtTheFieldEdges) {
  // 25-byte fields whose last byte is an exponent letter or sign read as exponent 0. Exponents of
  // eight digits still decide between overflow and a zero result. "7+" is 7 x 10^-16 by the
  // implied digits.
  expect_all({
      {"0-", success, kPlusZero},
      {"-0-", success, kMinusZero},
      {"7+", success, bits_of(7e-16)},
      {"  1.2345678901234567890D", success, bits_of(1.234567890123456789), true},
      {"   1.234567890123456789-", success, bits_of(1.234567890123456789), true},
      {"      1.2345678901234567E", success, bits_of(1.2345678901234567), true},
      {"    1.2345678901234567+1", success, bits_of(12.345678901234567), true},
      {"  1.2345678901234567D-100", success, bits_of(1.2345678901234567e-100), true},
      {"1.5D00000003", success, bits_of(1500.0)},
      {"1.5D-0000300", success, bits_of(1.5e-300)},
      {"1.5D+12345678", overflow, kPlusInfinity},
      {"1.5D-12345678", success, kPlusZero},
  });
}

TEST(RealField, NanSuffix) {
  struct SuffixCase {
    const char* text;
    std::size_t count;
  };
  // The count is the number of bytes taken for optional white space plus a parenthesised run of
  // letters, digits and underscores. It is 0 when no complete, well-formed suffix follows. White
  // space alone is not taken, and "(A)rest" stops after the closing parenthesis.
  for (const SuffixCase& c : std::vector<SuffixCase>{
           {"(abc_1)", 7}, {" (x)", 4}, {"\t\n\v\f\r (x)", 9}, {"()", 2}, {"(A)rest", 3}, {"", 0}, {"   ", 0},
           {"(a b)", 0}, {"(", 0}, {"(abc", 0}, {")", 0}, {"x(a)", 0}, {"((a))", 0}, {"(a-b)", 0}}) {
    EXPECT_EQ(scan_nan_suffix(c.text, std::char_traits<char>::length(c.text)), c.count) << c.text;
  }
  // The four bytes are "(a", byte 0 and ")". The byte 0 inside the parentheses makes the suffix
  // not count.
  EXPECT_EQ(scan_nan_suffix(with_zero_byte("(a", ")").data(), 4), 0u);
  // Only the given bytes count: the closing parenthesis lies beyond them.
  EXPECT_EQ(scan_nan_suffix("(ab)", 3), 0u);
}

TEST(RealField, ReadsOnlyTheGivenBytes) {
  // The text starts after the leading blank. Five bytes are "1.5D2", which reads as 150. Two bytes
  // are "1.", which reads as 1.0, so the bytes beyond the given length are never read.
  const char line[] = " 1.5D2x";
  Real target = 0;
  EXPECT_EQ(convert_real_field(line + 1, 5, kImplied, target), success);
  EXPECT_EQ(target, 150.0);
  EXPECT_EQ(convert_real_field(line + 1, 2, kImplied, target), success);
  EXPECT_EQ(target, 1.0);
}

TEST(RealField, ImpliedDigitsApplyOnlyWithoutAPoint) {
  Real target = 0;
  // With a point the implied count is ignored: "123." stays 123. At the far ends of int, the
  // implied count INT_MIN scales 123 up past the range and gives overflow, while INT_MAX scales it
  // down to +0.
  EXPECT_EQ(convert_real_field("123", 3, 2, target), success);
  EXPECT_EQ(target, 1.23);
  EXPECT_EQ(convert_real_field("123.", 4, 2, target), success);
  EXPECT_EQ(target, 123.0);
  EXPECT_EQ(convert_real_field("123E1", 5, 0, target), success);
  EXPECT_EQ(target, 1230.0);
  // Far out implied counts decide by the range rules, in either reading.
  const std::string wide = "                      123";
  EXPECT_EQ(convert_real_field(wide.data(), wide.size(), std::numeric_limits<int>::min(), target), overflow);
  EXPECT_EQ(convert_real_field(wide.data(), wide.size(), std::numeric_limits<int>::max(), target), success);
  EXPECT_EQ(bits_of(target), kPlusZero);
}

}  // namespace
