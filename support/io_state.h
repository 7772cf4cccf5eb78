// The pending I/O error of the run time: one for all streams. A failed operation leaves its
// code here until the I/O result is asked for, which also clears it; while an error is
// pending, reads and writes on every stream do nothing.
#pragma once

#include <cstdint>

namespace support {

// Run-time I/O error codes (DOS error codes pass through unchanged).
namespace io_error {
inline constexpr std::uint16_t kDiskRead = 100;
inline constexpr std::uint16_t kDiskWrite = 101;
inline constexpr std::uint16_t kNotAssigned = 102;
inline constexpr std::uint16_t kNotOpen = 103;
inline constexpr std::uint16_t kNotOpenForInput = 104;
inline constexpr std::uint16_t kNotOpenForOutput = 105;
inline constexpr std::uint16_t kInvalidNumber = 106;
}  // namespace io_error

class IoState {
 public:
  bool pending() const { return code_ != 0; }
  std::uint16_t peek() const { return code_; }
  // Records a failure; the first one stands until the result is taken.
  void fail(std::uint16_t code) {
    if (code_ == 0) code_ = code;
  }
  // The I/O result: the pending code (0 when none), cleared by asking.
  std::uint16_t io_result() {
    std::uint16_t c = code_;
    code_ = 0;
    return c;
  }

 private:
  std::uint16_t code_ = 0;
};

}  // namespace support
