// The 25-character text of a Real: fixed cases, and random bit patterns
// compared with an exact rounding done here in big-integer arithmetic, under
// every rounding mode.
#include "driver/output/real_format.h"
#include "tests/input/big_unsigned.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// The buffer is filled with '#' before the call, so a write past kRealFieldWidth bytes shows up as
// a changed byte.
std::string field_of(std::uint64_t bits) {
  char field[kRealFieldWidth + 8];
  std::memset(field, '#', sizeof field);
  format_real_field(bits, field);
  // Bytes behind the 25 must stay untouched.
  for (std::size_t i = kRealFieldWidth; i < sizeof field; ++i) EXPECT_EQ(field[i], '#');
  return std::string(field, kRealFieldWidth);
}

// blanks is the count of leading blanks in the expected field; together with text it must total
// exactly kRealFieldWidth bytes, which the test asserts before comparing.
struct FieldCase {
  const char* what;
  std::uint64_t bits;
  int blanks;
  const char* text;
};

// A value is written as 0.DDDDDDDDDDDDDDDDD±EE, with 16 digits and at least two exponent digits. A
// third exponent digit or a minus sign each take one leading blank. Every NaN, whatever its sign
// or payload, is written "NaN", and -0 is written like +0.
const FieldCase kFieldCases[] = {
    {"one", bits_of(1.0), 3, "0.1000000000000000D+01"},
    {"minus one", bits_of(-1.0), 2, "-0.1000000000000000D+01"},
    {"one and a half", bits_of(1.5), 3, "0.1500000000000000D+01"},
    {"nearest to 0.1", bits_of(0.1), 3, "0.1000000000000000D+00"},
    {"nearest to 0.3 carry through nines", bits_of(0.3), 3, "0.3000000000000000D+00"},
    {"nearest to 123.456", bits_of(123.456), 3, "0.1234560000000000D+03"},
    {"nearest to 1/3", 0x3FD5555555555555u, 3, "0.3333333333333333D+00"},
    {"nearest to -2.5e-5", bits_of(-2.5e-5), 2, "-0.2500000000000000D-04"},
    {"minus 123456789", bits_of(-123456789.0), 2, "-0.1234567890000000D+09"},
    {"plus zero", 0x0000000000000000u, 3, "0.0000000000000000D+00"},
    {"minus zero", 0x8000000000000000u, 3, "0.0000000000000000D+00"},
    {"two to the 53", bits_of(9007199254740992.0), 3, "0.9007199254740992D+16"},
    {"halfway even digit stays", bits_of(1125899906842624.5), 3, "0.1125899906842624D+16"},
    {"halfway odd digit rounds up", bits_of(1125899906842625.5), 3, "0.1125899906842626D+16"},
    {"two to the -23 halfway", bits_of(0x1p-23), 3, "0.1192092895507812D-06"},
    {"just below a halfway case", bits_of(1.6810421176017035e104), 2, "0.1681042117601703D+105"},
    {"nearest to 1e23", bits_of(1e23), 3, "0.9999999999999999D+23"},
    {"nearest to 1e-305 carry raises E", bits_of(1e-305), 2, "0.1000000000000000D-304"},
    {"nearest to 1e-99", bits_of(1e-99), 3, "0.1000000000000000D-98"},
    {"nearest to 1e-100", bits_of(1e-100), 3, "0.1000000000000000D-99"},
    {"nearest to 1e99", bits_of(1e99), 2, "0.1000000000000000D+100"},
    {"nearest to 1e100", bits_of(1e100), 2, "0.1000000000000000D+101"},
    {"nearest to -1e100", bits_of(-1e100), 1, "-0.1000000000000000D+101"},
    {"below nearest to 1e100", bits_of(1e100) - 1, 2, "0.9999999999999998D+100"},
    {"largest finite", bits_of(DBL_MAX), 2, "0.1797693134862316D+309"},
    {"largest finite negative", bits_of(-DBL_MAX), 1, "-0.1797693134862316D+309"},
    {"smallest normal", bits_of(DBL_MIN), 2, "0.2225073858507201D-307"},
    {"largest subnormal", 0x000FFFFFFFFFFFFFu, 2, "0.2225073858507201D-307"},
    {"subnormal nearest to 2.5e-310", bits_of(2.5e-310), 2, "0.2500000000000017D-309"},
    {"smallest subnormal", 0x0000000000000001u, 2, "0.4940656458412465D-323"},
    {"smallest subnormal negative", 0x8000000000000001u, 1, "-0.4940656458412465D-323"},
    {"quiet NaN", 0x7FF8000000000000u, 22, "NaN"},
    {"negative quiet NaN", 0xFFF8000000000000u, 22, "NaN"},
    {"signalling NaN", 0x7FF0000000000001u, 22, "NaN"},
    {"negative signalling NaN with payload", 0xFFF4000000abcdefu, 22, "NaN"},
    {"negative signalling NaN lowest payload", 0xFFF0000000000001u, 22, "NaN"},
    {"all ones NaN", 0xFFFFFFFFFFFFFFFFu, 22, "NaN"},
    {"positive infinity", 0x7FF0000000000000u, 17, "Infinity"},
    {"negative infinity", 0xFFF0000000000000u, 16, "-Infinity"},
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.what; }

class FieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTable, Writes25Bytes) {
  const FieldCase& c = GetParam();
  const std::string expected = std::string(c.blanks, ' ') + c.text;
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRealFieldWidth)) << c.what;
  EXPECT_EQ(field_of(c.bits), expected) << c.what;
}

// Parameter names may hold only letters, digits and underscores, so any other byte of the
// description becomes '_'.
std::string case_name(const ::testing::TestParamInfo<FieldCase>& info) {
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FieldTable, ::testing::ValuesIn(kFieldCases), case_name);

// Formatting a signalling NaN and a subnormal must leave the FE_INVALID flag clear after it has
// been cleared.
TEST(FormatRealField, SignallingNaNRaisesNoException) {
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(field_of(0x7FF0000000000001u), std::string(22, ' ') + "NaN");
  EXPECT_EQ(field_of(0x0000000000000001u), "  0.4940656458412465D-323");
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
}

// ---------------------------------------------------------------------------
// Exact reference: |v| = m x 2^q is scaled by 10^(16-E) as the fraction
// num / den of two big integers, and the quotient rounded half to even.

constexpr std::uint64_t kTen15 = 1000000000000000u;
constexpr std::uint64_t kTen16 = 10000000000000000u;

// The exact 16-digit rounding of a finite nonzero magnitude: digits D in
// [10^15, 10^16) and E with value ~ 0.D x 10^E.
void exact_round(std::uint64_t bits, std::uint64_t& D, int& E) {
  // A subnormal (field 0) has no hidden bit and q = -1074. Otherwise q = field - 1075. For
  // example, 1.0 has field 1023, m = 2^52 and q = -52.
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFFu;
  const std::uint64_t m = field == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int q = field == 0 ? -1074 : field - 1075;

  // E is estimated from log10(m) + q x log10(2). Floating rounding can make this off by one, which
  // the loop below corrects.
  E = static_cast<int>(std::floor(std::log10(static_cast<double>(m)) + q * 0.30102999566398120)) + 1;
  BigUnsigned num, den;
  for (;;) {
    // num/den equals m x 2^q x 10^(16-E). Negative powers move into den so that both stay
    // integers.
    const int s = 16 - E;
    num = big_from(m);
    shift_left(num, q > 0 ? q : 0);
    multiply_power(num, 10, s > 0 ? s : 0);
    den = big_from(1);
    shift_left(den, q < 0 ? -q : 0);
    multiply_power(den, 10, s < 0 ? -s : 0);
    BigUnsigned low = den, high = den;
    multiply_u64(low, kTen15);
    multiply_u64(high, kTen16);
    // E is adjusted until 10^15 <= num/den < 10^16, so that the integer part has exactly 16
    // digits.
    if (compare(num, low) < 0) {
      --E;
    } else if (compare(num, high) >= 0) {
      ++E;
    } else {
      break;
    }
  }
  BigUnsigned rest;
  // The quotient is truncated, and then twice the remainder is compared with den. More than half
  // rounds up. Exactly half rounds up only an odd D, which gives half to even: ...624.5 stays
  // ...624, while ...625.5 becomes ...626.
  D = divide(num, den, rest);
  shift_left(rest, 1);
  const int c = compare(rest, den);
  if (c > 0 || (c == 0 && (D & 1) != 0)) ++D;
  // Rounding 9999999999999999 up gives 10^16, which has 17 digits. It is rewritten as 10^15 with E
  // one higher, as in the 1e-305 case.
  if (D == kTen16) {
    D = kTen15;
    ++E;
  }
}

std::string expected_field(std::uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFu;
  char text[64];
  // Above the infinity pattern the exponent is all ones and the fraction is nonzero, which is a
  // NaN. %25s right-aligns each text in the 25-byte field.
  if (magnitude > 0x7FF0000000000000u) {
    std::snprintf(text, sizeof text, "%25s", "NaN");
  } else if (magnitude == 0x7FF0000000000000u) {
    std::snprintf(text, sizeof text, "%25s", negative ? "-Infinity" : "Infinity");
  } else if (magnitude == 0) {
    std::snprintf(text, sizeof text, "%25s", "0.0000000000000000D+00");
  } else {
    std::uint64_t D;
    int E;
    exact_round(magnitude, D, E);
    char body[48];
    // %02d gives at least two exponent digits, and a third when |E| >= 100.
    std::snprintf(body, sizeof body, "%s0.%016lluD%c%02d", negative ? "-" : "",
                  static_cast<unsigned long long>(D), E < 0 ? '-' : '+', E < 0 ? -E : E);
    std::snprintf(text, sizeof text, "%25s", body);
  }
  return text;
}

TEST(ExactReference, AgreesWithTableCases) {
  // The reference itself must reproduce the fixed cases before it judges others.
  for (const FieldCase& c : kFieldCases)
    EXPECT_EQ(expected_field(c.bits), std::string(c.blanks, ' ') + c.text) << c.what;
}

// Patterns of every class: uniform, subnormal, near the ends of the
// exponent range, NaN and infinity, exact halfway cases K + 1/2 and their
// scalings by powers of two, and every power of two.
std::vector<std::uint64_t> sample_patterns() {
  // A fixed seed makes every run test the same patterns.
  std::mt19937_64 rng(20240611);
  std::vector<std::uint64_t> out;
  const std::uint64_t sign_bit = 0x8000000000000000u;
  for (int i = 0; i < 40000; ++i) out.push_back(rng());
  for (int i = 0; i < 15000; ++i) out.push_back((rng() & (sign_bit | 0x000FFFFFFFFFFFFFu)));
  // A shift of 12 to 63 leaves at most 52 bits with a zero exponent field, which is a subnormal or
  // zero.
  for (int i = 0; i < 5000; ++i) out.push_back(rng() >> (12 + rng() % 52));  // short subnormals
  for (int i = 0; i < 10000; ++i) {
    // Odd i draws exponent fields 1 to 40 and even i draws 2007 to 2046, near the two ends of the
    // normal range.
    const std::uint64_t field = (i & 1) ? 1 + rng() % 40 : 2046 - rng() % 40;
    out.push_back((rng() & (sign_bit | 0x000FFFFFFFFFFFFFu)) | (field << 52));
  }
  // An all-ones exponent field gives a NaN, or an infinity when the random fraction is zero.
  for (int i = 0; i < 2000; ++i) out.push_back((rng() & (sign_bit | 0x000FFFFFFFFFFFFFu)) | 0x7FF0000000000000u);
  out.push_back(0x7FF0000000000000u);
  out.push_back(0xFFF0000000000000u);
  const std::uint64_t two52 = std::uint64_t{1} << 52;
  for (int i = 0; i < 10000; ++i) {
    // K has 16 digits, so K + 1/2 lies exactly halfway between two 16-digit results. Scalings by
    // 2^-32 to 2^31 keep the value exact in binary.
    const std::uint64_t K = kTen15 + rng() % (two52 - kTen15);
    const double tie = static_cast<double>(K) + 0.5;  // exact: 2K + 1 < 2^53
    out.push_back(bits_of(std::ldexp(tie, static_cast<int>(rng() % 64) - 32)));
  }
  for (int e = -1074; e <= 1023; ++e) out.push_back(bits_of(std::ldexp(1.0, e)));
  // strtod gives the double nearest each power of ten from 1e-323 to 1e308. The patterns one below
  // and one above probe where E changes.
  for (int k = -323; k <= 308; ++k) {
    const std::uint64_t b = bits_of(std::strtod(("1e" + std::to_string(k)).c_str(), nullptr));
    out.push_back(b - 1);
    out.push_back(b);
    out.push_back(b + 1);
  }
  return out;
}

TEST(ExactReference, RandomPatternsRoundExactlyInEveryMode) {
  // The reference is computed once per pattern under round-to-nearest. The formatter must match it
  // in every mode.
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const std::vector<std::uint64_t> patterns = sample_patterns();
  int failures = 0;
  for (std::uint64_t bits : patterns) {
    const std::string expected = expected_field(bits);
    for (int mode : modes) {
      // The mode is restored right after formatting, so the reference and the failure report both
      // run under round-to-nearest.
      ASSERT_EQ(std::fesetround(mode), 0);
      const std::string got = field_of(bits);
      std::fesetround(FE_TONEAREST);
      // Only the first 20 mismatches are reported, but all of them are counted for the final
      // check.
      if (got != expected && ++failures <= 20) {
        ADD_FAILURE() << std::hex << "bits 0x" << bits << std::dec << " mode " << mode << ": got [" << got
                      << "] expected [" << expected << "]";
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << patterns.size() << " patterns";
}

}  // namespace
