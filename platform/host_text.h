// Host text files as a Linux user has them, served to the program as MS-DOS text: line ends of
// one line feed become carriage return and line feed, UTF-8 characters become their code page
// 437 bytes, and back again when the program writes. The translation of a file is decided from
// all of its bytes when it is opened for reading and kept per host path for the save: a file is
// translated only where the program then sees the very lines the host file holds, and an
// unchanged text written back to the file it was read from gives the file's bytes again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"

namespace platform {

// How a host file's bytes differ from what the program sees. Both off: byte for byte.
struct TextForm {
  bool lf_line_ends = false;  // host LF is CR LF to the program
  bool utf8 = false;          // host UTF-8 characters are code page 437 bytes 0x80..0xFF
  bool operator==(const TextForm&) const = default;
  bool plain() const { return !lf_line_ends && !utf8; }
};

// Code page 437 from 0x80 to 0xFF as Unicode, with 0xFF as the no-break space it stands for in
// text (the font draws it blank); and the same as UTF-8, for a writer that cannot allocate.
inline constexpr std::array<char32_t, 128> kUpperHalf = [] {
  std::array<char32_t, 128> half{};
  for (std::size_t i = 0; i < 128; ++i) half[i] = code_page_unicode[0x80 + i];
  half[0x7F] = U'\u00A0';
  return half;
}();
inline constexpr std::array<Utf8, 128> kUpperHalfUtf8 = [] {
  std::array<Utf8, 128> half{};
  for (std::size_t i = 0; i < 128; ++i) half[i] = utf8_of(kUpperHalf[i]);
  return half;
}();

// A new file is written with LF line ends and in UTF-8.
inline constexpr TextForm kNewFileForm{true, true};

// Files larger than this are always served byte for byte, streamed as they are read: the
// program cannot load more than 2730 lines of 132 characters anyway.
inline constexpr std::size_t kWholeFileLimit = 4u << 20;

// What the bytes of a file showed of its line ends, seen a block at a time as they are read.
class LineEndWatch {
 public:
  void see(std::string_view block);
  // At least one LF and no CR LF so far.
  bool unix_line_ends() const { return lf_ && !crlf_; }

 private:
  bool lf_ = false, crlf_ = false;
  bool after_cr_ = false;  // the last byte seen was a CR
};

// Whether a file can be served streamed, a block at a time as it is read, without a copy of
// it kept for the save: seen a block at a time, its bytes are ASCII, hold no Ctrl-Z, and end
// every line, the last one too, so that an unchanged text written back is the very text the
// program read. Either every CR is followed by a LF (the file's text is served as it is), or
// there is no CR and each LF is served as CR LF (add_carriage_returns).
class StreamScan {
 public:
  void see(std::string_view block);
  // Nothing seen yet can be streamed: there is no need to read further.
  bool failed() const { return failed_; }
  // The form of all the bytes seen (what text_form_of gives them) when they can be streamed.
  std::optional<TextForm> streamed_form() const;

 private:
  bool failed_ = false;
  bool cr_ = false;        // a CR was seen
  bool after_cr_ = false;  // the last byte seen was a CR
  char last_[2] = {0, 0};  // the last two bytes seen, the last one second
  std::size_t size_ = 0;
};

// A block of a file streamed with StreamScan's LF line ends, the size bytes at block + from
// (from >= size), given at block with a CR before each LF; returns their new size.
std::size_t add_carriage_returns(std::uint8_t* block, std::size_t from, std::size_t size);

// At least one LF and no CR LF.
bool has_unix_line_ends(std::string_view host_bytes);
// The form that serves these bytes exactly: LF line ends when they hold no CR at all, so that
// every line end the program reads is one LF of the file (a file without any line end reads the
// same either way, and is saved as a Linux file); a CR anywhere leaves the line ends as they
// are, since the program ends a line at every CR. UTF-8 when they are valid UTF-8 whose every
// non-ASCII character has a code page 437 byte.
TextForm text_form_of(std::string_view host_bytes);
// What the program reads of host bytes in form (which must be text_form_of them, or plain).
std::string to_program_text(std::string_view host_bytes, TextForm form);
// What the host file holds when the program wrote these bytes in form: each CR LF as LF, each
// byte 0x80..0xFF as its UTF-8 character. to_host_text(to_program_text(b, f), f) == b whenever
// f is text_form_of(b) or plain.
std::string to_host_text(std::string_view program_bytes, TextForm form);

// The code page 437 byte of a Unicode character above 0x7F, if it has one.
std::optional<unsigned char> code_page_byte(char32_t c);

// What a program that reads program_bytes as text lines writes when it writes those lines back
// unchanged: each line followed by CR LF, where a line ends at a CR (a LF right after it
// belonging to the line end) and the data end at the first Ctrl-Z; no lines at all are written
// as one empty line.
std::string as_lines_written(std::string_view program_bytes);

// The translations of one run. Off, every file is served byte for byte, as MS-DOS has it (the
// host program's --dos), and the first file read with Unix line ends is remembered for the host
// to mention. On (the host program's default), files are served as Linux text.
class HostText {
 public:
  void set_unix(bool on) { unix_ = on; }
  bool unix_text() const { return unix_; }

  // Translating, the whole content of a file opened for reading (host_path as the file is named
  // after following links): returns what the program reads, and remembers the form and the
  // bytes for the save.
  std::string on_read(const std::string& host_path, std::string host_bytes);
  // Not translating: a file read as it is (host_path as on_read) has shown these line ends.
  void on_plain_read(const std::string& host_path, const LineEndWatch& line_ends);
  // A file opened for reading is streamed: in form, one that StreamScan found, or as it is
  // when it could not be taken whole (larger than kWholeFileLimit, or a read failed). It is
  // saved in that form.
  void on_streamed(const std::string& host_path, TextForm form = {});
  // The form a file created under host_path is written in: the one its read chose, else that
  // of its present content (a file too large or unreadable: plain), else a new file's.
  TextForm for_create(const std::string& host_path, bool exists) const;
  // Whether what the program writes to host_path must be held until the file is closed, to be
  // given to host_bytes_of: true when it is translated or was read in this run.
  bool holds_writes(const std::string& host_path, TextForm form) const;
  // The bytes the host file host_path gets for program_bytes written in form: the file's bytes
  // as they were read when program_bytes are what an unchanged text of them writes
  // (as_lines_written), else program_bytes translated.
  std::string host_bytes_of(const std::string& host_path, std::string_view program_bytes,
                            TextForm form) const;

  // The host path of the first file read with Unix line ends while not translating.
  const std::optional<std::string>& unix_file_read() const { return unix_file_read_; }

 private:
  struct ReadFile {
    TextForm form;
    std::string host_bytes;  // as read; empty for a file streamed as it is
    bool whole = false;      // host_bytes hold all of the file
  };
  bool unix_ = false;
  std::map<std::string, ReadFile> read_;  // by host path, the files read while translating
  std::optional<std::string> unix_file_read_;
};

// Reads at most limit + 1 bytes of an open file from its current position; nothing on a read
// error. A result longer than limit means the file is too large to take whole.
std::optional<std::string> read_up_to(int fd, std::size_t limit);

}  // namespace platform
