#include "support/text_stream.h"

#include <cstdint>
#include <cstring>

namespace support {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kBlank = 32;
constexpr int kEndOfData = -1;

// Calls a handler (an unset one succeeds); a non-zero result becomes the pending error.
bool call(TextStream& s, const StreamHandler& handler) {
  if (!handler) return true;
  std::uint16_t code = handler(s);
  if (code != 0) s.io.fail(code);
  return code == 0;
}

// Whether a statement of this direction may run: nothing pending and the stream open for it.
// A stream in the wrong mode or closed fails with 104/105 or 103.
bool ready(TextStream& s, StreamMode wanted) {
  if (s.io.pending()) return false;
  if (s.mode == wanted) return true;
  if (s.mode == StreamMode::closed)
    s.io.fail(io_error::kNotOpen);
  else
    s.io.fail(wanted == StreamMode::input ? io_error::kNotOpenForInput
                                          : io_error::kNotOpenForOutput);
  return false;
}

// --- output

namespace {
// Bytes that fit in the buffer with room to spare, stored in one step; false, nothing stored,
// when they do not (or stand for blanks).
inline bool store_fitting(TextStream& s, const std::uint8_t* from, std::size_t size) {
  if (!from || std::size_t{s.buffer_position} + size >= s.buffer_capacity) return false;
  std::memcpy(s.buffer + s.buffer_position, from, size);
  s.buffer_position = static_cast<std::uint16_t>(s.buffer_position + size);
  return true;
}
}  // namespace

// Stores size bytes (from null: blanks), a buffer's room at a time; each time the buffer is
// full it goes to the transfer handler. Nothing is stored while an error is pending, nor
// beyond the capacity of a buffer that a handler left full.
void put_span(TextStream& s, const std::uint8_t* from, std::size_t size) {
  while (size > 0 && !s.io.pending() && s.buffer_position < s.buffer_capacity) {
    const std::size_t room = s.buffer_capacity - s.buffer_position;
    const std::size_t n = size < room ? size : room;
    if (from) {
      std::memcpy(s.buffer + s.buffer_position, from, n);
      from += n;
    } else {
      std::memset(s.buffer + s.buffer_position, kBlank, n);
    }
    s.buffer_position = static_cast<std::uint16_t>(s.buffer_position + n);
    size -= n;
    if (s.buffer_position == s.buffer_capacity) call(s, s.transfer_handler);
  }
}

void put_blanks(TextStream& s, long count) {
  if (count > 0) put_span(s, nullptr, static_cast<std::size_t>(count));
}

// --- input

// The next byte without taking it, or kEndOfData at the physical end or a Ctrl-Z. Refills the
// buffer through the transfer handler when it is used up.
int peek_byte(TextStream& s) {
  if (s.io.pending()) return kEndOfData;
  if (s.buffer_position >= s.buffer_end) {
    if (!call(s, s.transfer_handler)) return kEndOfData;
    if (s.buffer_position >= s.buffer_end) return kEndOfData;
  }
  std::uint8_t b = s.buffer[s.buffer_position];
  return b == kCtrlZ ? kEndOfData : b;
}

void take_byte(TextStream& s) {
  ++s.buffer_position;
}

bool is_separator(int c) {
  return c == kBlank || c == kTab || c == kReturn || c == kLineFeed;
}

// Skips the rest of the line: bytes up to a 13, the 13, and a 10 right after it. The bytes
// before the 13 are taken a buffer's run at a time (kept when keep is given). With stop_when_full
// a line that does not fit in keep ends the reading at the first byte that does not fit: false.
bool skip_line(TextStream& s, String255* keep, bool stop_when_full = false) {
  while (peek_byte(s) != kEndOfData) {  // refills the buffer when it is used up
    const std::uint8_t* from = s.buffer + s.buffer_position;
    const std::uint8_t* end = s.buffer + s.buffer_end;
    // The first 13 or Ctrl-Z of the run, found with the library's fast search.
    const std::uint8_t* stop = end;
    if (const void* cr = std::memchr(from, kReturn, static_cast<std::size_t>(end - from)))
      stop = static_cast<const std::uint8_t*>(cr);
    if (const void* z = std::memchr(from, kCtrlZ, static_cast<std::size_t>(stop - from)))
      stop = static_cast<const std::uint8_t*>(z);
    const std::size_t room = keep ? keep->capacity - keep->length() : 0;
    const bool overflows = stop_when_full && static_cast<std::size_t>(stop - from) > room;
    if (overflows) stop = from + room;
    if (keep)
      keep->append(std::string_view(reinterpret_cast<const char*>(from),
                                    static_cast<std::size_t>(stop - from)));
    s.buffer_position = static_cast<std::uint16_t>(s.buffer_position + (stop - from));
    if (overflows) return false;
    if (stop == end) continue;
    if (*stop == kCtrlZ) return true;  // the end of the data, left in place
    take_byte(s);                      // the 13
    if (peek_byte(s) == kLineFeed) take_byte(s);
    return true;
  }
  return true;
}

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses one number token as it arrives: [+|-] (digits | '$' hexdigits), at most 32-bit
// signed. Any other byte before the separator, or no digits, marks it bad.
class NumberToken {
 public:
  void feed(int c) {
    ++length_;
    if (length_ == 1 && (c == '+' || c == '-')) {
      negative_ = c == '-';
      return;
    }
    if (!seen_digit_ && !hex_ && c == '$') {
      hex_ = true;
      return;
    }
    int digit = hex_ ? hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) {
      bad_ = true;
      return;
    }
    seen_digit_ = true;
    magnitude_ = magnitude_ * (hex_ ? 16 : 10) + digit;
    if (magnitude_ > kLimit) {  // stop growing: the value is out of range anyway
      bad_ = true;
      magnitude_ = kLimit + 1;
    }
  }
  bool empty() const { return length_ == 0; }
  bool valid() const {
    if (bad_ || !seen_digit_) return false;
    return magnitude_ <= (negative_ ? kLimit : kLimit - 1);
  }
  long value() const { return static_cast<long>(negative_ ? -magnitude_ : magnitude_); }

 private:
  static constexpr long long kLimit = 2147483648LL;  // magnitude of the smallest value
  long long magnitude_ = 0;
  int length_ = 0;
  bool negative_ = false, hex_ = false, seen_digit_ = false, bad_ = false;
};

// The number part of read_int, without the statement's flush.
long read_number(TextStream& s) {
  int c = peek_byte(s);
  while (c != kEndOfData && is_separator(c)) {
    take_byte(s);
    c = peek_byte(s);
  }
  NumberToken token;
  for (; c != kEndOfData && !is_separator(c); c = peek_byte(s)) {
    token.feed(c);
    take_byte(s);
  }
  if (s.io.pending()) return 0;
  // Nothing left but separators: the result is 0 without an error.
  if (token.empty()) return 0;
  if (!token.valid()) {
    s.io.fail(io_error::kInvalidNumber);
    return 0;
  }
  return token.value();
}

}  // namespace

// --- opening and closing

namespace {
void open_stream(TextStream& s, StreamMode mode) {
  if (s.io.pending()) return;
  s.mode = mode;
  s.buffer_position = 0;
  s.buffer_end = 0;
  if (!call(s, s.open_handler)) s.mode = StreamMode::closed;
}
}  // namespace

void open_for_reading(TextStream& s) {
  open_stream(s, StreamMode::input);
}
void open_for_writing(TextStream& s) {
  open_stream(s, StreamMode::output);
}

void close_stream(TextStream& s) {
  if (s.io.pending()) return;
  if (s.mode == StreamMode::closed) {
    s.io.fail(io_error::kNotOpen);
    return;
  }
  if (s.mode == StreamMode::output && s.buffer_position > 0) call(s, s.transfer_handler);
  // The close handler runs also after a failed final write, so the driver can let go of
  // what it holds; the first error stays the pending one.
  s.mode = StreamMode::closed;
  std::uint16_t code = s.close_handler ? s.close_handler(s) : 0;
  if (code != 0) s.io.fail(code);
}

// --- write statements

// Bytes without blanks before them that fit in the buffer with room to spare, the usual item,
// are stored here in one step, without the call that keeps the registers of put_span's loop
// (bench/pty_instructions.py down 50 250: 59,797 instructions a key through the loop, 59,365
// with the step in put_span, 54,953 to 54,467 with it here).
void put_bytes(TextStream& s, std::string_view bytes, int width) {
  if (!ready(s, StreamMode::output)) return;
  const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  if (static_cast<long>(width) <= static_cast<long>(size) && store_fitting(s, from, size)) return;
  put_blanks(s, static_cast<long>(width) - static_cast<long>(size));
  put_span(s, from, size);
}

void put_char(TextStream& s, char c, int width) {
  put_bytes(s, std::string_view(&c, 1), width);
}

void put_int(TextStream& s, long value, int width) {
  char digits[24];
  int n = 0;
  // Work on the negative side so the most negative value needs no special case.
  long rest = value < 0 ? value : -value;
  do {
    digits[n++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  put_bytes(s, std::string_view(text, static_cast<std::size_t>(n)), width);
}

void put_line_end(TextStream& s) {
  put_bytes(s, "\r\n");
}

void end_statement(TextStream& s) {
  if (!ready(s, StreamMode::output)) return;
  call(s, s.flush_handler);
}

// The screen's text rows and fields are such statements, one or more for each key
// (bench/pty_instructions.py down 50 250: 54,147 instructions a key through the template,
// 53,921 so). Bytes that fit are stored and flushed after one test that the statement may run:
// no handler ran between them that could have left an error (down 50 250: 46,978
// instructions a key tested again for the flush, 46,734 so).
void write(TextStream& s, std::string_view bytes) {
  if (!ready(s, StreamMode::output)) return;
  const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  if (store_fitting(s, from, size)) {
    call(s, s.flush_handler);
    return;
  }
  put_bytes(s, bytes);
  end_statement(s);
}

// --- read statements

namespace {
void end_read_statement(TextStream& s) {
  if (!s.io.pending()) call(s, s.flush_handler);
}
}  // namespace

void readln(TextStream& s, String255& line) {
  line.clear();
  if (!ready(s, StreamMode::input)) return;
  skip_line(s, &line);
  end_read_statement(s);
}

bool readln_bounded(TextStream& s, String255& line) {
  line.clear();
  if (!ready(s, StreamMode::input)) return true;
  const bool whole = skip_line(s, &line, true);
  end_read_statement(s);
  return whole;
}

long read_int(TextStream& s) {
  if (!ready(s, StreamMode::input)) return 0;
  long value = read_number(s);
  end_read_statement(s);
  return value;
}

long readln_int(TextStream& s) {
  if (!ready(s, StreamMode::input)) return 0;
  long value = read_number(s);
  skip_line(s, nullptr);
  end_read_statement(s);
  return value;
}

bool at_eof(TextStream& s) {
  // With an error pending there is nothing more to read: loops over a stream end.
  if (!ready(s, StreamMode::input)) return true;
  return peek_byte(s) == kEndOfData;
}

bool data_after_ctrl_z(TextStream& s) {
  if (!ready(s, StreamMode::input) || peek_byte(s) != kEndOfData) return false;
  if (s.buffer_position >= s.buffer_end || s.buffer[s.buffer_position] != kCtrlZ) return false;
  take_byte(s);
  if (s.buffer_position < s.buffer_end) return true;
  return call(s, s.transfer_handler) && s.buffer_position < s.buffer_end;
}

}  // namespace support
