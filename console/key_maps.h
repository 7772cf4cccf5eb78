// The keyboard's translation tables. Raw codes 0x8D to 0xF9 are translated through one of two
// maps of 109 entries (index: raw code - 0x8D); the codes in direct_keys are delivered at
// once, every other code of 128 or more is announced with a 0 and delivered by the next read.
#pragma once

#include <array>
#include <cstdint>

namespace console {

inline constexpr std::uint8_t kFirstMappedCode = 0x8D;
inline constexpr std::uint8_t kLastMappedCode = 0xF9;
inline constexpr std::size_t kKeyMapSize = kLastMappedCode - kFirstMappedCode + 1;  // 109

using KeyMap = std::array<std::uint8_t, kKeyMapSize>;

// Extended key codes as the PC keyboard gives them after a 0.
// clang-format off
inline constexpr KeyMap extended_key_map = {
    /* 8D */  13,   0,   0,   0,   0,   0,   0,   0,  35,  79,  59,  60,  61,  62,  63,  64,
    /* 9D */  65,  66,  67,  68, 133, 134,  82,  82,  72,  80,  77,  75,  71,  79,   0,   0,
    /* AD */  45,  46,   0,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,   0,   0,   0,
    /* BD */   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  13,
    /* CD */   0,   0,   0,   0,   0,   0,   0,   0,  35, 117,  84,  85,  86,  87,  88,  89,
    /* DD */  90,  91,  92,  93, 135, 136,  83,  83,  73,  81, 116, 115, 119, 117,   0,   0,
    /* ED */  45,  79,   0,  82,  49,  50,  81,  52,  53,  54,  55,  56,  73,
};

// The raw codes themselves where the extended map gives key codes.
inline constexpr KeyMap plain_key_map = {
    /* 8D */  13,   0,   0,   0,   0,   0,   0,   0, 149, 150, 151, 152, 153, 154, 155, 156,
    /* 9D */ 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170,   0,   0,
    /* AD */  45,  46,   0,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,   0,   0,   0,
    /* BD */   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  13,
    /* CD */   0,   0,   0,   0,   0,   0,   0,   0, 213, 214, 215, 216, 217, 218, 219, 220,
    /* DD */ 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234,   0,   0,
    /* ED */  45,  46,   0,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
};

// Codes delivered as one byte, without a 0 in front: the keypad's "-", "." and "0" to "9",
// 0x8D (Enter) and 0xCD.
inline constexpr std::array<std::uint8_t, 15> direct_keys = {
    0xAD, 0xED, 0xAE, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0x8D, 0xCD,
};
// clang-format on

// Both maps hold 0 for 0xCD, which as a direct key would reach the caller as a lone 0 that
// every caller takes for the start of an extended key; it delivers 13 instead, as 0x8D (also
// direct) and its neighbour 0xCC do.
inline constexpr std::uint8_t kDirectCodeCD = 0xCD;
inline constexpr std::uint8_t kDirectCodeCDDelivers = 13;

constexpr bool is_direct_key(std::uint8_t raw) {
  for (std::uint8_t d : direct_keys)
    if (d == raw) return true;
  return false;
}

constexpr bool is_mapped_code(std::uint8_t raw) {
  return raw >= kFirstMappedCode && raw <= kLastMappedCode;
}

// The entry of the chosen map for a raw code of 128 or more. Codes the maps do not cover
// (0x80..0x8C, 0xFA..0xFF) are treated like the mapped codes whose entry is 0: they deliver 0
// as the second byte after the announcing 0, so they are consumed whole and never looked up.
constexpr std::uint8_t translate_key(std::uint8_t raw, bool extended) {
  if (raw == kDirectCodeCD) return kDirectCodeCDDelivers;
  if (!is_mapped_code(raw)) return 0;
  const KeyMap& map = extended ? extended_key_map : plain_key_map;
  return map[raw - kFirstMappedCode];
}

}  // namespace console
