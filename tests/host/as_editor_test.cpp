// The built edit program as a Linux user's editor: git runs it at a terminal on its message
// file, and the commit gets the message typed, with Linux line ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "edit_binary.h"
#include "test_host.h"
#include "tmux_pane.h"

namespace {

using test::kEditBinary;
using test::shell_output;
using test::shell_quoted;

TEST(AsYourEditor, GitCommitTakesTheMessageTyped) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  test::TempDir dir;
  const std::string repo = dir.path() + "/repo";
  const std::string git = "git -C " + shell_quoted(repo) + " ";
  shell_output("git init -q " + shell_quoted(repo) + " && " + git + "config user.name Tester && " +
               git + "config user.email tester@example.org && " + "printf 'x\\n' > " +
               shell_quoted(repo + "/file") + " && " + git + "add file");
  test::TmuxPane pane;
  ASSERT_TRUE(pane.open("edit-git-" + std::to_string(::getpid()), repo));
  pane.type("GIT_EDITOR=" + shell_quoted(kEditBinary) + " git commit -q; echo \"status $?\"");
  pane.press("Enter");
  // git's message file, a host path: its folder is drive C, its long name an alias.
  ASSERT_TRUE(pane.wait_for_text("# Please enter the commit message")) << pane.screen();
  pane.type("First line of the message");
  pane.press("C-k");
  pane.press("x");
  ASSERT_TRUE(pane.wait_for_text("File ?")) << pane.screen();
  pane.press("Enter");
  ASSERT_TRUE(pane.wait_for_text("status 0")) << pane.screen();
  EXPECT_EQ(shell_output(git + "log -1 --format=%B"), "First line of the message\n\n");
  const std::string saved = dir.read("repo/.git/COMMIT_EDITMSG").value_or("");
  EXPECT_TRUE(saved.starts_with("First line of the message\n")) << saved;
  EXPECT_EQ(saved.find('\r'), std::string::npos) << "a Linux file stays one";
}

}  // namespace
