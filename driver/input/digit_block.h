// Eight decimal digits at a time: the field conversions read a run of digits
// as one 64-bit word and combine its bytes in three multiplications.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// Eight bytes at once, the first in the lowest byte.
[[gnu::always_inline]] inline std::uint64_t load8(const unsigned char* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The number spelled by eight digit values (0..9), one per byte of `d`, the
// most significant in the lowest byte. Zeros in front make a shorter run.
[[gnu::always_inline]] inline std::uint32_t digit_block_value(std::uint64_t d) {
  d = d * 10 + (d >> 8);  // each pair of digits in its second byte
  d = (((d & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32))) +
       (((d >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32)))) >>
      32;
  return static_cast<std::uint32_t>(d);
}

// 10^0 .. 10^19: every power of ten a 64-bit integer holds.
inline constexpr std::uint64_t kIntegerPowers[] = {1u,
                                            10u,
                                            100u,
                                            1000u,
                                            10000u,
                                            100000u,
                                            1000000u,
                                            10000000u,
                                            100000000u,
                                            1000000000u,
                                            10000000000u,
                                            100000000000u,
                                            1000000000000u,
                                            10000000000000u,
                                            100000000000000u,
                                            1000000000000000u,
                                            10000000000000000u,
                                            100000000000000000u,
                                            1000000000000000000u,
                                            10000000000000000000u};
