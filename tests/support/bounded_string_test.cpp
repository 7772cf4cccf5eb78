/*
 * Checks a string of fixed capacity and a set of byte values through tables of cases and direct
 * calls. Edits run on a five-character string, so a few letters are enough to reach the limit, and
 * the outcome is compared with a plain std::string. Searching, access by position and ordering
 * between strings of different capacities follow. The set is tested against every byte value,
 * since membership has to hold above 127 too.
 */
#include "support/bounded_string.h"

#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <string>

#include "support/char_set.h"

namespace {

using support::BoundedString;
using Small = BoundedString<5>;

struct EditCase {
  const char* what;
  // Takes the string by reference, so the loop below sees the result of the edit in its own
  // variable.
  std::function<void(Small&)> edit;
  std::string expected;
};

// Every store keeps the first characters that fit; start from "abc" unless the case assigns.
TEST(BoundedString, StoresKeepWhatFits) {
  const EditCase cases[] = {
      {"assign longer", [](Small& s) { s = "abcdefgh"; }, "abcde"},
      {"assign from a larger string", [](Small& s) { s = BoundedString<20>("0123456789"); },
       "01234"},
      {"append to the brim", [](Small& s) { s.append("xyz"); }, "abcxy"},
      {"append char when full",
       [](Small& s) {
         // Fills all five places first, as the starting "abc" would still have room for the 'z'.
         s = "abcde";
         s.append('z');
       },
       "abcde"},
      {"insert in the middle cuts the tail", [](Small& s) { s.insert("XYZ", 2); }, "aXYZb"},
      {"insert longer than capacity", [](Small& s) { s.insert("0123456", 1); }, "01234"},
      {"insert past the end appends", [](Small& s) { s.insert("XYZ", 9); }, "abcXY"},
      {"insert at 0 counts as 1", [](Small& s) { s.insert("X", 0); }, "Xabc"},
      {"insert into a full string",
       [](Small& s) {
         // Inserting at 5 goes before the 'e': "abcd" + "X" + "e" is six characters, so the 'e' is
         // dropped.
         s = "abcde";
         s.insert("X", 5);
       },
       "abcdX"},
      {"erase inside", [](Small& s) { s.erase(2, 1); }, "ac"},
      {"erase beyond the end", [](Small& s) { s.erase(2, 99); }, "a"},
      {"erase past the end is ignored", [](Small& s) { s.erase(4, 1); }, "abc"},
      {"erase at 0 is ignored", [](Small& s) { s.erase(0, 2); }, "abc"},
      {"truncate", [](Small& s) { s.truncate(1); }, "a"},
      {"truncate longer keeps all", [](Small& s) { s.truncate(9); }, "abc"},
      {"piece", [](Small& s) { s = std::string(s.piece(2, 5)); }, "bc"},
      {"piece past the end", [](Small& s) { s = std::string(s.piece(4, 1)); }, ""},
      {"bytes above 127 and zero kept", [](Small& s) { s = std::string("\xFF\0\x80", 3); },
       std::string("\xFF\0\x80", 3)},
  };
  for (const auto& c : cases) {
    // A new string for each case, so no edit carries over into the next.
    Small s = "abc";
    c.edit(s);
    EXPECT_EQ(s.str(), c.expected) << c.what;
    // Expected sizes count zero bytes, so the "\xFF\0\x80" case needs a length of 3, not 1.
    EXPECT_EQ(s.length(), c.expected.size()) << c.what;
  }
}

TEST(BoundedString, FindAndOneBasedAccess) {
  BoundedString<10> s = "a/b/c";
  EXPECT_EQ(s.find('/'), 2u);
  // Positions start at 1, which leaves 0 free to mean that the character was not found.
  EXPECT_EQ(s.find('z'), 0u);
  EXPECT_EQ(s.at(5), 'c');
  s.set_at(1, 'X');
  EXPECT_EQ(s.view(), "X/b/c");
}

TEST(BoundedString, OrdersByUnsignedByteWithPrefixFirst) {
  struct Case {
    std::string a, b;
    std::strong_ordering expected;
  };
  const Case cases[] = {
      {"abc", "abd", std::strong_ordering::less},      {"ab", "abc", std::strong_ordering::less},
      {"", "a", std::strong_ordering::less},           {"abc", "abc", std::strong_ordering::equal},
      {"\x80", "\x7F", std::strong_ordering::greater},  // unsigned: 128 sorts after 127
      {"\xFF", "a", std::strong_ordering::greater},    {"b", "abc", std::strong_ordering::greater},
      {"Z", "a", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    // Different capacities on purpose: the result must depend on the contents alone.
    BoundedString<10> a = c.a;
    BoundedString<20> b = c.b;
    EXPECT_TRUE((a <=> b) == c.expected) << c.a << " vs " << c.b;
    // Comparing 0 with an ordering reverses it, so less becomes greater and equal stays equal.
    EXPECT_TRUE((b <=> a) == (0 <=> c.expected)) << c.b << " vs " << c.a;
    EXPECT_EQ(a == b, c.expected == std::strong_ordering::equal) << c.a << " vs " << c.b;
  }
}

TEST(CharSet, MembershipAndUnion) {
  constexpr support::CharSet digits = support::CharSet::range('0', '9');
  constexpr support::CharSet signs{'+', '-', 255};
  constexpr support::CharSet both = digits | signs;
  // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    bool digit = c >= '0' && c <= '9';
    bool sign = c == '+' || c == '-' || c == 255;
    EXPECT_EQ(digits.contains(static_cast<std::uint8_t>(c)), digit) << c;
    EXPECT_EQ(both.contains(static_cast<std::uint8_t>(c)), digit || sign) << c;
  }
  // Where char is signed, '\xFF' is -1, yet it must find the member given as 255.
  EXPECT_TRUE(both.contains('\xFF'));  // a char above 127 is its unsigned value
}

}  // namespace
