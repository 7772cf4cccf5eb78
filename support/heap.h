// The program's heap: a fixed capacity in bytes, charged per allocation. An allocation that
// does not fit asks the heap_error_hook with the requested size: 0 ends the program with
// run-time error 203, 1 makes the allocation yield nothing, 2 tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <utility>

namespace support {

inline constexpr std::uint32_t kDefaultHeapBytes = 524288;

class Heap {
 public:
  using ErrorHook = std::function<int(std::uint16_t size)>;

  // on_overflow ends the program with run-time error 203 (given by the run time); it must
  // not return.
  Heap(std::uint32_t capacity, std::function<void()> on_overflow);

  // Charges size bytes; false when the hook answered 1.
  bool reserve(std::uint16_t size);
  void release(std::uint16_t size);

  // A T charged at cost bytes of the heap, or nullptr when the hook answered 1.
  template <class T, class... Args>
  T* create(std::uint16_t cost, Args&&... args) {
    if (!reserve(cost)) return nullptr;
    return new T(std::forward<Args>(args)...);
  }
  template <class T>
  void destroy(T* object, std::uint16_t cost) {
    delete object;
    release(cost);
  }

  std::uint32_t capacity() const { return capacity_; }
  // All free space (the heap keeps no fragments).
  std::uint32_t free_bytes() const { return capacity_ - used_; }

  ErrorHook heap_error_hook;  // empty: as an answer of 0

 private:
  std::uint32_t capacity_;
  std::uint32_t used_ = 0;
  std::function<void()> on_overflow_;
};

}  // namespace support
