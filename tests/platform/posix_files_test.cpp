// The names of edit's own files beside a host file, which must fit the folder's limit.
#include "platform/posix_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HelperName, TheNameIsCutSoThatPrefixAndSuffixFit) {
  struct Case {
    const char* prefix;
    std::string name;
    const char* suffix;
    std::size_t limit;
    std::string want;
  };
  const std::string l251 = std::string(247, 'L') + ".txt";
  const Case cases[] = {
      {"", "notes.txt", ".save", 255, "notes.txt.save"},
      {"", l251, ".save", 255, std::string(247, 'L') + ".tx.save"},
      {".", l251, ".edit-4194304", 255, "." + std::string(241, 'L') + ".edit-4194304"},
      {"", "abcdef", ".old-edit.12", 14, "ab.old-edit.12"},
      {"", "ab\xC3\xA9", ".s", 5, "ab.s"},  // not inside a character of two bytes
      {"", "\xE2\x94\x80\xE2\x94\x80", ".s", 6, "\xE2\x94\x80.s"},
      {"", "abc", ".longer-than-limit", 8, "abc.longer-than-limit"},  // no room: kept whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::helper_name(c.prefix, c.name, c.suffix, c.limit), c.want) << c.want;
}

}  // namespace
