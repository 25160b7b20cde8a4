// Properties of the real conversion on many generated texts:
// - where the text is an exact case (or out of range), the result is the
//   correctly rounded double, as glibc strtod gives it in round-to-nearest;
// - otherwise it is, bit for bit, what the slow big-integer model of the
//   approximate case gives; and it is within one unit in the last place of the
//   correctly rounded double, equal to it unless the exact value lies within
//   2^-62 (relative) of the point halfway between the two (checked exactly).
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "approximate_model.h"
#include "big_unsigned.h"
#include "driver/input/real_field.h"
#include "driver/input/real_field_scan.h"

namespace {

using u128 = unsigned __int128;

constexpr std::size_t kWidth = 25;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000u;

std::string decimal(u128 m) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  return s;
}

u128 parse_digits(const std::string& digits) {
  u128 m = 0;
  for (char c : digits) m = m * 10 + static_cast<unsigned>(c - '0');
  return m;
}

bool fits_53_bits(u128 m) {
  while ((m & 1) == 0) m >>= 1;
  return m < (u128{1} << 53);
}

// How the text must come out, judged from M, N and E10 alone.
enum class Kind { out_of_range, exact, approximate };

Kind kind_of(u128 m, int n, long e10) {
  if (n + e10 > 309 || n + e10 < -323) return Kind::out_of_range;
  if (e10 == 0) return Kind::exact;
  if (e10 >= -22 && e10 <= 22 && fits_53_bits(m)) return Kind::exact;
  if (n <= 16 && fits_53_bits(m) && e10 > 22 && n + e10 <= 37) return Kind::exact;
  return Kind::approximate;
}

// The correctly rounded double of m x 10^e10, by strtod.
std::uint64_t correctly_rounded(u128 m, long e10) {
  const std::string text = decimal(m) + "e" + std::to_string(e10);
  return std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr));
}

// A positive double (or infinity, taken as 2^1024) as significand x 2^exponent.
void decode(std::uint64_t bits, BigUnsigned& significand, int& exponent) {
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) {
    significand = big_from(fraction);
    exponent = -1074;
  } else {
    significand = big_from(fraction | (std::uint64_t{1} << 52));
    exponent = biased - 1075;
  }
}

// Whether m x 10^e10 lies within 2^-62 of its value from the point halfway
// between the doubles a and b.
bool near_halfway(u128 m, long e10, std::uint64_t a, std::uint64_t b) {
  BigUnsigned sa, sb;
  int ea, eb;
  decode(a, sa, ea);
  decode(b, sb, eb);
  const int low = std::min(ea, eb);
  shift_left(sa, ea - low);
  shift_left(sb, eb - low);
  BigUnsigned half = add(sa, sb);  // the halfway point is half x 2^(low - 1)
  int half_exponent = low - 1;
  BigUnsigned value = big_from(m);  // m x 10^e10 = value x 2^value_exponent (x 5^-e10)
  long value_exponent = e10;
  if (e10 >= 0) {
    multiply_power(value, 5, static_cast<int>(e10));
  } else {
    multiply_power(half, 5, static_cast<int>(-e10));
  }
  const long common = std::min<long>(value_exponent, half_exponent);
  shift_left(value, static_cast<int>(value_exponent - common));
  shift_left(half, static_cast<int>(half_exponent - common));
  BigUnsigned distance = compare(value, half) >= 0 ? subtract(value, half) : subtract(half, value);
  shift_left(distance, 62);
  return compare(distance, value) <= 0;
}

struct Tally {
  long texts = 0;
  long exact = 0;
  long out_of_range = 0;
  long approximate = 0;
  long approximate_not_nearest = 0;
};

// Converts the field and checks it against strtod and the model.
void check(const std::string& field, u128 m, long e10, bool negative, Tally& tally, int implied = 16) {
  ASSERT_GT(m, 0u);
  const int n = static_cast<int>(decimal(m).size());
  Real result = 0;
  const ConversionOutcome outcome = convert_real_field(field.data(), field.size(), implied, result);
  std::uint64_t bits = std::bit_cast<std::uint64_t>(result);
  ASSERT_NE(outcome, ConversionOutcome::invalid_character) << field;
  // The byte-by-byte reading gives the same.
  Real scanned = 0;
  ASSERT_EQ(detail::decimal_to_real(field.data(), field.size(), implied, scanned), outcome) << field;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(scanned), bits) << field;
  EXPECT_EQ(bits >> 63, negative ? 1u : 0u) << field;
  bits &= ~(std::uint64_t{1} << 63);
  EXPECT_EQ(outcome == ConversionOutcome::overflow, bits == kInfinityBits) << field;
  const std::uint64_t nearest = correctly_rounded(m, e10);
  ++tally.texts;
  switch (kind_of(m, n, e10)) {
    case Kind::out_of_range:
      ++tally.out_of_range;
      EXPECT_EQ(bits, nearest) << field;
      break;
    case Kind::exact:
      ++tally.exact;
      EXPECT_EQ(bits, nearest) << field;
      break;
    case Kind::approximate:
      ++tally.approximate;
      EXPECT_EQ(bits, approximate_case_bits(m, static_cast<int>(e10))) << field;
      if (bits != nearest) {
        ++tally.approximate_not_nearest;
        EXPECT_EQ(bits > nearest ? bits - nearest : nearest - bits, 1u) << field;
        EXPECT_TRUE(near_halfway(m, e10, bits, nearest)) << field;
      }
      break;
  }
}

void report(const char* what, const Tally& t) {
  std::printf("%s: %ld texts: %ld exact cases, %ld out of range, %ld approximate (%ld of them not the nearest double)\n",
              what, t.texts, t.exact, t.out_of_range, t.approximate, t.approximate_not_nearest);
}

// Writes the significant digits with decimal exponent e10 as a field of at
// most 25 bytes, in one of the forms the input files use, or gives nothing
// when no form fits. Returns the text unpadded.
std::optional<std::string> render(const std::string& digits, long e10, bool negative, std::mt19937_64& rng) {
  const int n = static_cast<int>(digits.size());
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  const std::string sign = negative ? "-" : "";
  for (int attempt = 0; attempt < 6; ++attempt) {
    // Mantissa forms: no point (the last 16 digits are the fraction), the
    // point after the first digit, the point at the end, "0." in front.
    const int form = pick(rng) % 4;
    std::string mantissa;
    int fraction = 0;
    switch (form) {
      case 0: mantissa = digits; fraction = 16; break;
      case 1: mantissa = digits.substr(0, 1) + "." + digits.substr(1); fraction = n - 1; break;
      case 2: mantissa = digits + "."; fraction = 0; break;
      default: mantissa = "0." + digits; fraction = n; break;
    }
    const long e = e10 + fraction;
    std::string exponent;
    if (e != 0 || pick(rng) % 2 == 0) {
      const std::string magnitude = std::to_string(e < 0 ? -e : e);
      const char* letters = "EeDdQq";
      switch (pick(rng) % 3) {
        case 0: exponent = (e < 0 ? "-" : "+") + magnitude; break;  // bare sign
        case 1:
          exponent = std::string(1, letters[pick(rng) % 6]) + (e < 0 ? "-" : "+") +
                     (magnitude.size() < 2 ? "0" : "") + magnitude;
          break;
        default:
          exponent = std::string(1, letters[pick(rng) % 6]) + (e < 0 ? "-" : "") + magnitude;
          break;
      }
    }
    std::string text = sign + mantissa + exponent;
    if (text.size() <= kWidth) return text;
  }
  return std::nullopt;
}

// The field as it arrives: right-justified or left-justified, blank-filled.
std::string as_field(const std::string& text, std::mt19937_64& rng) {
  const std::size_t blanks = kWidth - text.size();
  return rng() % 2 == 0 ? std::string(blanks, ' ') + text : text + std::string(blanks, ' ');
}

std::string random_digits(int n, std::mt19937_64& rng) {
  std::string digits(static_cast<std::size_t>(n), '0');
  for (char& c : digits) c = static_cast<char>('0' + rng() % 10);
  if (digits[0] == '0') digits[0] = static_cast<char>('1' + rng() % 9);
  return digits;
}

TEST(RealFieldProperties, RandomLongTextsAcrossTheRange) {
  std::mt19937_64 rng(20240601);
  Tally tally;
  for (long i = 0; i < 1000000; ++i) {
    const int n = 17 + static_cast<int>(rng() % 9);
    const std::string digits = random_digits(n, rng);
    // Decimal exponents over the whole range of doubles and a little beyond.
    const long e10 = -350 + static_cast<long>(rng() % 662) - (n - 17);
    const bool negative = rng() % 4 == 0;
    const auto text = render(digits, e10, negative, rng);
    if (!text) continue;
    check(as_field(*text, rng), parse_digits(digits), e10, negative, tally);
    if (HasFailure()) break;
  }
  report("random 17-25 digits", tally);
  EXPECT_GT(tally.approximate, 400000);
}

TEST(RealFieldProperties, RandomLongTextsOfEveryWidth) {
  // Wide texts leave little room for an exponent: cover each digit count
  // with the exponents its width allows.
  std::mt19937_64 rng(77);
  Tally tally;
  for (int n = 17; n <= 25; ++n) {
    for (long i = 0; i < 40000; ++i) {
      const std::string digits = random_digits(n, rng);
      const long e10 = -16 - static_cast<long>(rng() % 40) + 20;
      const auto text = render(digits, e10, false, rng);
      if (!text) continue;
      check(as_field(*text, rng), parse_digits(digits), e10, false, tally);
      if (HasFailure()) return;
    }
  }
  report("every width", tally);
}

// Texts of 17 to 21 digits at or next to the points halfway between two
// doubles: where the approximate case may leave the nearest double.
TEST(RealFieldProperties, TextsNextToHalfwayPoints) {
  std::mt19937_64 rng(4242);
  Tally tally;
  char printed[64];
  for (long i = 0; i < 150000; ++i) {
    std::uint64_t below;
    switch (i % 8) {
      case 0: below = rng() % 0x0010000000000000u; break;  // subnormal
      case 1: below = 0x7FEFFFFFFFFFFF00u + rng() % 0x100; break;  // top of the range
      case 2: below = rng() % 4; break;
      default: below = rng() % 0x7FF0000000000000u; break;
    }
    const long double low = std::bit_cast<double>(below);
    const long double high = below == 0x7FEFFFFFFFFFFFFFu ? low + std::ldexp(1.0L, 971)
                                                          : static_cast<long double>(std::bit_cast<double>(below + 1));
    const long double halfway = (low + high) / 2;  // exact in the 64-bit significand
    const int n = 17 + static_cast<int>(rng() % 5);
    std::snprintf(printed, sizeof printed, "%.*Le", n - 1, halfway);
    std::string text(printed);
    const std::size_t e_at = text.find('e');
    const std::string digits = text.substr(0, 1) + text.substr(2, e_at - 2);
    const long e10 = std::stol(text.substr(e_at + 1)) - (n - 1);
    for (int step = -1; step <= 1; ++step) {
      const u128 m = parse_digits(digits) + static_cast<u128>(static_cast<__int128>(step));
      const std::string shifted = decimal(m);
      if (static_cast<int>(shifted.size()) != n) continue;
      const auto field = render(shifted, e10, false, rng);
      if (!field) continue;
      check(as_field(*field, rng), m, e10, false, tally);
    }
    if (HasFailure()) break;
  }
  report("next to halfway points", tally);
  EXPECT_GT(tally.approximate_not_nearest, 0);
}

// Every text where an exact case applies gives the nearest double.
TEST(RealFieldProperties, ExactCasesAreCorrectlyRounded) {
  std::mt19937_64 rng(99);
  Tally tally;
  for (long i = 0; i < 300000; ++i) {
    u128 m;
    long e10;
    switch (i % 4) {
      case 0:  // no scaling, any digit count
        m = parse_digits(random_digits(1 + static_cast<int>(rng() % 25), rng));
        e10 = 0;
        break;
      case 1:  // up to 15 digits, a power up to 10^22 either way
        m = parse_digits(random_digits(1 + static_cast<int>(rng() % 15), rng));
        e10 = static_cast<long>(rng() % 45) - 22;
        break;
      case 2: {  // 53 significant bits, then binary zeros
        m = static_cast<u128>(rng() >> 11) << (rng() % 28);
        if (m == 0) m = 1;
        e10 = static_cast<long>(rng() % 45) - 22;
        break;
      }
      default: {  // few digits, a power beyond 10^22
        const int n = 1 + static_cast<int>(rng() % 14);
        m = parse_digits(random_digits(n, rng));
        e10 = 23 + static_cast<long>(rng() % static_cast<unsigned>(37 - n - 22));
        break;
      }
    }
    const std::string digits = decimal(m);
    const auto text = render(digits, e10, false, rng);
    if (!text) continue;
    ASSERT_NE(kind_of(m, static_cast<int>(digits.size()), e10), Kind::approximate) << *text;
    check(as_field(*text, rng), m, e10, false, tally);
    if (HasFailure()) break;
  }
  report("exact cases", tally);
  EXPECT_EQ(tally.exact, tally.texts);
}

// The decimal texts of the shared corpus with their correctly rounded
// doubles. A text without a point means its digits times 10^0 there, so it is
// read with no implied fraction digits.
TEST(RealFieldProperties, SharedCorpus) {
  const std::string folder = std::string(SHARED_DIR) + "/testdata/parse-number-fxx";
  const char* files[] = {"exhaustive-float16.txt", "freetype-2-7.txt",       "google-wuffs.txt",
                         "lemire-fast-float.txt",  "more-test-cases.txt", "tencent-rapidjson.txt"};
  Tally tally;
  long files_read = 0;
  for (const char* name : files) {
    std::ifstream in(folder + "/" + name);
    if (!in) continue;
    ++files_read;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string f16, f32, f64, text;
      fields >> f16 >> f32 >> f64 >> text;
      if (text.empty() || text.size() > kWidth) continue;
      // The test's own reading of the plain text: digits, point, exponent.
      std::string digits;
      int fraction = 0;
      bool point = false;
      std::size_t i = 0;
      for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
          point = true;
        } else {
          if (point) ++fraction;
          if (!digits.empty() || text[i] != '0') digits += text[i];
        }
      }
      long exponent = 0;
      bool huge_exponent = false;
      if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::string e = text.substr(i + 1);
        const std::size_t first = e.find_first_not_of("+-0");
        huge_exponent = first != std::string::npos && e.size() - first > 6;
        if (!huge_exponent) exponent = std::stol(e);
        i = text.size();
      }
      ASSERT_EQ(i, text.size()) << line;
      const std::uint64_t expected = std::stoull(f64, nullptr, 16);
      Real result = 0;
      const ConversionOutcome outcome = convert_real_field(text.data(), text.size(), 0, result);
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(result);
      if (digits.empty() || huge_exponent) {
        EXPECT_EQ(bits, expected) << line;
        ++tally.texts;
        ++tally.out_of_range;
        continue;
      }
      ASSERT_LE(digits.size(), 25u);
      const long e10 = exponent - fraction;
      ASSERT_EQ(outcome == ConversionOutcome::overflow, bits == kInfinityBits) << line;
      ASSERT_EQ(correctly_rounded(parse_digits(digits), e10), expected) << line;  // the test reads it right
      check(text, parse_digits(digits), e10, false, tally, 0);
      if (HasFailure()) return;
    }
  }
  if (files_read == 0) GTEST_SKIP() << "no corpus at " << folder;
  report("shared corpus", tally);
}

}  // namespace
