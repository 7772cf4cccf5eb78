// Keyboard input: raw codes through both routes and both maps, as the callers see the bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "console/key_maps.h"
#include "console_fixture.h"

namespace {

using test::Bytes;

std::string hex(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code & 0xFF);
  return text;
}

class KeyboardTest : public test::ConsoleTest {
 protected:
  console::Keyboard& keyboard() { return console.keyboard; }

  // Pushes one raw code and reads as many bytes as expected; the code must be consumed whole.
  Bytes deliver(std::uint8_t raw, std::size_t count) {
    machine.push_key(raw);
    Bytes got;
    for (std::size_t i = 0; i < count; ++i) got.push_back(keyboard().read_key());
    return got;
  }
};

struct KeyCase {
  std::uint8_t raw;
  Bytes delivered;
};

// Codes the system acts on, the edge cases of the maps, and the codes the maps do not cover.
const std::vector<KeyCase> kRomRouteCases = {
    {'a', {97}},
    {11, {11}},
    {127, {127}},
    {0xB7, {55}},
    {0x8D, {13}},
    {0xAD, {45}},
    {0xED, {45}},
    {0xAE, {46}},
    {0xB0, {48}},
    {0xB9, {57}},
    {0x95, {0, 35}},
    {0xD5, {0, 35}},
    {0xA9, {0, 71}},
    {0xA5, {0, 72}},
    {0xE5, {0, 73}},
    {0xF9, {0, 73}},
    {0xA8, {0, 75}},
    {0xA7, {0, 77}},
    {0x96, {0, 79}},
    {0xAA, {0, 79}},
    {0xEE, {0, 79}},
    {0xA6, {0, 80}},
    {0xE6, {0, 81}},
    {0xF3, {0, 81}},
    {0xA3, {0, 82}},
    {0xA4, {0, 82}},
    {0xF0, {0, 82}},
    {0xE3, {0, 83}},
    {0xE4, {0, 83}},
    {0xCC, {0, 13}},
    {0xF7, {0, 55}},
    {0x97, {0, 59}},
    {0x8E, {0, 0}},
    {0xF8, {0, 56}},
    // Not covered by the maps: announced and then delivered as 0, like 0x8E.
    {0x80, {0, 0}},
    {0x8C, {0, 0}},
    {0xFA, {0, 0}},
    {0xFF, {0, 0}},
    // Direct, but its map entry is 0: delivers 13, like 0x8D.
    {0xCD, {13}},
};

TEST_F(KeyboardTest, RomRouteDeliversTranslatedBytes) {
  keyboard().keys_via_dos = false;
  for (const KeyCase& c : kRomRouteCases) {
    SCOPED_TRACE("raw " + hex(c.raw));
    EXPECT_EQ(deliver(c.raw, c.delivered.size()), c.delivered);
    EXPECT_EQ(keyboard().pending_key, 0);
    EXPECT_EQ(machine.keyboard().queued(), 0u);
  }
}

TEST_F(KeyboardTest, AnnouncedKeyIsPendingUntilTheSecondRead) {
  keyboard().keys_via_dos = false;
  machine.push_key(0xA5);
  EXPECT_EQ(keyboard().read_key(), 0);
  EXPECT_EQ(keyboard().pending_key, 0xA5);
  EXPECT_TRUE(keyboard().key_pressed());  // no key is down, yet a byte is waiting
  EXPECT_EQ(keyboard().read_key(), 72);
  EXPECT_FALSE(keyboard().key_pressed());
  machine.push_key('q');
  EXPECT_TRUE(keyboard().key_pressed());
  EXPECT_EQ(machine.keyboard().queued(), 1u);  // key_pressed consumes nothing
}

TEST_F(KeyboardTest, MapIsChosenWhenTheCodeIsTranslated) {
  keyboard().keys_via_dos = false;
  keyboard().map_extended_keys = false;
  EXPECT_EQ(deliver(0xA5, 2), test::bytes({0, 165}));
  EXPECT_EQ(deliver(0xB7, 1), test::bytes({55}));
  // Announced under the extended map, collected under the plain one.
  keyboard().map_extended_keys = true;
  machine.push_key(0xA5);
  EXPECT_EQ(keyboard().read_key(), 0);
  keyboard().map_extended_keys = false;
  EXPECT_EQ(keyboard().read_key(), 165);
}

TEST_F(KeyboardTest, RomRouteSkipsTheRomsZero) {
  keyboard().keys_via_dos = false;
  machine.push_key(0);
  machine.push_key(0);
  machine.push_key('x');
  EXPECT_EQ(keyboard().read_key(), 'x');
}

TEST_F(KeyboardTest, DosRouteReturnsZeroUnchangedAndTranslatesTheRest) {
  ASSERT_TRUE(keyboard().keys_via_dos);  // the start value
  EXPECT_EQ(deliver(0, 1), test::bytes({0}));
  EXPECT_EQ(keyboard().pending_key, 0);
  EXPECT_EQ(deliver('z', 1), test::bytes({'z'}));
  EXPECT_EQ(deliver(0xA6, 2), test::bytes({0, 80}));
  EXPECT_EQ(deliver(0xB1, 1), test::bytes({49}));
}

// The two 16-a-row grids against the maps described by ranges: plain_key_map by ranges, and
// extended_key_map equal to it except in the listed entries.
TEST(KeyMaps, AgreeWithTheRangeTables) {
  struct Range {
    int first, last;
    int delivered;  // for the first code of the range
    int step;       // 1: each following code delivers one more
  };
  const Range plain[] = {{0x8D, 0x8D, 13, 0}, {0x8E, 0x94, 0, 0},    {0x95, 0xAA, 0x95, 1},
                         {0xAB, 0xAC, 0, 0},  {0xAD, 0xAE, 45, 1},   {0xAF, 0xAF, 0, 0},
                         {0xB0, 0xB9, 48, 1}, {0xBA, 0xCB, 0, 0},    {0xCC, 0xCC, 13, 0},
                         {0xCD, 0xD4, 0, 0},  {0xD5, 0xEA, 0xD5, 1}, {0xEB, 0xEC, 0, 0},
                         {0xED, 0xEE, 45, 1}, {0xEF, 0xEF, 0, 0},    {0xF0, 0xF9, 48, 1}};
  const Range extended_changes[] = {
      {0x95, 0x95, 35, 0},  {0x96, 0x96, 79, 0},  {0x97, 0xA0, 59, 1},  {0xA1, 0xA2, 133, 1},
      {0xA3, 0xA4, 82, 0},  {0xA5, 0xA5, 72, 0},  {0xA6, 0xA6, 80, 0},  {0xA7, 0xA7, 77, 0},
      {0xA8, 0xA8, 75, 0},  {0xA9, 0xA9, 71, 0},  {0xAA, 0xAA, 79, 0},  {0xD5, 0xD5, 35, 0},
      {0xD6, 0xD6, 117, 0}, {0xD7, 0xE0, 84, 1},  {0xE1, 0xE2, 135, 1}, {0xE3, 0xE4, 83, 0},
      {0xE5, 0xE5, 73, 0},  {0xE6, 0xE6, 81, 0},  {0xE7, 0xE7, 116, 0}, {0xE8, 0xE8, 115, 0},
      {0xE9, 0xE9, 119, 0}, {0xEA, 0xEA, 117, 0}, {0xEE, 0xEE, 79, 0},  {0xF0, 0xF0, 82, 0},
      {0xF3, 0xF3, 81, 0},  {0xF9, 0xF9, 73, 0}};
  std::vector<int> expected_plain(console::kKeyMapSize, -1);
  auto apply = [](std::vector<int>& map, const Range& r) {
    for (int code = r.first; code <= r.last; ++code)
      map[code - 0x8D] = r.delivered + r.step * (code - r.first);
  };
  for (const Range& r : plain) apply(expected_plain, r);
  std::vector<int> expected_extended = expected_plain;
  for (const Range& r : extended_changes) apply(expected_extended, r);

  for (std::size_t i = 0; i < console::kKeyMapSize; ++i) {
    SCOPED_TRACE("raw " + hex(0x8D + i));
    EXPECT_EQ(console::plain_key_map[i], expected_plain[i]);
    EXPECT_EQ(console::extended_key_map[i], expected_extended[i]);
  }
}

// Every mapped code that is not direct reaches the caller as 0 and then its entry, through
// either map.
TEST_F(KeyboardTest, EveryMappedCodeIsAnnouncedThenTranslated) {
  keyboard().keys_via_dos = false;
  for (bool extended : {true, false}) {
    keyboard().map_extended_keys = extended;
    const console::KeyMap& map = extended ? console::extended_key_map : console::plain_key_map;
    for (int raw = 0x8D; raw <= 0xF9; ++raw) {
      SCOPED_TRACE("raw " + hex(raw) + (extended ? " extended" : " plain"));
      auto code = static_cast<std::uint8_t>(raw);
      std::uint8_t entry = map[raw - 0x8D];
      if (code == console::kDirectCodeCD)
        EXPECT_EQ(deliver(code, 1), test::bytes({13}));
      else if (console::is_direct_key(code))
        EXPECT_EQ(deliver(code, 1), Bytes{entry});
      else
        EXPECT_EQ(deliver(code, 2), (Bytes{0, entry}));
    }
  }
}

}  // namespace
