// The console's only way to the machine: the ROM services, the monitor data (found through
// the word at 0000:03FE at every use, never cached), video memory and the I/O ports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

namespace console {

inline constexpr std::uint16_t kVideoControlPort = 0xD8;
inline constexpr std::uint16_t kPortDA = 0xDA;

// Three bytes of the monitor data: the port value of a drawing pass (0x70: pass skipped) and
// the video segment it writes to.
struct PlaneDescriptor {
  std::uint8_t port_value;
  std::uint16_t segment;
};

class MachineView {
 public:
  explicit MachineView(platform::Machine& machine) : machine_(machine) {}

  // --- ROM services
  void rom_put_char(std::uint8_t byte) { machine_.rom().rom_put_char(byte); }
  void rom_put_chars(const std::uint8_t* bytes, std::size_t count) {
    machine_.rom().rom_put_chars(bytes, count);
  }
  void rom_put_esc_y(std::uint8_t row_byte, std::uint8_t column_byte) {
    machine_.rom().rom_put_esc_y(row_byte, column_byte);
  }
  bool rom_key_status() { return machine_.keyboard().rom_key_status(); }
  platform::KeyRead rom_key_read() { return machine_.keyboard().rom_key_read(); }

  // --- monitor data fields (offsets in platform::monitor)
  std::uint16_t monitor_segment() const {
    return machine_.read16(0, platform::monitor::kSegmentPointer);
  }
  std::uint8_t monitor_byte(std::uint16_t offset) const {
    return machine_.read8(monitor_segment(), offset);
  }
  std::uint16_t monitor_word(std::uint16_t offset) const {
    return machine_.read16(monitor_segment(), offset);
  }
  void set_monitor_byte(std::uint16_t offset, std::uint8_t v) {
    machine_.write8(monitor_segment(), offset, v);
  }
  void set_monitor_word(std::uint16_t offset, std::uint16_t v) {
    machine_.write16(monitor_segment(), offset, v);
  }
  // The three bytes of a plane descriptor.
  PlaneDescriptor descriptor(std::uint16_t offset) const {
    const std::uint16_t segment = monitor_segment();
    return {machine_.read8(segment, offset),
            machine_.read16(segment, static_cast<std::uint16_t>(offset + 1))};
  }

  // --- video memory (stores obey port 0xD8) and ports
  void video_fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count,
                  std::uint8_t value) {
    machine_.video().fill(segment, offset, count, value);
  }
  void video_move(std::uint16_t segment, std::uint16_t to, std::uint16_t from,
                  std::uint16_t count) {
    machine_.video().move(segment, to, from, count);
  }
  platform::VideoMemory& video() { return machine_.video(); }
  bool port_log_on() const { return machine_.port_log_on(); }
  std::uint8_t port_in(std::uint16_t port) const { return machine_.in(port); }
  void port_out(std::uint16_t port, std::uint8_t value) { machine_.out(port, value); }

  platform::Dos& dos() { return machine_.dos(); }
  platform::Machine& machine() { return machine_; }

 private:
  platform::Machine& machine_;
};

}  // namespace console
