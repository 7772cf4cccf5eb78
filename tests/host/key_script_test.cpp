/*
 * Checks the key script notation in both directions: text parsed into ScriptKey values, and keys
 * written back as text. Tests of valid text go through keys_of, while the error test calls
 * parse_key_script itself because it expects a failure. The round-trip tests turn keys into text
 * with key_notation or KeyScriptWriter and hand that text to keys_of, so a change to either side
 * of the notation has to be matched by the other. No state is shared between tests.
 */
#include "host/key_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace host {
namespace {

// For text that must parse. A parse error is reported with its message but does not stop the
// caller, which goes on to compare whatever keys came back.
std::vector<ScriptKey> keys_of(std::string_view text) {
  KeyScript script = parse_key_script(text);
  EXPECT_FALSE(script.error) << "in '" << text << "': " << script.error->message;
  return script.keys;
}

// Every name of the notation, with the code it sends.
TEST(KeyScript, EveryNameSendsItsCode) {
  struct Row {
    std::string_view written;
    int code;  // -1: Ctrl-Break
  };
  // Codes follow patterns: a Ctrl name sends the character's code less 64 (K is 75, so 11), F keys
  // count up from 0x96, and Shift adds 0x40. Some names therefore share a code: <S-Up> is 0xA5 +
  // 0x40 = 0xE5, the same as <PageUp>.
  const Row rows[] = {
      {"<lt>", '<'},       {"<Space>", 32},    {"<Tab>", 9},       {"<BS>", 8},
      {"<CR>", 13},        {"<Enter>", 13},    {"<Esc>", 27},      {"<C-a>", 1},
      {"<C-k>", 11},       {"<C-z>", 26},      {"<C-@>", 0},       {"<C-[>", 27},
      {"<C-\\>", 28},      {"<C-]>", 29},      {"<C-^>", 30},      {"<C-_>", 31},
      {"<Up>", 0xA5},      {"<Down>", 0xA6},   {"<Right>", 0xA7},  {"<Left>", 0xA8},
      {"<Home>", 0xA9},    {"<End>", 0xAA},    {"<PageUp>", 0xE5}, {"<PageDown>", 0xE6},
      {"<Ins>", 0xA3},     {"<Del>", 0xE3},    {"<Help>", 0x95},   {"<F0>", 0x96},
      {"<F1>", 0x97},      {"<F9>", 0x9F},     {"<F10>", 0xA0},    {"<F12>", 0xA2},
      {"<KEnter>", 0x8D},  {"<Raw-00>", 0x00}, {"<Raw-7f>", 0x7F}, {"<Raw-FF>", 0xFF},
      {"<Break>", -1},     {"a", 'a'},         {"~", '~'},         {">", '>'},
      {" ", ' '},          {"\t", 9},          {"<S-Up>", 0xE5},   {"<S-Down>", 0xE6},
      {"<S-Right>", 0xE7}, {"<S-Left>", 0xE8}, {"<S-Home>", 0xE9}, {"<S-End>", 0xEA},
      {"<S-F1>", 0xD7},    {"<S-F10>", 0xE0},  {"<S-F12>", 0xE2},
  };
  for (const Row& row : rows) {
    const std::vector<ScriptKey> keys = keys_of(row.written);
    ASSERT_EQ(keys.size(), 1u) << row.written;
    // The sign is tested before the cast, because -1 as a byte would be 0xFF, the code of
    // <Raw-FF>.
    const ScriptKey want = row.code < 0 ? ScriptKey::ctrl_break()
                                        : ScriptKey::raw(static_cast<std::uint8_t>(row.code));
    EXPECT_EQ(keys[0], want) << row.written;
  }
}

TEST(KeyScript, NamesAreCaseInsensitive) {
  for (std::string_view written : {"<PAGEDOWN>", "<pagedown>", "<PaGeDoWn>"})
    EXPECT_EQ(keys_of(written), std::vector{ScriptKey::raw(0xE6)}) << written;
  EXPECT_EQ(keys_of("<C-K><c-k><c-K>"), std::vector(3, ScriptKey::raw(11)));
  EXPECT_EQ(keys_of("<BREAK><raw-a5><LT>"),
            (std::vector{ScriptKey::ctrl_break(), ScriptKey::raw(0xA5), ScriptKey::raw('<')}));
}

TEST(KeyScript, LineEndsAreIgnoredAndTextIsKeys) {
  // A line end in the text is never a Return key; that has to be written <CR>.
  EXPECT_EQ(keys_of("ab\r\nc\nd\r"), (std::vector{ScriptKey::raw('a'), ScriptKey::raw('b'),
                                                  ScriptKey::raw('c'), ScriptKey::raw('d')}));
  EXPECT_EQ(keys_of(""), std::vector<ScriptKey>{});
  // Only '<' needs a name; a '>' outside a name is an ordinary key.
  EXPECT_EQ(keys_of("1<lt>2>"), (std::vector{ScriptKey::raw('1'), ScriptKey::raw('<'),
                                             ScriptKey::raw('2'), ScriptKey::raw('>')}));
}

// Errors stop the script (no keys) and say where, 1-based line and column of the '<'.
TEST(KeyScript, ErrorsNameTheFaultAndItsPosition) {
  struct Row {
    std::string_view text;
    int line, column;
    std::string_view message;
  };
  // Columns count written characters, not keys: <lt> takes four, so the fault after it is at
  // column 5. CR LF ends one line, and a name may not run across a line end. For the non-ASCII row
  // the position is that of the character itself.
  const Row rows[] = {
      {"<Foo>", 1, 1, "unknown key name <Foo>"},
      {"ab\ncd<C-1>", 2, 3, "unknown key name <C-1>"},
      {"<lt><F13>", 1, 5, "unknown key name <F13>"},
      {"<F01>", 1, 1, "unknown key name <F01>"},
      {"<S-F0>", 1, 1, "unknown key name <S-F0>"},
      {"<S-F13>", 1, 1, "unknown key name <S-F13>"},
      {"<Raw-1>", 1, 1, "unknown key name <Raw-1>"},
      {"<Raw-GG>", 1, 1, "unknown key name <Raw-GG>"},
      {"<>", 1, 1, "unknown key name <>"},
      {"x\r\nyy<CR", 2, 3, "unclosed '<'"},
      {"<Up\n>", 1, 1, "unclosed '<'"},
      {"a\xc3\xa9", 1, 2, "a character outside ASCII is no key (write <Raw-XX> for a code)"},
  };
  for (const Row& row : rows) {
    const KeyScript script = parse_key_script(row.text);
    ASSERT_TRUE(script.error) << row.text;
    EXPECT_EQ(script.error->at, (ScriptPosition{row.line, row.column})) << row.text;
    EXPECT_EQ(script.error->message, row.message) << row.text;
    EXPECT_TRUE(script.keys.empty()) << row.text;
  }
}

// What --record writes reads back as the same keys: all 256 codes and Ctrl-Break.
TEST(KeyScript, NotationReadsBackAsTheSameKey) {
  std::vector<ScriptKey> all;
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code)
    all.push_back(ScriptKey::raw(static_cast<std::uint8_t>(code)));
  all.push_back(ScriptKey::ctrl_break());
  std::string text;
  // Nothing separates the notations, so '<' and the line end codes must come out as names, or
  // reading would misparse or drop them.
  for (ScriptKey key : all) text += key_notation(key);
  EXPECT_EQ(keys_of(text), all);
  EXPECT_EQ(key_notation(ScriptKey::raw(13)), "<CR>");
  EXPECT_EQ(key_notation(ScriptKey::raw(0x95)), "<Help>");
  EXPECT_EQ(key_notation(ScriptKey::raw(0x80)), "<Raw-80>");
  EXPECT_EQ(key_notation(ScriptKey::raw(0xE5)), "<PageUp>");
  EXPECT_EQ(key_notation(ScriptKey::raw(0xE8)), "<S-Left>");
  EXPECT_EQ(key_notation(ScriptKey::raw(0xD7)), "<S-F1>");
  // 0xD6 would be F0 with Shift, but the parser refuses <S-F0>, so the raw form is needed.
  EXPECT_EQ(key_notation(ScriptKey::raw(0xD6)), "<Raw-D6>");
}

TEST(KeyScript, WriterBreaksLinesAfterReturnAndReadsBack) {
  // An array, since mkstemp writes the name it chose over the X's.
  char path[] = "/tmp/edit-record-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<ScriptKey> keys;
  for (char c : std::string("Hello <there>"))
    keys.push_back(ScriptKey::raw(static_cast<std::uint8_t>(c)));
  keys.push_back(ScriptKey::raw(13));
  // A run longer than 80 with no Return in it forces the writer to break the line by itself.
  for (int i = 0; i < 100; ++i) keys.push_back(ScriptKey::raw('x'));
  keys.push_back(ScriptKey::ctrl_break());
  {
    KeyScriptWriter writer(fd);
    for (ScriptKey key : keys) writer.add(key);
    EXPECT_TRUE(writer.flush());
  }
  std::FILE* f = std::fopen(path, "rb");
  ASSERT_TRUE(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  std::remove(path);
  // 6 for "Hello ", 4 for <lt>, 6 for "there>", 4 for <CR> and the line end make 21.
  EXPECT_EQ(text.substr(0, 21), "Hello <lt>there><CR>\n");
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    // A last line without a line end stops at the end of the text; start then passes the size and
    // the loop ends.
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - start, 80u) << "a recorded line is too long";
  }
  EXPECT_EQ(keys_of(text), keys);
}

}  // namespace
}  // namespace host
