#include "support/text_file.h"

#include "platform/dos.h"
#include "support/runtime.h"

namespace support {

TextFile::TextFile(Runtime& runtime) : runtime_(runtime), stream_(runtime.io()) {
  stream_.buffer = file_buffer_.data();
  stream_.buffer_capacity = static_cast<std::uint16_t>(file_buffer_.size());
  stream_.open_handler = [this](TextStream& s) { return open_file(s); };
  stream_.close_handler = [this](TextStream& s) { return close_file(s); };
}

// A file still open for reading gives its handle back. One still open for writing is left to
// DOS, which drops the uncommitted data when the machine goes: DOS's close would commit it.
TextFile::~TextFile() {
  if (stream_.handle == kNoHandle) return;
  if (stream_.mode == StreamMode::input || write_failed_) dos().close(stream_.handle);
}

platform::Dos& TextFile::dos() {
  return runtime_.dos();
}

void TextFile::assign(std::string_view dos_name) {
  stream_.name = dos_name;
  assigned_ = true;
}

void TextFile::reset() {
  open(StreamMode::input);
}
void TextFile::rewrite() {
  open(StreamMode::output);
}

void TextFile::open(StreamMode mode) {
  if (stream_.mode != StreamMode::closed) close();
  if (stream_.io.pending()) return;
  if (!assigned_) {
    stream_.io.fail(io_error::kNotAssigned);
    return;
  }
  if (mode == StreamMode::input) {
    stream_.transfer_handler = [this](TextStream& s) { return read_block(s); };
    stream_.flush_handler = nullptr;
    open_for_reading(stream_);
  } else {
    stream_.transfer_handler = [this](TextStream& s) { return write_block(s); };
    // Nothing to do at the end of a write statement: the buffer goes out when full or at close.
    stream_.flush_handler = nullptr;
    open_for_writing(stream_);
  }
}

void TextFile::close() {
  if (stream_.io.pending()) {
    release_after_failure();
    return;
  }
  close_stream(stream_);
}

void TextFile::release_after_failure() {
  if (stream_.handle == kNoHandle) return;
  if (stream_.mode != StreamMode::input && !write_failed_) return;
  dos().close(stream_.handle);
  stream_.handle = kNoHandle;
  stream_.mode = StreamMode::closed;
}

// --- the driver's handlers

std::uint16_t TextFile::open_file(TextStream& s) {
  std::uint16_t handle = kNoHandle;
  std::uint16_t code = s.mode == StreamMode::input
                           ? dos().open(s.name.view(), platform::OpenMode::read, handle)
                           : dos().create(s.name.view(), handle);
  write_failed_ = false;
  if (code == 0) s.handle = handle;
  return code;
}

std::uint16_t TextFile::read_block(TextStream& s) {
  std::uint16_t count = 0;
  std::uint16_t code = dos().read(s.handle, s.buffer, s.buffer_capacity, count);
  s.buffer_position = 0;
  s.buffer_end = code == 0 ? count : 0;
  return code == 0 ? 0 : io_error::kDiskRead;
}

// A write that DOS completes only in part (a full disk, a file size limit) is an error.
std::uint16_t TextFile::write_block(TextStream& s) {
  std::uint16_t size = s.buffer_position;
  s.buffer_position = 0;
  if (size == 0) return 0;  // a DOS write of 0 bytes would cut the file at this point
  std::uint16_t count = 0;
  std::uint16_t code = dos().write(s.handle, s.buffer, size, count);
  if (code == 0 && count == size) return 0;
  write_failed_ = true;
  return io_error::kDiskWrite;
}

std::uint16_t TextFile::close_file(TextStream& s) {
  std::uint16_t code = dos().close(s.handle);
  s.handle = kNoHandle;
  return code == 0 ? 0 : io_error::kDiskWrite;
}

std::string host_file_name(Runtime& runtime, std::string_view dos_name) {
  return runtime.dos().host_name(dos_name);
}

}  // namespace support
