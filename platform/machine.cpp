#include "platform/machine.h"

namespace platform {

Machine::Machine(HostLink& host, const std::uint8_t* font)
    : host_(host), font_(font), rom_(monitor_, video_, host, font), keyboard_(*this), dos_(*this) {
  low_memory_.write16(monitor::kSegmentPointer, monitor::kSegment);
  video_.set_control(0x70);
  rom_.reset();
}

std::uint8_t Machine::read8(std::uint16_t segment, std::uint16_t offset) const {
  if (segment == 0) return offset < monitor::kSize ? low_memory_.read8(offset) : 0;
  if (segment == monitor::kSegment) return offset < monitor::kSize ? monitor_.read8(offset) : 0;
  return video_.load(segment, offset);  // 0 outside video memory
}

std::uint16_t Machine::read16(std::uint16_t segment, std::uint16_t offset) const {
  auto high = read8(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(read8(segment, offset) | (high << 8));
}

void Machine::write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  if (segment == 0) {
    if (offset < monitor::kSize) low_memory_.write8(offset, value);
  } else if (segment == monitor::kSegment) {
    if (offset < monitor::kSize) monitor_.write8(offset, value);
  } else {
    video_.store(segment, offset, value);  // ignores segments that are not video memory
  }
}

void Machine::write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  write8(segment, offset, static_cast<std::uint8_t>(value));
  write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t Machine::in(std::uint16_t port) const {
  switch (port) {
    case 0xD8:
      return video_.control();
    case 0xDA:
      return port_da_;
    default:
      return 0xFF;
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  port_log_[port_writes_ % kPortLogSize] = PortWrite{port, value};
  ++port_writes_;
  if (port == 0xD8) video_.set_control(value);
  if (port == 0xDA) port_da_ = value;
}

PortWrite Machine::port_write(std::size_t index) const {
  // Once the ring has wrapped, the oldest entry kept is the one the next write replaces.
  std::size_t first = port_writes_ > kPortLogSize ? port_writes_ % kPortLogSize : 0;
  return port_log_[(first + index) % kPortLogSize];
}

}  // namespace platform
