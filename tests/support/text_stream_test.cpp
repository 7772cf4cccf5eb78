/*
 * Checks the statement layer of text streams (write, read, end-of-file test, open and close)
 * without DOS, against handlers that log their calls. A statement moves bytes through the stream's
 * small buffer and calls a handler when that buffer is full or empty or when the statement ends.
 * Recorder supplies those handlers, so a test can compare the exact order of calls as well as the
 * bytes. Errors go into an IoState that several streams may share; until io_result clears one,
 * further statements do nothing.
 */
#include "support/text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using support::Int;
using support::StreamMode;
using support::TextStream;
namespace io_error = support::io_error;

// A stream with a recording driver and a buffer of 8 bytes, so that the transfer handler
// runs within short statements. Events: "O" open, "T:bytes" / "T" transfer (output / input),
// "F:bytes" / "F" flush, "C" close. Input data is handed out 8 bytes per transfer.
struct Recorder {
  explicit Recorder(support::IoState& io_state, std::string input_data = {})
      : io(io_state), s(io_state), data(std::move(input_data)) {
    s.buffer_capacity = 8;
    // These handlers capture this, so a Recorder must not be copied or moved once built.
    s.open_handler = [this](TextStream&) { return record("O", open_result); };
    s.transfer_handler = [this](TextStream& t) {
      if (t.mode == StreamMode::output) return record("T:" + take_output(), transfer_result);
      // The 14 bytes of "abcdefgh\r\nnext" go out as 8 and then 6. Once all is given, n is 0 and
      // position equals end, which tells the reader that the data is over.
      std::size_t n = std::min<std::size_t>(t.buffer_capacity, data.size() - given);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(given), n, t.buffer);
      given += n;
      t.buffer_position = 0;
      t.buffer_end = static_cast<std::uint16_t>(n);
      return record("T", transfer_result);
    };
    s.flush_handler = [this](TextStream& t) {
      return record(t.mode == StreamMode::output ? "F:" + take_output() : "F", flush_result);
    };
    s.close_handler = [this](TextStream&) { return record("C", 0); };
  }

  // Returns the result it was given, so a handler can log its event and answer in one expression.
  std::uint16_t record(const std::string& event, std::uint16_t result) {
    events.push_back(event);
    return result;
  }
  std::string take_output() {
    std::string bytes(s.buffer, s.buffer + s.buffer_position);
    written += bytes;
    // The handler must empty the buffer itself; otherwise the same bytes would be sent again at
    // the next transfer or flush.
    s.buffer_position = 0;
    return bytes;
  }
  // The kind is an event's first letter, so 'F' counts both "F" and "F:bytes".
  std::size_t count(char kind) const {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const auto& e) { return e[0] == kind; }));
  }

  support::IoState& io;
  TextStream s;
  std::string data;
  std::size_t given = 0;
  std::string written;
  std::vector<std::string> events;
  // What the handlers answer: 0 is success, any other value becomes the stream's error. The
  // handler has already moved its bytes by then.
  std::uint16_t open_result = 0, transfer_result = 0, flush_result = 0;
};

using Events = std::vector<std::string>;

TEST(TextStreamWrite, TransferWhenFullAndFlushOncePerStatement) {
  support::IoState io;
  Recorder w(io);
  support::open_for_writing(w.s);
  support::writeln(w.s, "abc", Int{42, 5}, 'x');
  support::write(w.s, "12345678");
  // "abc" and "   42" are 3 + 5 = 8 bytes, so the buffer goes out in mid-statement and x with the
  // line end is left to the flush. "12345678" also fills it exactly: the transfer comes at once,
  // and the flush that ends the statement finds nothing.
  EXPECT_EQ(w.events, (Events{"O", "T:abc   42", "F:x\r\n", "T:12345678", "F:"}));
  EXPECT_EQ(io.peek(), 0);
}

TEST(TextStreamWrite, ItemsWithWidthsAreRightAligned) {
  struct Case {
    void (*put)(TextStream&);
    std::string expected;
  };
  // Ten blanks before "ab" are more than the 8-byte buffer, so padding too must survive a
  // transfer. LONG_MIN has no positive counterpart in long, so it cannot be printed by simply
  // negating it. The last case passes a length because its first byte is a zero.
  const Case cases[] = {
      {[](TextStream& s) { support::put_int(s, 42); }, "42"},
      {[](TextStream& s) { support::put_int(s, 42, 5); }, "   42"},
      {[](TextStream& s) { support::put_int(s, -7, 3); }, " -7"},
      {[](TextStream& s) { support::put_int(s, 12345, 3); }, "12345"},  // never cut
      {[](TextStream& s) { support::put_int(s, 0); }, "0"},
      {[](TextStream& s) { support::put_int(s, -2147483648L); }, "-2147483648"},
      {[](TextStream& s) { support::put_int(s, LONG_MIN); }, std::to_string(LONG_MIN)},
      {[](TextStream& s) { support::put_bytes(s, "ab", 12); }, "          ab"},
      {[](TextStream& s) { support::put_char(s, 'x', 3); }, "  x"},
      {[](TextStream& s) { support::put_bytes(s, std::string_view("\0\xFF", 2)); },
       std::string("\0\xFF", 2)},
  };
  for (const auto& c : cases) {
    support::IoState io;
    Recorder w(io);
    support::open_for_writing(w.s);
    c.put(w.s);
    // The put functions only fill the buffer. This sends the remainder, and it is the one flush
    // counted below.
    support::end_statement(w.s);
    EXPECT_EQ(w.written, c.expected);
    EXPECT_EQ(w.count('F'), 1u);
  }
}

TEST(TextStreamRead, ReadlnTakesBytesUpTo13AndSkipsTheLineEnd) {
  support::IoState io;
  // The 13 of "ab" closes a transfer and its 10 opens the next; a 10 alone is text; a 13
  // without a 10 ends its line; a Ctrl-Z ends the data.
  Recorder r(io, "ab\r\ncd\ne\r\rf\x1Ag\r\n");
  support::open_for_reading(r.s);
  support::String255 line;
  std::vector<std::string> lines;
  while (!support::at_eof(r.s)) {
    support::readln(r.s, line);
    lines.push_back(line.str());
  }
  // The second of the two 13s ends an empty line. The g after the Ctrl-Z is never delivered.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd\ne", "", "f"}));
  EXPECT_EQ(r.count('F'), 4u);  // one per readln, none for at_eof
  support::readln(r.s, line);   // at the end the line is empty
  EXPECT_EQ(line.str(), "");
  EXPECT_TRUE(support::at_eof(r.s));
  EXPECT_EQ(io.peek(), 0);
}

TEST(TextStreamRead, ReadlnIntoASmallStringKeepsWhatFits) {
  support::IoState io;
  Recorder r(io, "abcdefgh\r\nnext");
  support::open_for_reading(r.s);
  support::BoundedString<3> small;
  support::readln(r.s, small);
  EXPECT_EQ(small.str(), "abc");
  // The first readln dropped "defgh" along with the line end, so this one starts at "next" and not
  // at "d".
  support::readln(r.s, small);
  EXPECT_EQ(small.str(), "nex");
}

// readln_bounded stops inside a line longer than 255 bytes (after the transfers that hold its
// first 256 bytes), while lines that fit, 255 bytes exactly included, read as with readln.
TEST(TextStreamRead, ReadlnBoundedStopsInALineThatDoesNotFit) {
  support::IoState io;
  const std::string fits(255, 'a'), too_long(100000, 'b');
  Recorder r(io, fits + "\r\nx\r\n" + too_long + "\r\nlast\r\n");
  support::open_for_reading(r.s);
  support::String255 line;
  EXPECT_TRUE(support::readln_bounded(r.s, line));
  EXPECT_EQ(line.str(), fits);
  EXPECT_TRUE(support::readln_bounded(r.s, line));
  EXPECT_EQ(line.str(), "x");
  const std::size_t before = r.count('T');
  EXPECT_FALSE(support::readln_bounded(r.s, line));
  EXPECT_EQ(line.str(), too_long.substr(0, 255));
  // 256 bytes are enough to decide, since the last of them shows whether the line ends after 255.
  // They take 32 transfers of 8, plus one because the line may start inside a transfer. Reading
  // the whole line would take about 12500.
  EXPECT_LE(r.count('T') - before, 256u / 8 + 1) << "read no further than needed";
  EXPECT_EQ(io.peek(), 0);
}

TEST(TextStreamRead, ReadIntSyntax) {
  struct Case {
    const char* input;
    long value;
    std::uint16_t error;
  };
  // Values are limited to 32 bits signed, so 2147483648 is refused while -2147483648 is valid.
  // Hexadecimal follows the same limit: $80000000 fails instead of wrapping to a negative number.
  // Any bad character before the separator spoils the whole number, so "12x" gives 0, not 12.
  const Case cases[] = {
      {" 42", 42, 0},
      {"-7", -7, 0},
      {"+3", 3, 0},
      {"$1F", 31, 0},
      {"$fF", 255, 0},
      {"-$10", -16, 0},
      {"\t\r\n \r\n12\r\n", 12, 0},  // blanks, tabs and line ends before it are skipped
      {"00000000000000000042", 42, 0},
      {"7\x1A", 7, 0},  // a Ctrl-Z ends the number
      {"2147483647", 2147483647, 0},
      {"-2147483648", -2147483648L, 0},
      {"", 0, 0},  // nothing but separators up to the end: 0, no error
      {" \r\n\t", 0, 0},
      {"12x", 0, io_error::kInvalidNumber},
      {"x", 0, io_error::kInvalidNumber},
      {"+", 0, io_error::kInvalidNumber},
      {"$", 0, io_error::kInvalidNumber},
      {"1-", 0, io_error::kInvalidNumber},
      {"$G", 0, io_error::kInvalidNumber},
      {"1.5", 0, io_error::kInvalidNumber},
      {"2147483648", 0, io_error::kInvalidNumber},
      {"-2147483649", 0, io_error::kInvalidNumber},
      {"$80000000", 0, io_error::kInvalidNumber},
      {"99999999999999999999999999", 0, io_error::kInvalidNumber},
  };
  for (const auto& c : cases) {
    support::IoState io;
    Recorder r(io, c.input);
    support::open_for_reading(r.s);
    EXPECT_EQ(support::read_int(r.s), c.value) << '"' << c.input << '"';
    EXPECT_EQ(io.io_result(), c.error) << '"' << c.input << '"';
    // A statement that failed does not reach the flush at its end.
    EXPECT_EQ(r.count('F'), c.error ? 0u : 1u) << '"' << c.input << '"';
  }
}

TEST(TextStreamRead, NumbersStopAtTheirSeparatorAndReadlnIntSkipsTheLine) {
  support::IoState io;
  Recorder r(io, "12 34\r\n5 rest of line\r\nnext\r\n");
  support::open_for_reading(r.s);
  // Stops at the blank without needing it consumed; the next read skips it as a leading separator.
  EXPECT_EQ(support::read_int(r.s), 12);
  EXPECT_EQ(support::read_int(r.s), 34);
  EXPECT_EQ(support::readln_int(r.s), 5);  // skips the line end after 34, then " rest..."
  EXPECT_EQ(r.count('F'), 3u);             // readln_int is one statement
  support::String255 line;
  support::readln(r.s, line);
  EXPECT_EQ(line.str(), "next");
  EXPECT_EQ(io.peek(), 0);
}

TEST(TextStreamPendingError, OneForAllStreamsAndNothingHappensUntilAsked) {
  support::IoState io;
  Recorder a(io);
  Recorder b(io, "abc\r\n7\r\n");
  Recorder closed(io);
  support::open_for_writing(a.s);
  support::open_for_reading(b.s);
  // Set only after both opens, so the streams are properly open when the error strikes.
  a.flush_result = 42;
  support::write(a.s, "x");  // the flush fails: 42 is pending for every stream
  ASSERT_EQ(io.peek(), 42);
  a.events.clear();
  b.events.clear();

  support::String255 line = "old";
  // Longer than the buffer, so if any of it were stored, a transfer would show in the events.
  support::writeln(a.s, "more than eight bytes");
  support::readln(b.s, line);
  EXPECT_EQ(line.str(), "");
  EXPECT_EQ(support::read_int(b.s), 0);
  EXPECT_EQ(support::readln_int(b.s), 0);
  EXPECT_TRUE(support::at_eof(b.s));
  support::open_for_writing(closed.s);
  support::close_stream(a.s);
  EXPECT_EQ(a.events, Events{});
  EXPECT_EQ(b.events, Events{});
  EXPECT_EQ(closed.events, Events{});
  // The failed flush had already taken the "x", so 0 here means the writeln above stored nothing.
  EXPECT_EQ(a.s.buffer_position, 0);
  EXPECT_EQ(closed.s.mode, StreamMode::closed);
  // close_stream is skipped like the others, so a stays open. A caller has to collect the error
  // first and then close.
  EXPECT_EQ(a.s.mode, StreamMode::output);

  io.fail(7);  // the first failure stands
  EXPECT_EQ(io.io_result(), 42);
  EXPECT_EQ(io.io_result(), 0);
  // The statements skipped above used up no input: b still starts at "abc".
  support::readln(b.s, line);
  EXPECT_EQ(line.str(), "abc");
  EXPECT_EQ(support::read_int(b.s), 7);
}

TEST(TextStreamPendingError, FailingTransferStopsTheRestOfTheStatement) {
  support::IoState io;
  Recorder w(io);
  support::open_for_writing(w.s);
  w.transfer_result = 101;
  support::writeln(w.s, "0123456789abcdefghij");
  // The first 8 of 20 characters fail to go out. The other 12, the line end and the flush are all
  // dropped.
  EXPECT_EQ(w.events, (Events{"O", "T:01234567"}));
  EXPECT_EQ(io.io_result(), 101);
}

TEST(TextStreamModes, StatementsOnTheWrongStreamFail) {
  struct Case {
    const char* what;
    StreamMode mode;
    void (*statement)(TextStream&);
    std::uint16_t error;
  };
  const Case cases[] = {
      {"write on input", StreamMode::input, [](TextStream& s) { support::write(s, "a"); },
       io_error::kNotOpenForOutput},
      {"empty writeln on input", StreamMode::input, [](TextStream& s) { support::writeln(s); },
       io_error::kNotOpenForOutput},
      {"write on closed", StreamMode::closed, [](TextStream& s) { support::write(s, Int{1}); },
       io_error::kNotOpen},
      {"readln on output", StreamMode::output,
       [](TextStream& s) {
         support::String255 l;
         support::readln(s, l);
       },
       io_error::kNotOpenForInput},
      {"readln on closed", StreamMode::closed,
       [](TextStream& s) {
         support::String255 l;
         support::readln(s, l);
       },
       io_error::kNotOpen},
      {"read_int on output", StreamMode::output, [](TextStream& s) { support::read_int(s); },
       io_error::kNotOpenForInput},
      {"at_eof on output", StreamMode::output, [](TextStream& s) { support::at_eof(s); },
       io_error::kNotOpenForInput},
      {"close when closed", StreamMode::closed, [](TextStream& s) { support::close_stream(s); },
       io_error::kNotOpen},
  };
  for (const auto& c : cases) {
    support::IoState io;
    Recorder r(io, "data\r\n");
    if (c.mode == StreamMode::input) support::open_for_reading(r.s);
    if (c.mode == StreamMode::output) support::open_for_writing(r.s);
    // Removes the "O" of the preparation, so an empty list afterwards proves that the statement
    // was refused before any handler ran.
    r.events.clear();
    c.statement(r.s);
    EXPECT_EQ(io.io_result(), c.error) << c.what;
    EXPECT_EQ(r.events, Events{}) << c.what;
  }
}

TEST(TextStreamOpenClose, OpenSetsModeAndPositionsThenCallsTheOpenHandler) {
  support::IoState io;
  Recorder r(io);
  // Stale positions as an earlier use might leave them; opening must reset both, or reading would
  // start in the middle of old bytes.
  r.s.buffer_position = 5;
  r.s.buffer_end = 6;
  support::open_for_reading(r.s);
  EXPECT_EQ(r.s.mode, StreamMode::input);
  EXPECT_EQ(r.s.buffer_position, 0);
  EXPECT_EQ(r.s.buffer_end, 0);
  r.open_result = 2;
  support::open_for_writing(r.s);  // a failed open leaves the stream closed
  EXPECT_EQ(r.s.mode, StreamMode::closed);
  EXPECT_EQ(io.io_result(), 2);
}

TEST(TextStreamOpenClose, CloseWritesOutTheBufferThenCallsTheCloseHandler) {
  support::IoState io;
  Recorder w(io);
  support::open_for_writing(w.s);
  // Two bytes stay in the buffer, since there is no end of statement. close_stream sends them by a
  // transfer, not a flush, so no "F" is expected.
  support::put_bytes(w.s, "ab");
  support::close_stream(w.s);
  EXPECT_EQ(w.events, (Events{"O", "T:ab", "C"}));
  EXPECT_EQ(w.s.mode, StreamMode::closed);

  // The close handler runs even when the last write fails; that failure is the result.
  support::open_for_writing(w.s);
  support::put_bytes(w.s, "cd");
  w.transfer_result = 101;
  w.events.clear();
  // The error arises inside the close here, so the close still runs to its end. An error pending
  // before the call would have prevented it altogether.
  support::close_stream(w.s);
  EXPECT_EQ(w.events, (Events{"T:cd", "C"}));
  EXPECT_EQ(w.s.mode, StreamMode::closed);
  EXPECT_EQ(io.io_result(), 101);
}

}  // namespace
