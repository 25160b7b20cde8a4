// Unsigned integers of any size, for exact checks in the tests only: slow,
// simple and independent of the 64/128-bit arithmetic under test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Zero is the empty limb vector. Every function here keeps the top limb nonzero, because compare
// orders by limb count first and bit_length reads the top limb.
struct BigUnsigned {
  std::vector<std::uint32_t> limbs;  // least significant first, no zero limb on top
};

inline void trim(BigUnsigned& x) {
  while (!x.limbs.empty() && x.limbs.back() == 0) x.limbs.pop_back();
}

// Takes 32 bits per limb until the value runs out, so zero yields no limbs. For example, 2^32 + 5
// gives limbs {5, 1}.
inline BigUnsigned big_from(unsigned __int128 value) {
  BigUnsigned x;
  for (; value != 0; value >>= 32) x.limbs.push_back(static_cast<std::uint32_t>(value));
  return x;
}

inline bool is_zero(const BigUnsigned& x) { return x.limbs.empty(); }

// limb * factor + carry stays below 2^64, so the carry always fits in one limb. Multiplying by 0
// leaves zero limbs, which trim then removes.
inline void multiply_small(BigUnsigned& x, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : x.limbs) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) x.limbs.push_back(static_cast<std::uint32_t>(carry));
  trim(x);
}

// Splits the factor into 32-bit halves. The result is x * low plus x * high moved up one limb, and
// the inserted zero limb is that 32-bit move.
inline void multiply_u64(BigUnsigned& x, std::uint64_t factor) {
  BigUnsigned high = x;
  multiply_small(high, static_cast<std::uint32_t>(factor >> 32));
  multiply_small(x, static_cast<std::uint32_t>(factor));
  high.limbs.insert(high.limbs.begin(), 0u);
  trim(high);
  // x += high
  std::uint64_t carry = 0;
  // Widens x so that the sum loop reaches every limb of high.
  if (x.limbs.size() < high.limbs.size()) x.limbs.resize(high.limbs.size(), 0);
  for (std::size_t i = 0; i < x.limbs.size(); ++i) {
    const std::uint64_t sum = std::uint64_t{x.limbs[i]} + (i < high.limbs.size() ? high.limbs[i] : 0) + carry;
    x.limbs[i] = static_cast<std::uint32_t>(sum);
    carry = sum >> 32;
  }
  if (carry != 0) x.limbs.push_back(static_cast<std::uint32_t>(carry));
}

// x = x * base^count
inline void multiply_power(BigUnsigned& x, std::uint32_t base, int count) {
  // A count of zero or less leaves x unchanged.
  for (int i = 0; i < count; ++i) multiply_small(x, base);
}

inline void shift_left(BigUnsigned& x, int bits) {
  if (is_zero(x) || bits == 0) return;
  const int whole = bits / 32;
  const int part = bits % 32;
  // When part is zero the step is skipped, since shifting a 32-bit limb by 32 is undefined. The
  // bits pushed out of each limb carry into the next one up, and whole zero limbs are then
  // inserted at the bottom.
  if (part != 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : x.limbs) {
      const std::uint32_t next = limb >> (32 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) x.limbs.push_back(carry);
  }
  x.limbs.insert(x.limbs.begin(), static_cast<std::size_t>(whole), 0u);
}

inline int compare(const BigUnsigned& a, const BigUnsigned& b) {
  // Because both values are trimmed, the one with more limbs is the larger.
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

// a - b for a >= b
inline BigUnsigned subtract(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned d = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < d.limbs.size(); ++i) {
    std::int64_t v = std::int64_t{d.limbs[i]} - (i < b.limbs.size() ? b.limbs[i] : 0) - borrow;
    borrow = v < 0;
    if (v < 0) v += std::int64_t{1} << 32;
    d.limbs[i] = static_cast<std::uint32_t>(v);
  }
  trim(d);
  return d;
}

// No trim is needed, since the top limb stays nonzero or a carry limb is added above it.
inline BigUnsigned add(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned s = a;
  if (s.limbs.size() < b.limbs.size()) s.limbs.resize(b.limbs.size(), 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < s.limbs.size(); ++i) {
    const std::uint64_t sum = std::uint64_t{s.limbs[i]} + (i < b.limbs.size() ? b.limbs[i] : 0) + carry;
    s.limbs[i] = static_cast<std::uint32_t>(sum);
    carry = sum >> 32;
  }
  if (carry != 0) s.limbs.push_back(static_cast<std::uint32_t>(carry));
  return s;
}

inline int bit_length(const BigUnsigned& x) {
  if (is_zero(x)) return 0;
  // Scans down from bit 31 of the top limb, which is nonzero, so the loop stops. For example,
  // limbs {5} give 3.
  int top = 31;
  while (((x.limbs.back() >> top) & 1) == 0) --top;
  return static_cast<int>(x.limbs.size() - 1) * 32 + top + 1;
}

inline bool bit(const BigUnsigned& x, int i) {
  // Negative indexes and indexes past the top limb read as 0.
  if (i < 0) return false;
  const std::size_t limb = static_cast<std::size_t>(i) / 32;
  return limb < x.limbs.size() && ((x.limbs[limb] >> (i % 32)) & 1) != 0;
}

inline bool any_bit_below(const BigUnsigned& x, int i) {
  // Tests bits 0 to i - 1, so any i of 0 or less gives false.
  for (int k = 0; k < i; ++k) {
    if (bit(x, k)) return true;
  }
  return false;
}

// Bits low .. low + count - 1 of x (count <= 64), bits below 0 read as 0.
inline std::uint64_t bits_at(const BigUnsigned& x, int low, int count) {
  std::uint64_t out = 0;
  // Builds the result from the highest requested bit downward. For example, for x = 0b1011,
  // bits_at(x, 1, 2) gives 0b01, which is 1.
  for (int k = count - 1; k >= 0; --k) out = (out << 1) | (bit(x, low + k) ? 1 : 0);
  return out;
}

// floor(a / b) and the remainder, for a quotient below 2^64.
inline std::uint64_t divide(const BigUnsigned& a, const BigUnsigned& b, BigUnsigned& remainder) {
  remainder = a;
  std::uint64_t quotient = 0;
  // Restoring long division over 64 quotient bits: b * 2^i is subtracted whenever it fits. For 7 /
  // 2, i = 1 takes 4 (remainder 3, quotient 2), then i = 0 takes 2 (remainder 1, quotient 3).
  for (int i = 63; i >= 0; --i) {
    BigUnsigned shifted = b;
    shift_left(shifted, i);
    if (compare(shifted, remainder) <= 0) {
      remainder = subtract(remainder, shifted);
      quotient |= std::uint64_t{1} << i;
    }
  }
  return quotient;
}
