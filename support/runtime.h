// The run time: the program's standard streams, the pending I/O error, the heap, the command
// line, and the end of the program.
//
// Program end: halt_program and run-time errors set exit_code and error_address, then call the
// exit_handler chain (each handler, when it installs itself, keeps the one before it and puts
// it back first thing when called; the run time calls handlers until none is left), then close
// the standard streams and, only when error_address is still set, write its own one-line
// report through DOS console output. Then DOS ends the process with exit_code, which throws
// platform::ProcessExit out of run().
//
// The report is one line: "Runtime error <code> at SSSS:OOOO." and 13 10, the code in decimal,
// segment and offset in four upper-case hex digits each. A pending I/O error is dropped before
// the standard streams are closed, so console_output's last bytes still go out. A handler that
// ends the program again (halt_program, run_error, a Ctrl-Break) carries the chain on from
// where it stands; the process then ends with the newest code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "support/heap.h"
#include "support/io_state.h"
#include "support/text_stream.h"

namespace support {

// A code address (segment:offset). Null after halt_program.
struct ErrorAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool null = true;
};

// Run-time error codes given to C++ exceptions that escape the program body. They have no
// code address, so they carry the address kNoCodeAddress; so does error 203 when the heap
// runs out and its hook answers 0.
namespace run_error_code {
inline constexpr std::uint16_t kOutOfMemory = 203;  // std::bad_alloc
inline constexpr std::uint16_t kRangeCheck = 201;   // std::out_of_range, std::length_error
inline constexpr std::uint16_t kUnexpected = 255;   // any other exception
}  // namespace run_error_code
inline constexpr ErrorAddress kNoCodeAddress{0xFFFF, 0x0000, false};

class Runtime {
 public:
  using ExitHandler = std::function<void()>;

  // Splits DOS's command tail (set it before) and opens the standard streams on DOS handles
  // 0 and 1. The heap's overflow is run-time error 203 at kNoCodeAddress.
  Runtime(platform::Machine& machine, std::uint32_t heap_bytes = kDefaultHeapBytes);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  platform::Machine& machine() { return machine_; }
  platform::Dos& dos() { return machine_.dos(); }

  // Runs the program: program() and then halt_program(0). Any way the program ends (halt,
  // run-time error, an exception escaping program(), Ctrl-Break) goes through the exit chain.
  // Returns the process exit code. An exception escaping program() (or an exit handler) is a
  // run-time error at kNoCodeAddress: std::bad_alloc 203, std::out_of_range and
  // std::length_error 201, anything else 255. platform::InputExhausted passes through
  // untouched.
  int run(const std::function<void()>& program);

  [[noreturn]] void halt_program(std::uint16_t code);
  [[noreturn]] void run_error(std::uint16_t code, ErrorAddress where);

  std::uint16_t exit_code = 0;
  ErrorAddress error_address;
  ExitHandler exit_handler;

  // --- I/O
  IoState& io() { return io_; }
  std::uint16_t io_result() { return io_.io_result(); }
  // The standard streams. Until the console binds them they are open on the DOS console
  // (handles 0 and 1).
  TextStream& console_input() { return input_; }
  TextStream& console_output() { return output_; }

  Heap& heap() { return heap_; }

  // --- command line: DOS's command tail split at every code up to 32.
  int param_count() const;
  std::string_view param_str(int index) const;  // 1-based; "" when out of range

 private:
  [[noreturn]] void finish();
  void run_exit_chain();
  void close_standard_streams();
  void write_error_report();
  void open_on_dos_console();
  std::uint16_t read_console(TextStream& s);
  std::uint16_t write_console(TextStream& s);

  platform::Machine& machine_;
  IoState io_;
  TextStream input_{io_};
  TextStream output_{io_};
  Heap heap_;
  std::vector<std::string> params_;
  bool streams_closed_ = false;  // the end has closed the standard streams (once only)
};

}  // namespace support
