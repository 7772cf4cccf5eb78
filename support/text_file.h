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
  ~TextFile();  // closes the DOS handle if still open (without committing a created file)
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void assign(std::string_view dos_name);  // names the file; the stream stays closed
  void reset();    // opens for reading; the outcome is the I/O result
  void rewrite();  // creates or empties for writing; the outcome is the I/O result
  void close();    // writes out the buffer and closes; failures become the I/O result

  TextStream& stream() { return stream_; }
  bool eof() { return at_eof(stream_); }

 private:
  Runtime& runtime_;
  TextStream stream_;
  std::array<std::uint8_t, 512> file_buffer_{};
};

}  // namespace support
