// Host names as they are printed on standard error: kept where a terminal shows them as they
// are, otherwise quoted for the shell so that no byte reaches the terminal raw.
#include "platform/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuotedName, OnlyNamesATerminalWouldActOnAreQuoted) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt"},
      {"my notes (2).txt", "my notes (2).txt"},
      {"caf\xC3\xA9 \xE2\x94\x80\xF0\x9F\x99\x82", "caf\xC3\xA9 \xE2\x94\x80\xF0\x9F\x99\x82"},
      {"", ""},
      {"\x1b[2J", "$'\\e''[2J'"},
      {"a\nb\tc\r", "'a'$'\\n''b'$'\\t''c'$'\\r'"},
      {"it's\x7f", "'it'\\''s'$'\\177'"},
      {"\x01\x02", "$'\\001\\002'"},
      {"bad\xFF", "'bad'$'\\377'"},
      {"cut\xC3", "'cut'$'\\303'"},            // a character cut short
      {"\xC0\xAF", "$'\\300\\257'"},           // an overlong '/'
      {"\xED\xA0\x80", "$'\\355\\240\\200'"},  // a surrogate
      {"c1\xC2\x9B"
       "2J",
       "'c1'$'\\302\\233''2J'"},  // the one-character CSI
  };
  for (const Case& c : cases) EXPECT_EQ(platform::quoted_name(c.name), c.shown) << c.shown;
}

}  // namespace
