/*
 * Exercises the run time's heap limits, the way a program ends, and command-line splitting. A test
 * of the ending hands a body to Runtime::run; the body stops by halt_program, run_error or an
 * exception, the exit handlers run, and run returns the process exit code. The evidence is
 * exit_code, the lines a Chain collects, and the ROM log, where output written through DOS shows
 * up. Where a machine is needed, each case builds its own SupportStack, so handlers, pending
 * errors and log text do not carry over.
 */
#include "support/runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support_stack.h"

namespace {

using support::ErrorAddress;
using support::Runtime;

// --- the heap and its hook

TEST(Heap, HookAnswerZeroEndsTheProgramWithRunTimeError203) {
  for (bool empty_hook : {true, false}) {
    test::SupportStack stack;
    Runtime& rt = stack.runtime;
    if (!empty_hook) rt.heap().heap_error_hook = [](std::uint16_t) { return 0; };
    bool returned = false;
    int code = rt.run([&] {
      // A null answer would leave this loop and set returned. With the hook empty or answering 0,
      // the reserve that fails must not come back at all.
      while (rt.heap().reserve(60000)) {
      }
      returned = true;
    });
    EXPECT_EQ(code, 203);
    EXPECT_FALSE(returned);
    EXPECT_EQ(rt.exit_code, 203);
    EXPECT_EQ(stack.rom_log(), "Runtime error 203 at FFFF:0000.\r\n");
  }
}

TEST(Heap, HookAnswerOneYieldsNothing) {
  support::Heap heap(1000, [] { FAIL() << "no overflow expected"; });
  std::vector<std::uint16_t> asked;
  heap.heap_error_hook = [&](std::uint16_t size) {
    asked.push_back(size);
    return 1;
  };
  // The heap counts the size passed in, not sizeof(int): 1000 - 600 leaves 400, so asking for 401
  // fails by one byte and calls the hook once.
  int* first = heap.create<int>(600, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(heap.create<int>(401, 2), nullptr);
  EXPECT_EQ(heap.free_bytes(), 400u);
  int* fits = heap.create<int>(400, 3);  // exactly the free bytes
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(heap.free_bytes(), 0u);
  EXPECT_EQ(asked, std::vector<std::uint16_t>{401});
  heap.destroy(fits, 400);
  heap.destroy(first, 600);
  EXPECT_EQ(heap.free_bytes(), 1000u);
}

TEST(Heap, HookAnswerTwoRetriesAfterTheHookMadeRoom) {
  support::Heap heap(1000, [] { FAIL() << "no overflow expected"; });
  int* held = heap.create<int>(900, 1);
  int calls = 0;
  heap.heap_error_hook = [&](std::uint16_t) {
    ++calls;
    if (calls == 1) return 2;  // nothing freed yet: the retry fails and asks again
    // Free space goes from 100 to 1000 here, so the second retry for 500 succeeds and leaves 500.
    heap.destroy(held, 900);
    return 2;
  };
  int* big = heap.create<int>(500, 2);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(heap.free_bytes(), 500u);
  heap.destroy(big, 500);
}

// --- the end of the program

// Three exit handlers installed in turn, each keeping the one before and putting it back
// first thing, as the modules do.
struct Chain {
  // The installed handlers capture this, so a Chain must stay where it was built and outlive the
  // run that calls them.
  explicit Chain(Runtime& rt) : rt(rt) {
    for (const char* name : {"first", "second", "third"}) install(name);
  }
  void install(const std::string& name) {
    saved.push_back(rt.exit_handler);
    // index is computed after the push, so it refers to the handler that was current before this
    // one: for "third" it is 2, and saved[2] is "second". saved[0] is what stood there before the
    // Chain.
    rt.exit_handler = [this, name, index = saved.size() - 1] {
      rt.exit_handler = saved[index];
      seen.push_back(name + " " + std::to_string(rt.exit_code) +
                     (rt.error_address.null ? " null" : " set"));
    };
  }
  Runtime& rt;
  std::vector<Runtime::ExitHandler> saved;
  std::vector<std::string> seen;
};

TEST(ExitChain, HandlersRunInReverseOrderThenTheProcessEnds) {
  test::SupportStack stack;
  Chain chain(stack.runtime);
  int code = stack.runtime.run([&] { stack.runtime.halt_program(7); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(chain.seen,
            (std::vector<std::string>{"third 7 null", "second 7 null", "first 7 null"}));
  EXPECT_FALSE(stack.runtime.exit_handler);
  EXPECT_EQ(stack.rom_log(), "");  // no report after halt_program
}

TEST(ExitChain, ARunTimeErrorIsReportedThroughDosOnlyWhenItsAddressIsStillSet) {
  for (bool handler_clears_address : {false, true}) {
    test::SupportStack stack;
    Runtime& rt = stack.runtime;
    Chain chain(rt);
    if (handler_clears_address) {
      Runtime::ExitHandler previous = rt.exit_handler;
      rt.exit_handler = [&rt, previous] {
        rt.exit_handler = previous;
        rt.error_address = ErrorAddress{};
      };
    }
    int code = rt.run([&] { rt.run_error(101, ErrorAddress{0x0123, 0xABCD, false}); });
    EXPECT_EQ(code, 101);
    // The clearing handler ran first, so the older ones already see a null address.
    const char* state = handler_clears_address ? " null" : " set";
    EXPECT_EQ(chain.seen, (std::vector<std::string>{std::string("third 101") + state,
                                                    std::string("second 101") + state,
                                                    std::string("first 101") + state}));
    EXPECT_EQ(stack.rom_log(), handler_clears_address ? "" : "Runtime error 101 at 0123:ABCD.\r\n");
  }
}

TEST(ExitChain, AHandlerThatHaltsAgainCarriesTheChainOn) {
  test::SupportStack stack;
  Runtime& rt = stack.runtime;
  Chain chain(rt);
  Runtime::ExitHandler previous = rt.exit_handler;
  rt.exit_handler = [&rt, previous] {
    rt.exit_handler = previous;
    // Replaces exit code 200 by 9 and makes the address null, hence no report. Because previous is
    // already back in place, the chain resumes with "third" instead of entering this handler
    // again.
    rt.halt_program(9);
  };
  int code = rt.run([&] { rt.run_error(200, ErrorAddress{1, 2, false}); });
  EXPECT_EQ(code, 9);
  EXPECT_EQ(chain.seen,
            (std::vector<std::string>{"third 9 null", "second 9 null", "first 9 null"}));
  EXPECT_EQ(stack.rom_log(), "");
}

// Exit codes are 16 bits; the process gets the low byte.
TEST(ExitChain, TheProcessExitCodeIsTheLowByte) {
  // 0x1FF is 511, of which the low byte is 255; exit_code itself keeps the full value.
  test::SupportStack stack;
  EXPECT_EQ(stack.runtime.run([&] { stack.runtime.halt_program(0x1FF); }), 0xFF);
  EXPECT_EQ(stack.runtime.exit_code, 0x1FF);
}

void break_handler(void* context) {
  static_cast<Runtime*>(context)->halt_program(35);
}

// A Ctrl-Break taken while the report is being written ends the program from inside the end.
TEST(ExitChain, ACtrlBreakDuringTheReportStillEndsRun) {
  test::SupportStack stack;
  Runtime& rt = stack.runtime;
  stack.machine.dos().set_vector(0x23, {break_handler, &rt});
  // Puts no older handler back, so run must also finish without calling this one over and over.
  // The address passed to run_error is set, so a report is due, and the break's 35 must replace
  // the 2.
  rt.exit_handler = [&] { stack.machine.raise_break(); };
  int code = rt.run([&] { rt.run_error(2, ErrorAddress{0, 0x10, false}); });
  EXPECT_EQ(code, 35);
  EXPECT_EQ(rt.exit_code, 35);
}

TEST(ExitChain, StandardStreamsAreClosedAndFlushedEvenWithAnErrorPending) {
  test::SupportStack stack;
  Runtime& rt = stack.runtime;
  int code = rt.run([&] {
    support::put_bytes(rt.console_output(), "bye");  // no end of statement yet
    // A pending error turns stream statements into no-ops, so "bye", still in the buffer, would be
    // lost unless the ending clears the error before it closes the streams.
    rt.io().fail(support::io_error::kDiskWrite);
    rt.halt_program(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(stack.rom_log(), "bye");
  EXPECT_EQ(rt.console_output().mode, support::StreamMode::closed);
  EXPECT_EQ(rt.console_input().mode, support::StreamMode::closed);
  EXPECT_EQ(rt.io_result(), 0);
}

TEST(ExitChain, StandardStreamsWriteThroughDosUntilTheConsoleBindsThem) {
  test::SupportStack stack;
  Runtime& rt = stack.runtime;
  // Needs no run: writeln flushes at its end. 42 in width 4 adds two blanks to the one after "Hi".
  support::writeln(rt.console_output(), "Hi ", support::Int{42, 4});
  EXPECT_EQ(stack.rom_log(), "Hi   42\r\n");
  EXPECT_EQ(rt.io_result(), 0);
}

TEST(ExitChain, EscapingExceptionsBecomeRunTimeErrors) {
  struct Case {
    void (*body)();
    int code;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, 203},
      {[] { throw std::out_of_range("index"); }, 201},
      {[] { throw std::length_error("long"); }, 201},
      {[] { throw std::runtime_error("other"); }, 255},
      {[] { throw 42; }, 255},
  };
  for (const auto& c : cases) {
    test::SupportStack stack;
    Chain chain(stack.runtime);
    EXPECT_EQ(stack.runtime.run(c.body), c.code);
    EXPECT_EQ(chain.seen.size(), 3u);
    // An escaped exception brings no address of its own; FFFF:0000 is reported instead and counts
    // as set, which is why the report appears.
    EXPECT_FALSE(stack.runtime.error_address.null);
    EXPECT_EQ(stack.rom_log(), "Runtime error " + std::to_string(c.code) + " at FFFF:0000.\r\n");
  }
}

TEST(ExitChain, AnExceptionInAHandlerContinuesTheChain) {
  test::SupportStack stack;
  Runtime& rt = stack.runtime;
  Chain chain(rt);
  Runtime::ExitHandler previous = rt.exit_handler;
  // The body ends normally, so 203 comes from this handler alone. previous is restored before the
  // throw, which is why the three older handlers still get their turn.
  rt.exit_handler = [&rt, previous] {
    rt.exit_handler = previous;
    throw std::bad_alloc();
  };
  EXPECT_EQ(rt.run([] {}), 203);
  EXPECT_EQ(chain.seen,
            (std::vector<std::string>{"third 203 set", "second 203 set", "first 203 set"}));
}

TEST(ExitChain, InputExhaustedPassesThrough) {
  test::SupportStack stack;
  Chain chain(stack.runtime);
  EXPECT_THROW(stack.runtime.run([] { throw platform::InputExhausted{}; }),
               platform::InputExhausted);
  EXPECT_TRUE(chain.seen.empty());
}

// --- the command line

TEST(CommandLine, SplitAtEveryCodeUpTo32) {
  struct Case {
    std::string tail;
    std::vector<std::string> params;
  };
  // Codes 1, 9, 13, 31 and 32 all separate here. Runs of them, and those at either end, produce no
  // empty parameters.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {" FILE.TXT", {"FILE.TXT"}},
      {"  a\tb   c  ", {"a", "b", "c"}},
      {"x\x01y\x1Fz\r", {"x", "y", "z"}},
      {"\xE9t\xE9 \x80", {"\xE9t\xE9", "\x80"}},  // codes above 127 are not separators
  };
  for (const auto& c : cases) {
    test::SupportStack stack(c.tail);
    const Runtime& rt = stack.runtime;
    ASSERT_EQ(rt.param_count(), static_cast<int>(c.params.size())) << c.tail;
    // Parameters count from 1; index 0 and the first index past the end give an empty string, not
    // an error.
    for (int i = 1; i <= rt.param_count(); ++i)
      EXPECT_EQ(rt.param_str(i), c.params[static_cast<std::size_t>(i - 1)]) << c.tail;
    EXPECT_EQ(rt.param_str(0), "");
    EXPECT_EQ(rt.param_str(rt.param_count() + 1), "");
  }
}

}  // namespace
