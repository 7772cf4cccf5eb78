// Length-prefixed byte strings of a fixed capacity (1 to 255), as the run time keeps them.
// Every store keeps the first characters that fit and drops the rest without notice.
// Positions in the editing operations are 1-based, as in the run time's string routines.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

template <std::size_t Capacity>
class BoundedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "capacity is 1 to 255");

 public:
  static constexpr std::size_t capacity = Capacity;

  constexpr BoundedString() = default;
  constexpr BoundedString(std::string_view text) { assign(text); }  // NOLINT: implicit on purpose
  constexpr BoundedString(const char* text) { assign(std::string_view(text)); }  // NOLINT
  BoundedString(const std::string& text) { assign(text); }                       // NOLINT
  template <std::size_t Other>
  constexpr BoundedString(const BoundedString<Other>& other) {  // NOLINT
    assign(other.view());
  }
  template <std::size_t Other>
  constexpr BoundedString& operator=(const BoundedString<Other>& other) {
    assign(other.view());
    return *this;
  }
  constexpr BoundedString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  // These two keep s = "text" and s = some_std_string unambiguous.
  constexpr BoundedString& operator=(const char* text) {
    assign(std::string_view(text));
    return *this;
  }
  BoundedString& operator=(const std::string& text) {
    assign(text);
    return *this;
  }

  constexpr std::size_t length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr std::string_view view() const { return {data_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  constexpr const char* data() const { return data_.data(); }

  // 0-based byte access; callers keep the index below length().
  constexpr char operator[](std::size_t index) const { return data_[index]; }
  constexpr char& operator[](std::size_t index) { return data_[index]; }
  // 1-based character access, as the documents number a line's columns.
  constexpr char at(std::size_t position) const { return data_[position - 1]; }
  constexpr void set_at(std::size_t position, char c) { data_[position - 1] = c; }

  // Replaces the contents with the first characters of text that fit.
  constexpr void assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.data(), length_, data_.begin());
  }
  constexpr void clear() { length_ = 0; }

  // Appends what fits of text.
  constexpr void append(std::string_view text) {
    std::size_t n = std::min(text.size(), Capacity - length_);
    std::copy_n(text.data(), n, data_.begin() + length_);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  constexpr void append(char c) {
    if (length_ < Capacity) data_[length_++] = c;
  }

  // Inserts text before 1-based position (a position past the end appends), then cuts the
  // result back to the capacity: characters pushed beyond it are lost.
  constexpr void insert(std::string_view text, std::size_t position) {
    if (position < 1) position = 1;
    if (position > length_) position = length_ + 1u;
    std::size_t at = position - 1;
    std::size_t total = std::min<std::size_t>(length_ + text.size(), Capacity);
    std::size_t keep_tail = total > at + text.size() ? total - at - text.size() : 0;
    std::size_t from_text = std::min(text.size(), total - at);
    // Move the tail first (from the back), then copy the inserted text in.
    std::copy_backward(data_.begin() + at, data_.begin() + at + keep_tail,
                       data_.begin() + at + from_text + keep_tail);
    std::copy_n(text.data(), from_text, data_.begin() + at);
    length_ = static_cast<std::uint8_t>(total);
  }

  // Deletes count characters from 1-based position; out-of-range parts are ignored.
  constexpr void erase(std::size_t position, std::size_t count) {
    if (position < 1 || position > length_ || count == 0) return;
    std::size_t at = position - 1;
    count = std::min(count, length_ - at);
    std::copy(data_.begin() + at + count, data_.begin() + length_, data_.begin() + at);
    length_ = static_cast<std::uint8_t>(length_ - count);
  }

  // Keeps the first n characters.
  constexpr void truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  // Up to count characters from 1-based position (empty when position is past the end).
  constexpr std::string_view piece(std::size_t position, std::size_t count) const {
    if (position < 1 || position > length_) return {};
    std::size_t at = position - 1;
    return {data_.data() + at, std::min(count, length_ - at)};
  }

  // 1-based position of the first c, or 0 when there is none.
  constexpr std::size_t find(char c) const {
    for (std::size_t i = 0; i < length_; ++i)
      if (data_[i] == c) return i + 1;
    return 0;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> data_{};
};

// Comparison by unsigned byte; a proper prefix sorts first.
constexpr std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

template <std::size_t A, std::size_t B>
constexpr std::strong_ordering operator<=>(const BoundedString<A>& a, const BoundedString<B>& b) {
  return compare_bytes(a.view(), b.view());
}
template <std::size_t A>
constexpr std::strong_ordering operator<=>(const BoundedString<A>& a, std::string_view b) {
  return compare_bytes(a.view(), b);
}
template <std::size_t A, std::size_t B>
constexpr bool operator==(const BoundedString<A>& a, const BoundedString<B>& b) {
  return a.view() == b.view();
}
template <std::size_t A>
constexpr bool operator==(const BoundedString<A>& a, std::string_view b) {
  return a.view() == b;
}

// The capacity every "string up to 255" parameter and result uses.
using String255 = BoundedString<255>;

}  // namespace support
