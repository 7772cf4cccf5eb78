// One key as a front end hands it to the machine: a raw code of the machine's keyboard, or
// Ctrl-Break (which has no code: it is raised, not queued). Below it, the one table of the
// machine's key codes that every front end reads: the codes by name, the names key scripts
// give them, and the escape sequences a terminal sends for them.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct Key {
  bool is_break = false;
  std::uint8_t code = 0;

  static constexpr Key raw(std::uint8_t c) { return {false, c}; }
  static constexpr Key ctrl_break() { return {true, 0}; }
  bool operator==(const Key&) const = default;
};

// Where a front end notes each key as it reaches the machine (a record of the run).
class KeyRecorder {
 public:
  virtual ~KeyRecorder() = default;
  virtual void add(Key key) = 0;
  // Writes what is waiting; false when that failed.
  virtual bool flush() = 0;
};

// The raw codes of the machine's keys that are no character. A shifted key sends its key's code
// + kShiftedOffset, where the machine has a shifted form.
namespace keys {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kKeypadEnter = 0x8D;
inline constexpr std::uint8_t kHelp = 0x95;
inline constexpr std::uint8_t kF0 = 0x96;  // F1 to F12 follow it: function_key(n)
inline constexpr int kLastFunctionKey = 12;
inline constexpr std::uint8_t kIns = 0xA3;
inline constexpr std::uint8_t kUp = 0xA5;
inline constexpr std::uint8_t kDown = 0xA6;
inline constexpr std::uint8_t kRight = 0xA7;
inline constexpr std::uint8_t kLeft = 0xA8;
inline constexpr std::uint8_t kHome = 0xA9;
inline constexpr std::uint8_t kEnd = 0xAA;
inline constexpr std::uint8_t kShiftedOffset = 0x40;
inline constexpr std::uint8_t kDel = 0xE3;
inline constexpr std::uint8_t kPageUp = 0xE5;    // also Shift-Up
inline constexpr std::uint8_t kPageDown = 0xE6;  // also Shift-Down

constexpr std::uint8_t shifted(std::uint8_t code) {
  return static_cast<std::uint8_t>(code + kShiftedOffset);
}
// The machine's own function key n (0 to 12); F1 is 0x97, not the HELP key.
constexpr std::uint8_t function_key(int n) {
  return static_cast<std::uint8_t>(kF0 + n);
}
// The HELP key with Shift: the machine's own Shift-F1.
inline constexpr std::uint8_t kShiftHelp = shifted(function_key(1));
}  // namespace keys

// The keys a key script names (<Up>, <PageDown>); the first name of a code is the one a
// record writes back. Control keys, function keys and raw codes are named by rule instead.
struct KeyName {
  std::string_view name;
  std::uint8_t code;
};
inline constexpr KeyName kKeyNames[] = {
    {"lt", '<'},
    {"Space", 32},
    {"Tab", keys::kTab},
    {"BS", keys::kBackspace},
    {"CR", keys::kEnter},
    {"Enter", keys::kEnter},
    {"Esc", keys::kEscape},
    {"Up", keys::kUp},
    {"Down", keys::kDown},
    {"Right", keys::kRight},
    {"Left", keys::kLeft},
    {"Home", keys::kHome},
    {"End", keys::kEnd},
    {"PageUp", keys::kPageUp},
    {"PageDown", keys::kPageDown},
    {"Ins", keys::kIns},
    {"Del", keys::kDel},
    {"Help", keys::kHelp},
    {"KEnter", keys::kKeypadEnter},
    // The machine's shifted cursor keys; Shift-Up and Shift-Down are its page keys.
    {"S-Up", keys::shifted(keys::kUp)},
    {"S-Down", keys::shifted(keys::kDown)},
    {"S-Right", keys::shifted(keys::kRight)},
    {"S-Left", keys::shifted(keys::kLeft)},
    {"S-Home", keys::shifted(keys::kHome)},
    {"S-End", keys::shifted(keys::kEnd)},
};

// What a terminal sends for the keys: a key, and what it sends with Shift (the same code where
// the machine has no shifted form). A terminal's F1 is the HELP key.
struct LetterKey {
  char final_byte;
  std::uint8_t code, shifted;
};
struct NumberedKey {
  int number;
  std::uint8_t code, shifted;
};
// A key a terminal description may name, by capability name.
struct DescribedKey {
  const char* name;
  std::uint8_t code;
};

namespace sequences {
using namespace keys;
// Short forms for the tables: the function key n, and a key with Shift.
constexpr std::uint8_t F(int n) {
  return function_key(n);
}
constexpr std::uint8_t S(std::uint8_t code) {
  return shifted(code);
}
// clang-format off
// CSI and SS3 sequences ending in a letter (with a modifier parameter or without).
inline constexpr LetterKey kLetterKeys[] = {
    {'A', kUp,   kPageUp},  {'B', kDown, kPageDown},  {'C', kRight, S(kRight)},  {'D', kLeft, S(kLeft)},
    {'H', kHome, S(kHome)}, {'F', kEnd,  S(kEnd)},
    {'P', kHelp, kShiftHelp}, {'Q', F(2), S(F(2))},   {'R', F(3), S(F(3))},      {'S', F(4), S(F(4))},
};
// SS3 only: the keypad in application mode (Enter, 7, 1, 9, 3).
inline constexpr LetterKey kKeypadKeys[] = {
    {'M', kKeypadEnter, kKeypadEnter},
    {'w', kHome, kHome}, {'q', kEnd, kEnd}, {'y', kPageUp, kPageUp}, {'s', kPageDown, kPageDown},
};
// CSI n ~: the editing pad and the function keys.
inline constexpr NumberedKey kTildeKeys[] = {
    {1,  kHome,  S(kHome)},   {2,  kIns,  kIns},       {3,  kDel,  kDel},       {4,  kEnd,  S(kEnd)},
    {5,  kPageUp, kPageUp},   {6,  kPageDown, kPageDown},
    {7,  kHome,  S(kHome)},   {8,  kEnd,  S(kEnd)},
    {11, kHelp,  kShiftHelp}, {12, F(2),  S(F(2))},    {13, F(3),  S(F(3))},    {14, F(4),  S(F(4))},
    {15, F(5),   S(F(5))},    {17, F(6),  S(F(6))},    {18, F(7),  S(F(7))},    {19, F(8),  S(F(8))},
    {20, F(9),   S(F(9))},    {21, F(10), S(F(10))},   {23, F(11), S(F(11))},   {24, F(12), S(F(12))},
    {25, kShiftHelp, kShiftHelp},
};
// The Linux console's CSI [ A .. E: F1 .. F5.
inline constexpr LetterKey kConsoleKeys[] = {
    {'A', kHelp, kHelp}, {'B', F(2), F(2)}, {'C', F(3), F(3)}, {'D', F(4), F(4)}, {'E', F(5), F(5)},
};
inline constexpr DescribedKey kDescribedKeys[] = {
    {"kcuu1", kUp},      {"kcud1", kDown},     {"kcuf1", kRight},    {"kcub1", kLeft},
    {"khome", kHome},    {"kend", kEnd},       {"kpp", kPageUp},     {"knp", kPageDown},
    {"kich1", kIns},     {"kdch1", kDel},      {"kri", kPageUp},     {"kind", kPageDown},
    {"kRIT", S(kRight)}, {"kLFT", S(kLeft)},   {"kHOM", S(kHome)},   {"kEND", S(kEnd)},
    {"kf1", kHelp},      {"kf2", F(2)},        {"kf3", F(3)},        {"kf4", F(4)},
    {"kf5", F(5)},       {"kf6", F(6)},        {"kf7", F(7)},        {"kf8", F(8)},
    {"kf9", F(9)},       {"kf10", F(10)},      {"kf11", F(11)},      {"kf12", F(12)},
    {"kf13", S(F(1))},   {"kf14", S(F(2))},    {"kf15", S(F(3))},    {"kf16", S(F(4))},
    {"kf17", S(F(5))},   {"kf18", S(F(6))},    {"kf19", S(F(7))},    {"kf20", S(F(8))},
    {"kf21", S(F(9))},   {"kf22", S(F(10))},   {"kf23", S(F(11))},   {"kf24", S(F(12))},
};
// clang-format on
}  // namespace sequences

}  // namespace platform
