// The whole program, set up as a run of edit sets it up, with files changed beside it while it
// runs: names that come and go, a real file named like an alias, another program saving the
// file. The save must reach the file that was opened and lose no one's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "host/host_paths.h"
#include "host/options.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"

namespace host {
namespace {

// Types the first keys, runs meanwhile once they are used up, then types the rest.
class ChangingHost : public platform::HostLink {
 public:
  ChangingHost(std::string before, std::function<void()> meanwhile, std::string after)
      : keys_{std::move(before), std::move(after)}, meanwhile_(std::move(meanwhile)) {}
  bool wait_for_input(platform::Machine& machine) override {
    if (machine.keyboard().queued() > 0) return true;
    if (next_ == 1) meanwhile_();
    if (next_ == 2) return false;
    for (char c : keys_[next_]) machine.push_key(static_cast<std::uint8_t>(c));
    ++next_;
    return true;
  }
  void bell() override {}
  // A hundredth a reading, so that a message's pause ends.
  platform::TimeOfDay time_of_day() override {
    ++hundredths_;
    return {0, static_cast<std::uint8_t>(hundredths_ / 6000 % 60),
            static_cast<std::uint8_t>(hundredths_ / 100 % 60),
            static_cast<std::uint8_t>(hundredths_ % 100)};
  }

 private:
  std::string keys_[2];
  std::function<void()> meanwhile_;
  int next_ = 0;
  long hundredths_ = 0;
};

// Runs edit FILE in folder: types first (X), runs meanwhile, saves with ^K X Enter. The
// notices.
std::vector<std::string> edit_while_changed(const std::string& folder, const std::string& file,
                                            const std::function<void()>& meanwhile,
                                            const std::string& first = "X",
                                            const std::string& save = "\x0bX\r") {
  ParsedOptions parsed = parse_options({file}, folder);
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(take_host_path(parsed.options, folder), "");
  ChangingHost host(first, meanwhile, save);
  platform::Machine machine(host, console::glyph_table.data());
  platform::Dos& dos = machine.dos();
  for (const DriveMount& d : parsed.options.drives) EXPECT_TRUE(dos.mount(d.letter, d.directory));
  EXPECT_TRUE(dos.set_current(parsed.options.current));
  dos.set_command_tail(program_command_tail(parsed.options, dos));
  support::Runtime runtime(machine);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  try {
    EXPECT_EQ(editor::run_program(ed), 0);
  } catch (const platform::InputExhausted&) {
    ADD_FAILURE() << "the program did not end";
  }
  editor::free_text(ed);
  return dos.notices();
}

TEST(FilesChangedMeanwhile, TheSaveReachesTheFileThatWasOpened) {
  struct Row {
    const char* what;
    std::vector<std::string> before;  // files beside CMakeLists.txt at the start
    std::function<void(test::TempDir&)> meanwhile;
    std::vector<std::pair<std::string, std::string>> after;  // what the other files hold
  };
  const Row rows[] = {
      {"a long name that sorts first appears",
       {},
       [](test::TempDir& d) { d.write("CMakeLists-a.txt", "other\r\n"); },
       {{"CMakeLists-a.txt", "other\r\n"}}},
      {"a real file of the alias appears",
       {},
       [](test::TempDir& d) { d.write("cmakel~1.txt", "short\r\n"); },
       {{"cmakel~1.txt", "short\r\n"}}},
      {"the name that made the alias ~2 goes",
       {"CMakeLists-a.txt"},
       [](test::TempDir& d) { std::filesystem::remove(d.file("CMakeLists-a.txt")); },
       {}},
      {"the file itself is removed: made again at its path",
       {},
       [](test::TempDir& d) { std::filesystem::remove(d.file("CMakeLists.txt")); },
       {}},
      {"a case twin in upper case appears",
       {},
       [](test::TempDir& d) { d.write("CMAKELISTS.TXT", "twin\r\n"); },
       {{"CMAKELISTS.TXT", "twin\r\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    dir.write("CMakeLists.txt", "mine\r\n");
    for (const std::string& name : row.before) dir.write(name, "sibling\r\n");
    edit_while_changed(dir.path(), "CMakeLists.txt", [&] { row.meanwhile(dir); });
    EXPECT_EQ(dir.read("CMakeLists.txt"), "Xmine\r\n");
    for (const auto& [name, text] : row.after) EXPECT_EQ(dir.read(name), text) << name;
    const auto names = std::distance(std::filesystem::directory_iterator(dir.path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(static_cast<std::size_t>(names), 1 + row.after.size()) << dir.listing();
  }
}

// Another program saves the file after it was loaded: that version is kept beside it and the
// notice names both files; a file found missing at the start and made meanwhile is kept too.
TEST(FilesChangedMeanwhile, AVersionSavedByAnotherProgramIsKept) {
  struct Row {
    const char* what;
    bool exists_at_start;
    std::function<void(test::TempDir&)> meanwhile;
    std::string saved;
  };
  const Row rows[] = {
      {"replaced by rename", true,
       [](test::TempDir& d) {
         d.write("new", "theirs\r\n");
         std::rename(d.file("new").c_str(), d.file("f.txt").c_str());
       },
       "Xmine\r\n"},
      {"written in place", true, [](test::TempDir& d) { d.write("f.txt", "theirs, longer\r\n"); },
       "Xmine\r\n"},
      {"made while we edit a new file", false,
       [](test::TempDir& d) { d.write("f.txt", "theirs\r\n"); }, "X\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    if (row.exists_at_start) dir.write("f.txt", "mine\r\n");
    std::string theirs;
    // The first save is refused (their version stays, the program says the write failed); the
    // second replaces it and keeps theirs as a copy.
    const std::vector<std::string> notices = edit_while_changed(
        dir.path(), "f.txt",
        [&] {
          row.meanwhile(dir);
          theirs = dir.read("f.txt").value_or("");
        },
        row.exists_at_start ? "X" : "yX", "\x0bX\r\x0bX\r");
    EXPECT_EQ(dir.read("f.txt"), row.saved);
    EXPECT_EQ(dir.read("f.txt.other"), theirs);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("the save was refused"), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find(dir.file("f.txt.other")), std::string::npos) << notices[1];
    EXPECT_NE(notices[1].find(dir.file("f.txt") + " holds the text saved"), std::string::npos)
        << notices[1];
  }
}

}  // namespace
}  // namespace host
