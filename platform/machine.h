// The emulated machine: memory map (segment 0 low memory, the monitor data, three video
// planes), I/O ports, the ROM console, the keyboard, DOS and the link to the host.
// Deterministic: everything from outside comes through the HostLink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/monitor_data.h"
#include "platform/rom_console.h"
#include "platform/video_memory.h"

namespace platform {

// One port write, as the port log records it.
struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
};

class Machine {
 public:
  // font: 256 glyphs of 9 bytes for the ROM console; kept by reference.
  Machine(HostLink& host, const std::uint8_t* font);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- memory: segment 0 (the word at 0000:03FE is the monitor data's segment), the monitor
  // data segment, and the video segments 0xC000/0xD000/0xE000 (stores obey port 0xD8).
  // Other segments read 0 and ignore stores. Defined below, inline: the console reaches the
  // monitor data and video memory through these at every glyph it draws.
  std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const;
  std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const;
  void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

  // --- I/O ports: 0xD8 video control, 0xDA a plain register; others read 0xFF. Inline too.
  std::uint8_t in(std::uint16_t port) const;
  void out(std::uint16_t port, std::uint8_t value);
  // The latest port writes (a ring of kPortLogSize) and the count of all since clear.
  static constexpr std::size_t kPortLogSize = 4096;
  std::size_t port_write_count() const { return port_writes_; }
  PortWrite port_write(std::size_t index) const;  // index < min(count, kPortLogSize), oldest first
  void clear_port_log() { port_writes_ = 0; }
  // Whether writes are logged (and counted) at all: on from power-on; a host that never reads
  // the log turns it off, which lets the glyph writer skip the port writes within a run.
  void set_port_log(bool on) { port_log_on_ = on; }
  bool port_log_on() const { return port_log_on_; }

  // --- the host side
  void push_key(std::uint8_t raw_code) { keyboard_.push(raw_code); }
  void raise_break() { break_raised_ = true; }
  bool break_raised() const { return break_raised_; }
  // Clears a raised Ctrl-Break; true when there was one, which DOS then acts on.
  bool take_break() {
    bool was = break_raised_;
    break_raised_ = false;
    break_taken_ = break_taken_ || was;
    return was;
  }
  // Whether DOS has acted on a Ctrl-Break since power-on (it ends the program).
  bool break_taken() const { return break_taken_; }

  ByteArea& monitor_data() { return monitor_; }
  const ByteArea& monitor_data() const { return monitor_; }
  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }
  RomConsole& rom() { return rom_; }
  const RomConsole& rom() const { return rom_; }
  Keyboard& keyboard() { return keyboard_; }
  Dos& dos() { return dos_; }
  HostLink& host() { return host_; }
  const std::uint8_t* font() const { return font_; }

 private:
  HostLink& host_;
  const std::uint8_t* font_;
  ByteArea low_memory_;
  ByteArea monitor_;
  VideoMemory video_;
  std::uint8_t port_da_ = 0;
  PortWrite port_log_[kPortLogSize]{};
  bool port_log_on_ = true;
  std::size_t port_writes_ = 0;
  bool break_raised_ = false;
  bool break_taken_ = false;
  RomConsole rom_;
  Keyboard keyboard_;
  Dos dos_;
};

// The memory map by segment: segment 0 and the monitor data are byte areas of monitor::kSize
// bytes (reads beyond read 0, stores beyond are dropped); everything else is left to video
// memory, which ignores the segments that are not its own.
inline std::uint8_t Machine::read8(std::uint16_t segment, std::uint16_t offset) const {
  switch (segment) {
    case 0:
      return offset < monitor::kSize ? low_memory_.read8(offset) : 0;
    case monitor::kSegment:
      return offset < monitor::kSize ? monitor_.read8(offset) : 0;
    default:
      return video_.load(segment, offset);  // 0 outside video memory
  }
}

inline std::uint16_t Machine::read16(std::uint16_t segment, std::uint16_t offset) const {
  auto high = read8(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(read8(segment, offset) | (high << 8));
}

inline void Machine::write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  switch (segment) {
    case 0:
      if (offset < monitor::kSize) low_memory_.write8(offset, value);
      return;
    case monitor::kSegment:
      if (offset < monitor::kSize) monitor_.write8(offset, value);
      return;
    default:
      video_.store(segment, offset, value);  // ignores segments that are not video memory
      return;
  }
}

inline void Machine::write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write8(segment, offset, static_cast<std::uint8_t>(value));
  write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

inline std::uint8_t Machine::in(std::uint16_t port) const {
  switch (port) {
    case 0xD8:
      return video_.control();
    case 0xDA:
      return port_da_;
    default:
      return 0xFF;
  }
}

inline void Machine::out(std::uint16_t port, std::uint8_t value) {
  static_assert((kPortLogSize & (kPortLogSize - 1)) == 0, "the ring index is a mask");
  if (port_log_on_) {
    port_log_[port_writes_ & (kPortLogSize - 1)] = PortWrite{port, value};
    ++port_writes_;
  }
  if (port == 0xD8) video_.set_control(value);
  if (port == 0xDA) port_da_ = value;
}

}  // namespace platform
