#include "support/heap.h"

namespace support {

namespace {
// The hook's answers.
constexpr int kAnswerYieldNothing = 1;
constexpr int kAnswerRetry = 2;
}  // namespace

Heap::Heap(std::uint32_t capacity, std::function<void()> on_overflow)
    : capacity_(capacity), on_overflow_(std::move(on_overflow)) {}

bool Heap::reserve(std::uint16_t size) {
  while (size > free_bytes()) {
    int answer = heap_error_hook ? heap_error_hook(size) : 0;
    if (answer == kAnswerYieldNothing) return false;
    if (answer == kAnswerRetry) continue;
    // 0 and any other answer: run-time error 203.
    if (on_overflow_) on_overflow_();
    return false;  // only reached when on_overflow breaks its promise
  }
  used_ += size;
  return true;
}

void Heap::release(std::uint16_t size) {
  used_ -= size < used_ ? size : used_;
}

}  // namespace support
