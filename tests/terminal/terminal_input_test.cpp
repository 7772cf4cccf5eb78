#include "terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_caps.h"

namespace terminal {
namespace {

constexpr int kBreak = -1;

std::vector<platform::Key> keys_of(std::vector<int> codes) {
  std::vector<platform::Key> keys;
  for (int c : codes)
    keys.push_back(c == kBreak ? platform::Key::ctrl_break()
                               : platform::Key::raw(static_cast<std::uint8_t>(c)));
  return keys;
}

// Feeds bytes (in one piece, then byte by byte) and lets the escape delay pass at the end.
std::vector<platform::Key> typed(std::string_view bytes, bool whole = true, bool utf8 = true) {
  TerminalInput input(utf8);
  std::vector<platform::Key> keys;
  if (whole) {
    input.feed(bytes, keys);
  } else {
    for (char c : bytes) input.feed(std::string_view(&c, 1), keys);
  }
  if (input.pending()) input.expire(keys);
  EXPECT_FALSE(input.pending());
  return keys;
}

TEST(TerminalInput, EachKeySendsItsCode) {
  struct Row {
    std::string_view bytes;
    std::vector<int> codes;
  };
  const Row rows[] = {
      {"a", {'a'}},
      {"~", {'~'}},
      {"\r", {13}},
      {"\x7f", {8}},
      {"\b", {8}},
      {"\x1c", {kBreak}},
      {std::string_view("\0", 1), {0}},
      {"\x11\x13\x03\x1a\x16\x0f\x19", {0x11, 0x13, 0x03, 0x1A, 0x16, 0x0F, 0x19}},
      // Cursor keys in either cursor mode; Ctrl and Alt dropped, Shift the machine's own.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0xA5, 0xA6, 0xA7, 0xA8}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {0xA5, 0xA6, 0xA7, 0xA8}},
      {"\x1b[1;5A\x1b[1;3D", {0xA5, 0xA8}},
      {"\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D", {0xE5, 0xE6, 0xE7, 0xE8}},
      {"\x1b[1;2H\x1b[1;2F\x1b[1;6H\x1bO2A", {0xE9, 0xEA, 0xE9, 0xE5}},
      // Home and End in all their forms.
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {0xA9, 0xAA, 0xA9, 0xAA}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0xA9, 0xAA, 0xA9, 0xAA}},
      {"\x1bOw\x1bOq\x1bOy\x1bOs", {0xA9, 0xAA, 0xE5, 0xE6}},
      // The editing pad.
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0xA3, 0xE3, 0xE5, 0xE6}},
      {"\x1b[3;5~", {0xE3}},
      {"\x1b[5;2~\x1b[3;2~\x1b[4;2~", {0xE5, 0xE3, 0xEA}},
      // Function keys: F1 is HELP, F2..F12 the machine's F2..F12, with Shift its shifted ones.
      {"\x1bOP\x1b[11~\x1b[[A", {0x95, 0x95, 0x95}},
      {"\x1b[1;2P\x1bO2P\x1b[25~\x1b[11;2~", {0xD7, 0xD7, 0xD7, 0xD7}},
      {"\x1b[1;2Q\x1b[1;2R\x1b[1;2S\x1b[15;2~\x1b[17;2~", {0xD8, 0xD9, 0xDA, 0xDB, 0xDC}},
      {"\x1b[18;2~\x1b[19;2~\x1b[20;2~\x1b[21;2~\x1b[23;2~\x1b[24;2~",
       {0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2}},
      {"\x1bOQ\x1bOR\x1bOS", {0x98, 0x99, 0x9A}},
      {"\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~", {0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D}},
      {"\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {0x9E, 0x9F, 0xA0, 0xA1, 0xA2}},
      {"\x1b[[B\x1b[[E", {0x98, 0x9B}},
      {"\x1b[1;5Q", {0x98}},
      {"\x1bOM", {0x8D}},
      // ESC: alone, before a character, twice.
      {"\x1b", {27}},
      {"\x1bx", {27, 'x'}},
      {"\x1b\x1b", {27, 27}},
      {"\x1b\x1b[A", {27, 0xA5}},
      // Sequences of no key, and characters outside ASCII, send nothing.
      {"\x1b[99~a", {'a'}},
      {"\x1b[?1;2cb", {'b'}},
      {"\x1b[1;2;3Ac", {'c'}},
      {"\x1bOzd", {'d'}},
      {"\xc3\xa9x\xe2\x94\x80y\xf0\x9f\x98\x80z", {'x', 'y', 'z'}},
      {"\xc3"
       "a",
       {'a'}},  // a broken sequence: the next byte counts
      {"\x80\xff!", {'!'}},
      // Cut off by the escape delay: the characters as typed.
      {"\x1b[", {27, '['}},
      {"\x1b[1;", {27, '[', '1', ';'}},
      {"\x1bO", {27, 'O'}},
      // A control character breaks a sequence off and counts itself.
      {"\x1b[1\r", {13}},
      // Longer than any key: dropped to its end.
      {"\x1b[11111111111111111111111111~e", {'e'}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(typed(row.bytes), keys_of(row.codes))
        << "whole: " << testing::PrintToString(row.bytes);
    EXPECT_EQ(typed(row.bytes, false), keys_of(row.codes))
        << "byte by byte: " << testing::PrintToString(row.bytes);
  }
}

// Characters outside ASCII and sequences of no key are refused, one count each, for the bell;
// the keys around them go through.
TEST(TerminalInput, RefusalsAreCounted) {
  struct Row {
    std::string_view bytes;
    int refused;
    bool utf8 = true;
  };
  const Row rows[] = {
      {"a\x1b[A\x1bOP\x1b[1;2A\r", 0},
      {"\x1b", 0},      // the ESC key, once the delay passes
      {"\x1b[1;", 0},   // cut off by the delay: characters as typed
      {"\xc3\xa9", 1},  // é
      {"\xe2\x94\x80\xf0\x9f\x98\x80", 2},
      {"\xc3"
       "a",
       1},              // broken off
      {"\x80\xff", 2},  // no character at all
      {"\xe9\x80", 2, false},
      {"\x1b[99~", 1},
      {"\x1b[?1;2c", 1},
      {"\x1b[1;2;3A", 1},
      {"\x1bOz", 1},
      {"\x1b[[Z", 1},
      {"\x1b[1\r", 1},
      {"\x1b[11111111111111111111111111~", 1},
  };
  for (const Row& row : rows) {
    for (bool whole : {true, false}) {
      TerminalInput input(row.utf8);
      std::vector<platform::Key> keys;
      if (whole) {
        input.feed(row.bytes, keys);
      } else {
        for (char c : row.bytes) input.feed(std::string_view(&c, 1), keys);
      }
      if (input.pending()) input.expire(keys);
      EXPECT_EQ(input.take_refused(), row.refused) << testing::PrintToString(row.bytes);
      EXPECT_EQ(input.take_refused(), 0);  // taken: counted afresh
    }
  }
}

// The terminal's own key strings come first, and end a sequence where they end, even on a byte
// that would not end one here.
TEST(TerminalInput, TheTerminalsOwnKeyStrings) {
  TerminalInput input(true, {{"\x1b[a", 0xE5}, {"\x1b[7$", 0xE9}, {"\x1b[1;2A", 0xA5}});
  std::vector<platform::Key> keys;
  input.feed("\x1b[a\x1b[7$x\x1b[1;2A\x1b[1;2B", keys);
  EXPECT_FALSE(input.pending());
  EXPECT_EQ(keys, keys_of({0xE5, 0xE9, 'x', 0xA5, 0xE6}));
  EXPECT_EQ(input.take_refused(), 0);

  // As a description gives them, read with its other strings: Shift-Right, Shift-F1 and F1.
  std::string error;
  const std::optional<TerminalCaps> xterm = read_terminal_caps("xterm", error);
  ASSERT_TRUE(xterm) << error;
  auto code_of = [&](std::string_view bytes) {
    for (const KeyString& k : xterm->keys)
      if (k.bytes == bytes) return static_cast<int>(k.code);
    return -1;
  };
  EXPECT_EQ(code_of("\x1b[1;2C"), 0xE7);
  EXPECT_EQ(code_of("\x1b[1;2P"), 0xD7);
  EXPECT_EQ(code_of("\x1bOP"), 0x95);
  EXPECT_EQ(code_of("\x1b[1;2A"), 0xE5);
}

// An ESC waits for the delay: pending until then, and not yet a key.
TEST(TerminalInput, EscapeWaitsForTheDelay) {
  TerminalInput input;
  std::vector<platform::Key> keys;
  input.feed("a\x1b", keys);
  EXPECT_EQ(keys, keys_of({'a'}));
  EXPECT_TRUE(input.pending());
  input.feed("[", keys);
  EXPECT_TRUE(input.pending());
  input.feed("B", keys);
  EXPECT_FALSE(input.pending());
  EXPECT_EQ(keys, keys_of({'a', 0xA6}));
  input.feed("\x1b", keys);
  input.expire(keys);
  EXPECT_FALSE(input.pending());
  EXPECT_EQ(keys, keys_of({'a', 0xA6, 27}));
  input.expire(keys);  // nothing pending: nothing more
  EXPECT_EQ(keys.size(), 3u);
}

// Outside UTF-8 every byte above 127 is a character of its own (and no key).
TEST(TerminalInput, EightBitCharactersWithoutUtf8) {
  EXPECT_EQ(typed("\xe9\x80"
                  "a\xc3x",
                  true, false),
            keys_of({'a', 'x'}));
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// A marked paste is text, in one piece or byte by byte: markers off, each line end one Enter,
// what cannot be typed (control keys, ESC, keys' sequences, characters outside ASCII) dropped
// and the paste refused once; after it, keys are keys again.
TEST(TerminalInput, APasteIsTextWithEachLineEndOneEnter) {
  struct Row {
    const char* what;
    std::string_view bytes;
    std::vector<int> codes;
    int refused;
  };
  const Row rows[] = {
      {"line ends",
       "\x1b[200~a\nb\rc\r\nd\n\ne\x1b[201~",
       {'a', 13, 'b', 13, 'c', 13, 'd', 13, 13, 'e'},
       0},
      {"CR CR LF", "\x1b[200~\r\r\n\x1b[201~", {13, 13}, 0},
      {"a tab stays", "\x1b[200~a\tb\x1b[201~", {'a', 9, 'b'}, 0},
      {"controls and ESC are no commands",
       "\x1b[200~a\x0b\x1c\x11x\x1b\x7f b\x1b[201~",
       {'a', 'x', ' ', 'b'},
       1},
      {"a key's sequence is no key", "\x1b[200~\x1b[Aq\x1bOP\x1b[201~", {'q'}, 1},
      {"characters outside ASCII, once",
       "\x1b[200~\xc3\xa9t\xc3\xa9\xe2\x82\xac\x1b[201~",
       {'t'},
       1},
      {"keys again after it", "\x1b[200~\x11\x1b[201~\x11\x1b[A\x1c", {0x11, 0xA5, kBreak}, 1},
      {"two pastes, each refused once", "\x1b[200~\x01\x02\x1b[201~\x1b[200~\x03\x1b[201~", {}, 2},
  };
  for (const Row& row : rows)
    for (bool whole : {true, false}) {
      TerminalInput input(true);
      std::vector<platform::Key> keys;
      if (whole) {
        input.feed(row.bytes, keys);
      } else {
        for (char c : row.bytes) input.feed(std::string_view(&c, 1), keys);
      }
      EXPECT_FALSE(input.pending()) << row.what;
      EXPECT_EQ(keys, keys_of(row.codes)) << row.what << (whole ? "" : ", byte by byte");
      EXPECT_EQ(input.take_refused(), row.refused) << row.what;
    }
}

}  // namespace
}  // namespace terminal
