#include "platform/machine.h"

namespace platform {

Machine::Machine(HostLink& host, const std::uint8_t* font)
    : host_(host), font_(font), rom_(monitor_, video_, host, font), keyboard_(*this), dos_(*this) {
  low_memory_.write16(monitor::kSegmentPointer, monitor::kSegment);
  video_.set_control(0x70);
  rom_.reset();
}

PortWrite Machine::port_write(std::size_t index) const {
  // Once the ring has wrapped, the oldest entry kept is the one the next write replaces.
  std::size_t first = port_writes_ > kPortLogSize ? port_writes_ % kPortLogSize : 0;
  return port_log_[(first + index) % kPortLogSize];
}

}  // namespace platform
