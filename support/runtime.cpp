#include "support/runtime.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace support {

namespace {

constexpr std::uint16_t kStdIn = 0;
constexpr std::uint16_t kStdOut = 1;
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> params;
  std::string word;
  for (char c : tail) {
    if (static_cast<unsigned char>(c) <= 32) {
      if (!word.empty()) params.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) params.push_back(std::move(word));
  return params;
}

}  // namespace

Runtime::Runtime(platform::Machine& machine, std::uint32_t heap_bytes)
    : machine_(machine),
      heap_(heap_bytes, [this] { run_error(run_error_code::kOutOfMemory, kNoCodeAddress); }),
      params_(split_command_tail(machine.dos().command_tail())) {
  open_on_dos_console();
}

// --- the standard streams on the DOS console (until the console binds its own driver)

void Runtime::open_on_dos_console() {
  input_.transfer_handler = [this](TextStream& s) { return read_console(s); };
  output_.transfer_handler = [this](TextStream& s) { return write_console(s); };
  output_.flush_handler = output_.transfer_handler;
  open_for_reading(input_);
  open_for_writing(output_);
}

std::uint16_t Runtime::read_console(TextStream& s) {
  std::uint16_t count = 0;
  std::uint16_t code = dos().read(kStdIn, s.buffer, s.buffer_capacity, count);
  s.buffer_position = 0;
  s.buffer_end = code == 0 ? count : 0;
  return code == 0 ? 0 : io_error::kDiskRead;
}

std::uint16_t Runtime::write_console(TextStream& s) {
  std::uint16_t size = s.buffer_position;
  s.buffer_position = 0;
  if (size == 0) return 0;
  std::uint16_t count = 0;
  std::uint16_t code = dos().write(kStdOut, s.buffer, size, count);
  return code == 0 && count == size ? 0 : io_error::kDiskWrite;
}

// --- running the program

int Runtime::run(const std::function<void()>& program) {
  std::function<void()> step = [&] {
    program();
    halt_program(0);
  };
  // Every pass ends in ProcessExit unless something escapes; an escaping exception becomes a
  // run-time error, raised outside the catch block. The exit chain shrinks with every pass,
  // so this ends.
  for (;;) {
    std::uint16_t code = 0;
    try {
      step();
    } catch (const platform::ProcessExit& e) {
      return e.code;
    } catch (const platform::InputExhausted&) {
      throw;
    } catch (const std::bad_alloc&) {
      code = run_error_code::kOutOfMemory;
    } catch (const std::out_of_range&) {
      code = run_error_code::kRangeCheck;
    } catch (const std::length_error&) {
      code = run_error_code::kRangeCheck;
    } catch (...) {
      code = run_error_code::kUnexpected;
    }
    step = [this, code] { run_error(code, kNoCodeAddress); };
  }
}

void Runtime::halt_program(std::uint16_t code) {
  exit_code = code;
  error_address = ErrorAddress{};
  finish();
}

void Runtime::run_error(std::uint16_t code, ErrorAddress where) {
  exit_code = code;
  error_address = where;
  error_address.null = false;
  finish();
}

// The end of the program: the exit chain, the standard streams, the report, DOS's exit.
// A handler that ends the program again (halt_program from inside the chain, or a Ctrl-Break
// while the report is written) enters here anew; that call carries the chain on from where
// it stands and ends the process itself.
void Runtime::finish() {
  run_exit_chain();
  close_standard_streams();
  if (!error_address.null) write_error_report();
  dos().terminate(static_cast<std::uint8_t>(exit_code & 0xFF));
}

void Runtime::run_exit_chain() {
  for (;;) {
    ExitHandler handler = std::move(exit_handler);
    exit_handler = nullptr;
    if (!handler) return;
    handler();
  }
}

// A pending error is dropped first: nobody will ask for it now, and it would keep the final
// flush of console_output from happening.
void Runtime::close_standard_streams() {
  if (streams_closed_) return;
  streams_closed_ = true;
  for (TextStream* s : {&input_, &output_}) {
    io_.io_result();
    if (s->mode != StreamMode::closed) close_stream(*s);
  }
  io_.io_result();
}

// "Runtime error 203 at FFFF:0000." and a line end.
void Runtime::write_error_report() {
  std::string line = "Runtime error " + std::to_string(exit_code) + " at ";
  for (std::uint16_t word : {error_address.segment, error_address.offset}) {
    for (int shift = 12; shift >= 0; shift -= 4) line.push_back(kHexDigits[(word >> shift) & 15]);
    line.push_back(':');
  }
  line.back() = '.';
  line += "\r\n";
  for (char c : line) dos().console_output(static_cast<std::uint8_t>(c));
}

// --- command line

int Runtime::param_count() const {
  return static_cast<int>(params_.size());
}

std::string_view Runtime::param_str(int index) const {
  if (index < 1 || index > param_count()) return {};
  return params_[static_cast<std::size_t>(index - 1)];
}

}  // namespace support
