// The keyboard entries over the key queue, waiting through the host, and Ctrl-Break.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "test_host.h"

namespace {

struct Keys : ::testing::Test {
  test::TestMachine t;
  platform::Machine& m = t.machine;
  platform::Keyboard& kb = m.keyboard();
};

TEST_F(Keys, StatusNeverWaitsAndReadTakesCodesInOrder) {
  t.host.keys("z");
  EXPECT_FALSE(kb.rom_key_status());
  EXPECT_EQ(t.host.waits, 0) << "the status entry must not wait";
  m.push_key(0xA5);
  m.push_key(0);
  EXPECT_TRUE(kb.rom_key_status());
  auto first = kb.rom_key_read();
  EXPECT_FALSE(first.carry);
  EXPECT_EQ(first.code, 0xA5);
  auto second = kb.rom_key_read();
  EXPECT_FALSE(second.carry);
  EXPECT_EQ(second.code, 0) << "0 is a code like any other here";
  EXPECT_EQ(t.host.waits, 0);
  auto waited = kb.rom_key_read();  // empty: the host supplies the script's next key
  EXPECT_EQ(t.host.waits, 1);
  EXPECT_FALSE(waited.carry);
  EXPECT_EQ(waited.code, 'z');
  EXPECT_THROW(kb.rom_key_read(), platform::InputExhausted);
  EXPECT_THROW(kb.take_waiting(), platform::InputExhausted);
}

TEST_F(Keys, StatusLetsTheHostQueueTypedAheadKeys) {
  struct TypeAhead : test::ScriptHost {
    void poll_input(platform::Machine& machine) override {
      ++polls;
      if (polls == 2) machine.push_key('q');
    }
    int polls = 0;
  } host;
  platform::Machine machine(host, t.own_font.data());
  EXPECT_FALSE(machine.keyboard().rom_key_status());
  EXPECT_TRUE(machine.keyboard().rom_key_status());
  EXPECT_TRUE(machine.keyboard().rom_key_status());
  EXPECT_EQ(host.polls, 2) << "no poll while a key is waiting";
  EXPECT_EQ(machine.keyboard().take_waiting(), 'q');
}

TEST_F(Keys, DefaultBreakEndsTheProcessWith35) {
  t.host.brk();
  t.host.keys("a");
  try {
    kb.rom_key_read();
    FAIL() << "no process end";
  } catch (const platform::ProcessExit& e) {
    EXPECT_EQ(e.code, 35);
  }
  EXPECT_FALSE(m.break_raised());
}

// A Ctrl-Break handler that records its call and, like the console's, never returns.
struct BreakTaken {
  int calls = 0;
};
void take_break(void* context) {
  ++static_cast<BreakTaken*>(context)->calls;
  throw BreakTaken{};
}
// One that returns: the interrupted call goes on.
void count_break(void* context) {
  ++*static_cast<int*>(context);
}

TEST_F(Keys, BreakIsActedOnAtTheNextDosCallOrKeyboardPoll) {
  BreakTaken taken;
  m.dos().set_vector(0x23, {take_break, &taken});
  m.raise_break();
  EXPECT_EQ(taken.calls, 0) << "raising does not act";
  EXPECT_THROW(m.dos().get_time(), BreakTaken);
  EXPECT_EQ(taken.calls, 1);
  EXPECT_NO_THROW(m.dos().get_time()) << "taken once";

  m.raise_break();
  EXPECT_THROW(kb.rom_key_status(), BreakTaken);
  m.raise_break();
  m.push_key('k');
  EXPECT_THROW(kb.rom_key_read(), BreakTaken);
  EXPECT_EQ(kb.queued(), 1u) << "the key stays for later";

  int returned = 0;
  m.dos().set_vector(0x23, {count_break, &returned});
  m.raise_break();
  EXPECT_EQ(m.dos().current_drive(), 2) << "a returning handler lets the call finish";
  EXPECT_EQ(returned, 1);
  kb.rom_key_read();  // takes the 'k'
  t.host.brk();       // the wait brings only a break
  auto key = kb.rom_key_read();
  EXPECT_TRUE(key.carry) << "still nothing after the wait";
  EXPECT_EQ(returned, 2);
}

// The host is asked at every DOS call and keyboard poll, however long the program has not
// waited for a key, so a Ctrl-Break it raises there (SIGINT during a long load) is acted on at
// once. A DOS call made while the stack unwinds (a file closed by a destructor as the program
// ends) neither asks nor acts.
TEST(BreakFromTheHost, IsTakenAtEveryDosCallButNotWhileUnwinding) {
  struct Busy : test::ScriptHost {
    int asked = 0;
    bool raise = false;
    void poll_events(platform::Machine& machine) override {
      ++asked;
      if (raise) machine.raise_break();
    }
  } host;
  const auto font = test::pattern_font();
  platform::Machine m(host, font.data());
  BreakTaken taken;
  m.dos().set_vector(0x23, {take_break, &taken});
  const int before = host.asked;
  m.dos().get_time();
  EXPECT_FALSE(m.keyboard().rom_key_status());
  EXPECT_EQ(host.asked - before, 3)
      << "the DOS call once, the keyboard poll before and after the host looks";
  EXPECT_FALSE(m.break_taken());

  host.raise = true;
  struct Closes {
    platform::Machine& m;
    ~Closes() { m.dos().close(7); }  // a DOS call while the exception below unwinds
  };
  EXPECT_THROW(
      {
        Closes closes{m};
        std::uint16_t handle = 0;
        m.dos().open("C:\\NONE.TXT", platform::OpenMode::read, handle);
      },
      BreakTaken);
  EXPECT_EQ(taken.calls, 1) << "only the open acts; the close while unwinding does not";
  EXPECT_TRUE(m.break_taken());
}

}  // namespace
