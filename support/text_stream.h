// Text streams with a pluggable driver, and the run time's write and read statements on them.
//
// Written bytes are collected in the buffer; when it is full the transfer handler is called,
// and at the end of every write statement (after all its items and the line end of writeln)
// the flush handler. A reader that has used up the buffer calls the transfer handler to fill
// it; every read statement ends with the flush handler. A line end is the bytes 13 10.
// A non-zero handler result becomes the pending I/O error (IoState); while one is pending,
// every statement on every stream does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "support/bounded_string.h"
#include "support/io_state.h"

namespace support {

enum class StreamMode : std::uint8_t { closed, input, output };

struct TextStream;
// Each handler takes the stream and returns an error code, 0 for success.
using StreamHandler = std::function<std::uint16_t(TextStream&)>;

struct TextStream {
  explicit TextStream(IoState& io_state) : io(io_state) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  IoState& io;  // the run time's pending error, shared by all streams
  StreamMode mode = StreamMode::closed;
  std::uint16_t buffer_capacity = 128;
  std::uint16_t buffer_position = 0;
  std::uint16_t buffer_end = 0;
  std::array<std::uint8_t, 128> own_buffer{};  // the console streams' 128 bytes
  std::uint8_t* buffer = own_buffer.data();
  StreamHandler open_handler, transfer_handler, flush_handler, close_handler;
  BoundedString<79> name;
  std::uint16_t handle = 0xFFFF;  // the DOS handle of a file stream
};

// An integer item with a field width: right-aligned in width characters (no cut when wider).
struct Int {
  long value;
  int width = 0;
};

// --- opening and closing a stream whose handlers are set (open_handler at least) ---
// Reading: mode input; writing: mode output; both set position and end to 0, then call the
// open handler. A failure leaves the stream closed with the error pending.
void open_for_reading(TextStream& s);
void open_for_writing(TextStream& s);
// An output stream is flushed through its transfer handler first; then the close handler,
// also when that last write failed (its error stays the pending one). Closed: 103.
void close_stream(TextStream& s);

// --- write statements ---
// One item each; put_* do not flush. write()/writeln() are whole statements. On a stream not
// open for output they fail with 105 (103 when closed). A width right-aligns any item.
void put_bytes(TextStream& s, std::string_view bytes, int width = 0);
void put_char(TextStream& s, char c, int width = 0);
void put_int(TextStream& s, long value, int width = 0);
void put_line_end(TextStream& s);
void end_statement(TextStream& s);  // calls the flush handler (when nothing is pending)

inline void put_item(TextStream& s, std::string_view v) {
  put_bytes(s, v);
}
inline void put_item(TextStream& s, const char* v) {
  put_bytes(s, v);
}
inline void put_item(TextStream& s, char v) {
  put_char(s, v);
}
inline void put_item(TextStream& s, Int v) {
  put_int(s, v.value, v.width);
}
template <std::size_t N>
void put_item(TextStream& s, const BoundedString<N>& v) {
  put_bytes(s, v.view());
}

// A statement of one item of bytes, the usual one, in one call: what the template below does
// with it.
void write(TextStream& s, std::string_view bytes);
template <class... Items>
void write(TextStream& s, const Items&... items) {
  (put_item(s, items), ...);
  end_statement(s);
}
template <class... Items>
void writeln(TextStream& s, const Items&... items) {
  (put_item(s, items), ...);
  put_line_end(s);
  end_statement(s);
}

// --- read statements (each ends with the flush handler) ---
// On a stream not open for input they fail with 104 (103 when closed).
// Reads the bytes up to the next 13 (or the end of data) into line, keeping what fits and
// skipping the rest; then skips the 13 and a 10 that follows it. Byte 26 (Ctrl-Z) ends the
// data of a stream.
void readln(TextStream& s, String255& line);
// As readln, but a line longer than line can hold ends the reading where it stops fitting:
// line keeps what fits, the rest stays unread, and the result is false. For a reader that
// refuses such a line and need not read it all (it may be endless).
bool readln_bounded(TextStream& s, String255& line);
template <std::size_t N>
void readln(TextStream& s, BoundedString<N>& line) {
  String255 whole;
  readln(s, whole);
  line = whole;
}
// Reads a whole number: blanks, tabs and line ends are skipped, then an optional sign and
// decimal digits, or '$' and hexadecimal digits, up to a blank, tab, line end or end of data.
// Anything else (or no digits, or a value beyond 32-bit signed, also in hex) is I/O error 106
// and gives 0; the bytes up to the separator are taken either way. When only separators are
// left up to the end of data the result is 0 without an error.
long read_int(TextStream& s);
// read_int, then the rest of the line is skipped as by readln; one statement.
long readln_int(TextStream& s);
// True at the end of the data (the physical end, or a Ctrl-Z next); may call the transfer
// handler to find out. Also true while an error is pending, so reading loops end.
bool at_eof(TextStream& s);
// Once at_eof: true when the data ended at a Ctrl-Z that more bytes follow, false at the
// physical end or at a Ctrl-Z that is the last byte. Takes the Ctrl-Z, so it is for a reader
// that is done with the stream; may call the transfer handler to find out.
bool data_after_ctrl_z(TextStream& s);

}  // namespace support
