// Text files on DOS: a TextStream driven by DOS file access.
//
// I/O results carry the DOS error codes (2, 3, 4, 5, 15, ...) and the run time's own (100 disk
// read error, 101 disk write error, 103 file not open, 104/105 not open for input/output).
// A write that DOS completes only in part (a full disk, a file size limit) is error 101, never
// a silent success; so is a close that fails.
//
// Reading follows the plain-text format: a line ends at 13, a 10 directly after it belongs to
// the line end; any other byte is text; the data ends at the first 26 (Ctrl-Z) or the physical
// end; a longer line than the caller's string keeps what fits and the rest is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/bounded_string.h"
#include "support/text_stream.h"

namespace platform {
class Dos;
}

namespace support {

class Runtime;

class TextFile {
 public:
  explicit TextFile(Runtime& runtime);
  // Gives back the DOS handle of a file still open for reading. A created file still open is
  // not committed: its handle is left to DOS, which drops the new data when the process ends.
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Names the file for the next reset or rewrite (an open stream is not affected). Without a
  // name, reset and rewrite fail with 102.
  void assign(std::string_view dos_name);
  // Opens for reading (DOS open) / creates or empties for writing (DOS create); an open stream
  // is closed first. The outcome is the I/O result: a DOS error code on failure.
  void reset();
  void rewrite();
  // Writes out the buffer and closes; failures become the I/O result (101 for a write or a
  // DOS close that fails, 103 when not open). Lines are written in buffer-sized blocks: the
  // end of a write statement does not write to DOS, only a full buffer or close does.
  // With an I/O error already pending nothing is written, but a file opened for reading, or
  // one whose own write has failed, still gives its DOS handle back (DOS then keeps the old
  // file); the pending error stays.
  void close();

  TextStream& stream() { return stream_; }
  bool eof() { return at_eof(stream_); }

 private:
  platform::Dos& dos();
  void open(StreamMode mode);
  void release_after_failure();
  std::uint16_t open_file(TextStream& s);
  std::uint16_t read_block(TextStream& s);
  std::uint16_t write_block(TextStream& s);
  std::uint16_t close_file(TextStream& s);

  static constexpr std::uint16_t kNoHandle = 0xFFFF;
  Runtime& runtime_;
  TextStream stream_;
  std::array<std::uint8_t, 512> file_buffer_{};
  bool assigned_ = false;
  bool write_failed_ = false;  // a DOS write of this file failed since it was created
};

// The host file a DOS file name stands for (Dos::host_name): for the host program, which
// keeps texts outside the machine.
std::string host_file_name(Runtime& runtime, std::string_view dos_name);

}  // namespace support
