// A set of byte values 0 to 255, 256 bits.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace support {

// Keeps one bit per byte value in four 64-bit words, so a lookup is one shift and a union four
// ORs; a default-made set is empty.
class CharSet {
 public:
  constexpr CharSet() = default;
  constexpr CharSet(std::initializer_list<std::uint8_t> members) {
    for (std::uint8_t m : members) add(m);
  }
  // The set of first to last inclusive.
  static constexpr CharSet range(std::uint8_t first, std::uint8_t last) {
    CharSet s;
    // The counter is wider than a byte: with last = 255 a uint8_t would wrap to 0 and never end.
    // If first exceeds last, the set stays empty.
    for (unsigned c = first; c <= last; ++c) s.add(static_cast<std::uint8_t>(c));
    return s;
  }

  // The top two bits pick the word, the low six the bit: 65 is bit 1 of word 1.
  constexpr void add(std::uint8_t c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  constexpr bool contains(std::uint8_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool contains(char c) const { return contains(static_cast<std::uint8_t>(c)); }

  constexpr CharSet operator|(const CharSet& other) const {
    CharSet s;
    for (int i = 0; i < 4; ++i) s.bits_[i] = bits_[i] | other.bits_[i];
    return s;
  }
  constexpr bool operator==(const CharSet&) const = default;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

}  // namespace support
