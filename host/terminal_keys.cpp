/*
 * Terminal input becomes ScriptKey values through two independent lookups, one for curses key
 * codes and one for typed characters; both return nullopt for input without a counterpart. Every
 * key code in the alternate sequences also has an entry in the mapping table, so a key recognised
 * by its bytes ends in the same raw code. Only constant tables are read, so calls may come in any
 * order.
 */
#include "host/terminal_keys.h"

#include <ncursesw/curses.h>

#include <cstdint>

namespace host {

namespace {

// Several keys may share a raw code: KEY_HOME, KEY_A1 and KEY_FIND all give 0xA9.
struct KeyMapping {
  int key;
  std::uint8_t raw;
};

// clang-format off
constexpr KeyMapping kTerminalKeys[] = {
    {KEY_UP, 0xA5},    {KEY_DOWN, 0xA6},  {KEY_RIGHT, 0xA7}, {KEY_LEFT, 0xA8},
    {KEY_HOME, 0xA9},  {KEY_END, 0xAA},   {KEY_PPAGE, 0xE5}, {KEY_NPAGE, 0xE6},
    {KEY_IC, 0xA3},    {KEY_DC, 0xE3},
    // The keypad's corners when it sends its own codes, and the editing-pad names of
    // terminals that send Find and Select for Home and End.
    {KEY_A1, 0xA9},    {KEY_C1, 0xAA},    {KEY_A3, 0xE5},    {KEY_C3, 0xE6},
    {KEY_FIND, 0xA9},  {KEY_SELECT, 0xAA},
    {KEY_BACKSPACE, 8}, {KEY_ENTER, 0x8D},
    {KEY_F(1), 0x95},  {KEY_F(13), 0x97},
    {KEY_F(2), 0x98},  {KEY_F(3), 0x99},  {KEY_F(4), 0x9A},  {KEY_F(5), 0x9B},
    {KEY_F(6), 0x9C},  {KEY_F(7), 0x9D},  {KEY_F(8), 0x9E},  {KEY_F(9), 0x9F},
    {KEY_F(10), 0xA0}, {KEY_F(11), 0xA1}, {KEY_F(12), 0xA2},
};
// clang-format on

// clang-format off
constexpr KeySequence kAlternateSequences[] = {
    {"\x1b[A", KEY_UP},   {"\x1b[B", KEY_DOWN},  {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},   {"\x1bOB", KEY_DOWN},  {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END},   {"\x1bOH", KEY_HOME},  {"\x1bOF", KEY_END},
    {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END}, {"\x1b[7~", KEY_HOME}, {"\x1b[8~", KEY_END},
    {"\x1b[2~", KEY_IC},  {"\x1b[3~", KEY_DC},   {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
    {"\x1bOP", KEY_F(1)}, {"\x1bOQ", KEY_F(2)},  {"\x1bOR", KEY_F(3)},  {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)}, {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)},
};
// clang-format on

constexpr unsigned kDelete = 127;  // what many terminals send for Backspace

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const KeySequence> alternate_key_sequences() {
  return kAlternateSequences;
}

std::optional<ScriptKey> key_for_terminal_key(int key) {
  // The first match wins, so a second entry for the same key would have no effect.
  for (const KeyMapping& m : kTerminalKeys)
    if (m.key == key) return ScriptKey::raw(m.raw);
  return std::nullopt;
}

std::optional<ScriptKey> key_for_terminal_character(unsigned character) {
  // This test must precede the range test below, which would send 28 as an ordinary code.
  if (character == kCtrlBreakCharacter) return ScriptKey::ctrl_break();
  if (character == kDelete) return ScriptKey::raw(8);
  // The bound keeps the cast lossless: 65 gives raw 65, while 233 gives nothing.
  if (character < kDelete) return ScriptKey::raw(static_cast<std::uint8_t>(character));
  return std::nullopt;
}

}  // namespace host
