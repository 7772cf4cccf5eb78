// The halt report's texts: the message of each run-time error code and the error category
// chosen by code range.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

struct HaltMessage {
  std::uint16_t code;
  std::string_view text;
};

inline constexpr std::array<HaltMessage, 39> halt_messages = {{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
}};

// Each category text starts with the bell (7), which sounds when the line is written.
struct ErrorCategory {
  std::int16_t first;
  std::int16_t last;
  std::string_view text;
};

inline constexpr std::array<ErrorCategory, 4> error_categories = {{
    {1, 99, "\aDOS Error "},
    {100, 149, "\aI/O Error "},
    {150, 199, "\aCritical Error "},
    {200, 255, "\aFatal Error "},
}};

// The message for code, or "" when it has none.
constexpr std::string_view halt_message(std::uint16_t code) {
  for (const HaltMessage& m : halt_messages)
    if (m.code == code) return m.text;
  return {};
}

// The category text for code compared as a signed 16-bit number, or "" for any other code.
constexpr std::string_view error_category(std::int16_t code) {
  for (const ErrorCategory& c : error_categories)
    if (code >= c.first && code <= c.last) return c.text;
  return {};
}

}  // namespace console
