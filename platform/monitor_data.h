// The monitor data area: the ROM's working variables that the console reads afresh at every
// use. Its segment is the word at 0000:03FE. Offsets of the fields the console relies on:
#pragma once

#include <array>
#include <cstdint>

namespace platform {

namespace monitor {
inline constexpr std::uint16_t kCursorColumn = 0x291;  // byte, 0-based screen column
inline constexpr std::uint16_t kCursorRow = 0x292;     // byte, 0-based screen row
inline constexpr std::uint16_t kForeground = 0x2A1;    // byte, 0..7
inline constexpr std::uint16_t kBackground = 0x2A2;    // byte, 0..7
inline constexpr std::uint16_t kAttribute = 0x2A3;     // byte stored with each drawn glyph
// Plane descriptors, 3 bytes each: port value (0x70 = pass skipped), then segment (low first).
inline constexpr std::uint16_t kClearPass = 0x2AE;
inline constexpr std::uint16_t kSetPass = 0x2B1;
inline constexpr std::uint16_t kGlyphPass = 0x2B4;
inline constexpr std::uint16_t kInversePass = 0x2B7;
inline constexpr std::uint16_t kCounterA = 0x2BA;   // word
inline constexpr std::uint16_t kFlagA = 0x2BC;      // byte
inline constexpr std::uint16_t kCounterB = 0x2BD;   // word
inline constexpr std::uint16_t kFlagB = 0x2BF;      // byte
inline constexpr std::uint16_t kSkipFlag = 0x2D1;   // byte: non-zero skips the clear and set passes
inline constexpr std::uint16_t kGlyphMask = 0x2D8;  // word, low byte first
inline constexpr std::uint16_t kSize = 0x400;
// Where this machine keeps the area; the console finds it through 0000:03FE, never here.
inline constexpr std::uint16_t kSegment = 0x0F00;
inline constexpr std::uint16_t kSegmentPointer = 0x03FE;  // offset in segment 0
}  // namespace monitor

// A plain byte area with little-endian word access.
class ByteArea {
 public:
  std::uint8_t read8(std::uint16_t offset) const { return bytes_[offset]; }
  void write8(std::uint16_t offset, std::uint8_t v) {
    note(offset);
    bytes_[offset] = v;
  }
  std::uint16_t read16(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  void write16(std::uint16_t offset, std::uint16_t v) {
    note(offset);
    note(static_cast<std::uint16_t>(offset + 1));
    bytes_[offset] = static_cast<std::uint8_t>(v);
    bytes_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  }

  // The stores that reached the fields the glyph writer reads (kAttribute to the high byte of
  // kGlyphMask), counted: a reader of the glyph style keeps it while the count stays.
  std::uint64_t style_writes() const { return style_writes_; }

 private:
  void note(std::uint16_t offset) {
    style_writes_ += static_cast<unsigned>(offset - monitor::kAttribute) <=
                     static_cast<unsigned>(monitor::kGlyphMask + 1 - monitor::kAttribute);
  }

  std::array<std::uint8_t, monitor::kSize> bytes_{};
  std::uint64_t style_writes_ = 0;
};

}  // namespace platform
