// The DOS stand-in: drives, path resolution, files and their safe replacement, the console
// handles and the small services.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "platform/machine.h"
#include "test_host.h"

namespace {

using platform::OpenMode;

struct Dos : ::testing::Test {
  test::TempDir tmp;
  test::TestMachine t;
  platform::Machine& m = t.machine;
  platform::Dos& dos = m.dos();
  std::string root = tmp.file("drive");  // the drive; tmp itself lies outside it

  Dos() {
    tmp.mkdir("drive/Docs/Old");
    tmp.write("drive/Readme.TXT", "readme");
    tmp.write("drive/Docs/Note.txt", "note");
    tmp.write("secret", "outside the drive");
    EXPECT_TRUE(dos.mount('C', root));
  }

  // The whole content of a DOS file, or the error code as text.
  std::string read_file(std::string_view path) {
    std::uint16_t h = 0;
    if (auto e = dos.open(path, OpenMode::read, h)) return "error " + std::to_string(e);
    std::string out;
    std::uint8_t buf[3];  // small, so reads come in pieces
    std::uint16_t n = 0;
    while (dos.read(h, buf, sizeof buf, n) == 0 && n > 0) out.append(buf, buf + n);
    EXPECT_EQ(dos.close(h), 0);
    return out;
  }
  // Creates path and writes content; the code of the first failing step, else 0.
  std::uint16_t save(std::string_view path, std::string_view content) {
    std::uint16_t h = 0, n = 0;
    if (auto e = dos.create(path, h)) return e;
    if (auto e = dos.write(h, reinterpret_cast<const std::uint8_t*>(content.data()),
                           static_cast<std::uint16_t>(content.size()), n))
      return e;
    EXPECT_EQ(n, content.size());
    return dos.close(h);
  }
  std::string listing(std::string_view dir = "drive") { return tmp.listing(dir); }
};

TEST_F(Dos, Drives) {
  EXPECT_FALSE(dos.mount('D', tmp.file("secret"))) << "a file is no directory";
  EXPECT_FALSE(dos.mount('D', tmp.file("nothing")));
  EXPECT_FALSE(dos.mount('1', root));
  EXPECT_TRUE(dos.is_mounted('c'));
  EXPECT_EQ(dos.host_directory('C'), std::filesystem::canonical(root).string());
  EXPECT_EQ(dos.current_drive(), 2);
  std::string dir = "x";
  EXPECT_EQ(dos.current_directory(0, dir), 0);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dos.current_directory(4, dir), 15) << "D: is not mounted";
  EXPECT_EQ(dos.current_directory(27, dir), 15);
  EXPECT_EQ(read_file("D:\\X.TXT"), "error 15");
  EXPECT_EQ(read_file("1:\\X.TXT"), "error 15");
  dos.unmount('C');
  EXPECT_EQ(read_file("C:\\README.TXT"), "error 15");
  EXPECT_EQ(read_file("README.TXT"), "error 15") << "the current drive is gone";
}

TEST_F(Dos, PathsResolveWithoutCaseInsideTheDrive) {
  struct Case {
    const char* path;
    const char* result;  // content or "error n"
  };
  const Case cases[] = {
      {"C:\\README.TXT", "readme"},
      {"readme.txt", "readme"},
      {"c:ReAdMe.TxT", "readme"},
      {"C:\\DOCS\\NOTE.TXT", "note"},
      {"C:/docs/note.txt", "note"},
      {"C:\\DOCS\\.\\OLD\\..\\NOTE.TXT", "note"},
      {"C:\\DOCS\\..\\README.TXT", "readme"},
      {"C:\\..\\..\\README.TXT", "readme"},  // ".." stops at the drive's root
      {"C:\\..\\SECRET", "error 2"},         // so the file beside the drive is out of reach
      {"..\\secret", "error 2"},
      {"C:\\NOPE.TXT", "error 2"},
      {"C:\\MISSING\\X.TXT", "error 3"},
      {"C:\\README.TXT\\X", "error 3"},     // a file is no directory
      {"C:\\DOCS\\\\NOTE.TXT", "error 3"},  // empty component
      {"C:\\DOCS\\", "error 3"},            // no name
      {"C:", "error 3"},
      {"C:\\DOCS", "error 5"},  // a directory
      {"C:\\DOCS\\.", "error 5"},
      {"C:\\..", "error 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_file(c.path), c.result) << c.path;
  for (std::string_view with_nul :
       {std::string_view("C:\\DO\0CS\\NOTE.TXT", 17), std::string_view("C:\\README.TXT\0", 14)})
    EXPECT_EQ(read_file(with_nul), "error 3") << "a NUL names nothing";

  EXPECT_EQ(dos.host_path("C:\\..\\..\\SECRET"), root + "/secret");
  EXPECT_EQ(dos.host_path("c:\\docs\\note.TXT"), root + "/Docs/Note.txt");
  EXPECT_EQ(dos.host_path("C:\\DOCS\\NEW.TXT"), root + "/Docs/new.txt");
  EXPECT_EQ(dos.host_path("C:\\NODIR\\NEW.TXT"), std::nullopt);
  EXPECT_EQ(dos.host_path("Q:\\NEW.TXT"), std::nullopt);
}

// A file read and then saved over by someone else is kept before our save replaces it; our
// own saves are no change, and where no copy can be made the save fails and loses nothing.
TEST_F(Dos, AFileChangedSinceItWasReadIsKeptBeforeTheSave) {
  tmp.write("drive/f.txt", "mine");
  EXPECT_EQ(read_file("F.TXT"), "mine");
  tmp.write("drive/f.txt", "theirs, longer");
  EXPECT_EQ(save("F.TXT", "ours"), 29) << "the first save over their version is refused";
  EXPECT_EQ(tmp.read("drive/f.txt"), "theirs, longer");
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\nf.txt\n");
  ASSERT_EQ(dos.notices().size(), 1u);
  EXPECT_NE(dos.notices()[0].find("/f.txt was changed on disk since it was read: the save was "
                                  "refused"),
            std::string::npos)
      << dos.notices()[0];
  EXPECT_EQ(save("F.TXT", "ours"), 0) << "saved again, ours replaces it";
  EXPECT_EQ(tmp.read("drive/f.txt"), "ours");
  EXPECT_EQ(tmp.read("drive/f.txt.other"), "theirs, longer");
  ASSERT_EQ(dos.notices().size(), 2u);
  EXPECT_EQ(dos.notices()[1], root + "/f.txt was changed on disk since it was read; that " +
                                  "version is kept in " + root + "/f.txt.other and " + root +
                                  "/f.txt holds the text saved");
  EXPECT_EQ(save("F.TXT", "ours again"), 0);
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\nf.txt\nf.txt.other\n") << "our own save is no change";
  EXPECT_EQ(save("README.TXT", "never read"), 0);
  EXPECT_EQ(dos.notices().size(), 2u) << "a file not read is saved over as ever";

  std::filesystem::remove(tmp.file("drive/f.txt"));
  EXPECT_EQ(save("F.TXT", "made again"), 0);
  EXPECT_EQ(tmp.read("drive/f.txt"), "made again");
  EXPECT_EQ(dos.notices().size(), 2u) << "nothing to keep";

  tmp.write("drive/f.txt", "theirs again");
  EXPECT_EQ(save("F.TXT", "ours"), 29);
  tmp.write("drive/f.txt.other", "taken");
  for (int n = 1; n <= 999; ++n) tmp.write("drive/f.txt.other." + std::to_string(n), "taken");
  EXPECT_EQ(save("F.TXT", "ours"), 29);
  EXPECT_EQ(tmp.read("drive/f.txt"), "theirs again");
  ASSERT_EQ(dos.notices().size(), 4u);
  EXPECT_NE(dos.notices()[3].find("no copy of that version could be made"), std::string::npos);
}

TEST_F(Dos, ExactCaseWinsAmongNamesThatDifferOnlyInCase) {
  tmp.write("drive/readme.txt", "lower");
  EXPECT_EQ(read_file("readme.txt"), "lower");
  EXPECT_EQ(read_file("Readme.TXT"), "readme");
  EXPECT_EQ(read_file("README.TXT"), "readme") << "else the smallest name";
}

TEST_F(Dos, CreatedNamesAreLowerCaseAndExistingNamesAreKept) {
  EXPECT_EQ(save("C:\\DOCS\\NEW.TXT", "new"), 0);
  EXPECT_EQ(save("C:\\README.TXT", "replaced"), 0);
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\n");
  EXPECT_EQ(listing("drive/Docs"), "Note.txt\nOld\nnew.txt\n");
  EXPECT_EQ(tmp.read("drive/Docs/new.txt"), "new");
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "replaced");
  EXPECT_EQ(save("C:\\NODIR\\NEW.TXT", "x"), 3);
  EXPECT_EQ(save("C:\\DOCS", "x"), 5);
  EXPECT_EQ(save("C:\\DOCS\\.", "x"), 5);
  EXPECT_EQ(save("C:\\DOCS\\", "x"), 3);
  EXPECT_EQ(save("Q:\\NEW.TXT", "x"), 15);
}

// The editor names a file without extension with a trailing dot ("C:\README."), as DOS
// allows: it is the same file as "C:\README".
TEST_F(Dos, ATrailingDotNamesTheFileWithoutExtension) {
  tmp.write("drive/Plain", "plain");
  EXPECT_EQ(read_file("C:\\PLAIN."), "plain");
  EXPECT_EQ(save("C:\\DOCS\\FRESH.", "fresh"), 0);
  EXPECT_EQ(listing("drive/Docs"), "Note.txt\nOld\nfresh\n");
  EXPECT_EQ(save("C:\\PLAIN.", "again"), 0);
  EXPECT_EQ(tmp.read("drive/Plain"), "again");
}

TEST_F(Dos, CurrentDirectory) {
  EXPECT_TRUE(dos.set_current("c:\\docs\\old\\.."));
  std::string dir;
  EXPECT_EQ(dos.current_directory(0, dir), 0);
  EXPECT_EQ(dir, "DOCS");
  EXPECT_EQ(dos.current_directory(3, dir), 0);
  EXPECT_EQ(dir, "DOCS");
  EXPECT_EQ(read_file("NOTE.TXT"), "note");
  EXPECT_EQ(read_file("..\\README.TXT"), "readme");
  EXPECT_EQ(read_file("\\README.TXT"), "readme");
  EXPECT_TRUE(dos.set_current("C:Old"));  // relative to the drive's current directory
  EXPECT_EQ(dos.current_directory(0, dir), 0);
  EXPECT_EQ(dir, "DOCS\\OLD");
  EXPECT_FALSE(dos.set_current("C:\\NOPE"));
  EXPECT_FALSE(dos.set_current("C:\\README.TXT"));
  EXPECT_FALSE(dos.set_current("D:\\"));
  EXPECT_EQ(dos.current_directory(0, dir), 0);
  EXPECT_EQ(dir, "DOCS\\OLD") << "a refused change changes nothing";

  EXPECT_TRUE(dos.mount('D', tmp.path()));
  EXPECT_TRUE(dos.set_current("D:\\"));
  EXPECT_EQ(dos.current_drive(), 3);
  EXPECT_EQ(read_file("SECRET"), "outside the drive");
  EXPECT_EQ(read_file("C:NOTE.TXT"), "error 2") << "C: keeps its own directory, DOCS\\OLD";
  EXPECT_EQ(read_file("C:..\\NOTE.TXT"), "note");
}

TEST_F(Dos, CreatedFileReplacesTheOldOneOnlyOnClose) {
  std::uint16_t h = 0, n = 0;
  ASSERT_EQ(dos.create("README.TXT", h), 0);
  EXPECT_GE(h, 5);
  ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("new text"), 8, n), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "readme") << "the old file until close";
  EXPECT_NE(listing(), "Docs\nReadme.TXT\n") << "the data are in a file beside it";
  EXPECT_EQ(dos.close(h), 0);
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "new text");
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\n");
  EXPECT_EQ(dos.close(h), 6) << "closed already";

  // The process ends with the file still open: the old file stays, nothing is left over.
  ASSERT_EQ(dos.create("README.TXT", h), 0);
  ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("lost"), 4, n), 0);
  EXPECT_THROW(dos.terminate(0), platform::ProcessExit);
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "new text");
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\n");
}

TEST_F(Dos, ReplacementKeepsPermissionsAndWritesThroughLinks) {
  ::chmod(tmp.file("drive/Readme.TXT").c_str(), 0640);
  EXPECT_EQ(save("README.TXT", "one"), 0);
  struct stat st;
  ASSERT_EQ(::stat(tmp.file("drive/Readme.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::filesystem::create_symlink("Docs/Note.txt", tmp.file("drive/link.txt"));
  EXPECT_EQ(save("LINK.TXT", "through"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("drive/link.txt")));
  EXPECT_EQ(tmp.read("drive/Docs/Note.txt"), "through");
  EXPECT_EQ(listing("drive/Docs"), "Note.txt\nOld\n");

  std::filesystem::create_symlink("nowhere.txt", tmp.file("drive/dangling.txt"));
  EXPECT_EQ(save("DANGLING.TXT", "made"), 0);
  EXPECT_EQ(tmp.read("drive/nowhere.txt"), "made") << "the link's target comes into being";
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("drive/dangling.txt")));
}

// Where a rename would give the file another identity, owner, group or mode, it is written in
// place: the same inode with the new bytes, everything else as it was, nothing left beside it.
TEST_F(Dos, SavesThatARenameWouldChangeAreWrittenInPlace) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    std::function<bool(const std::string& file)> set_up;  // false: cannot be made here
  };
  const Case cases[] = {
      {"another hard link",
       [&](const std::string& file) {
         return ::link(file.c_str(), tmp.file("other").c_str()) == 0;
       }},
      {"a set-user-id bit",
       [](const std::string& file) { return ::chmod(file.c_str(), 04644) == 0; }},
      {"a set-group-id bit",
       [](const std::string& file) { return ::chmod(file.c_str(), 02664) == 0; }},
      {"another owner",
       [](const std::string& file) { return ::chown(file.c_str(), kNobody, -1) == 0; }},
      {"another group",
       [](const std::string& file) { return ::chown(file.c_str(), -1, kNobody) == 0; }},
      {"an extended attribute",
       [](const std::string& file) {
         return ::setxattr(file.c_str(), "user.tag", "x", 1, 0) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = tmp.file("drive/f.txt");
    tmp.write("drive/f.txt", "the old text, longer than the new");
    std::filesystem::remove(tmp.file("other"));
    if (!c.set_up(file)) {
      std::cout << "[  SKIPPED ] " << c.name << ": cannot be set up here\n";
      continue;
    }
    struct stat before, after;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(save("F.TXT", "new"), 0);
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(tmp.read("drive/f.txt"), "new");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(listing(), "Docs\nReadme.TXT\nf.txt\n") << "no copy or temporary file left";
    if (before.st_nlink > 1) {
      EXPECT_EQ(tmp.read("other"), "new");
    }
    std::filesystem::remove(file);
  }
}

// A FIFO, a device or a socket is no file to DOS: opening one is "not found" and never
// waits (a FIFO without a writer would block a plain open); creating over one is refused.
TEST_F(Dos, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo(tmp.file("drive/pipe").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/zero", tmp.file("drive/zero"));
  for (const char* name : {"PIPE", "ZERO"}) {
    SCOPED_TRACE(name);
    std::uint16_t h = 0;
    EXPECT_EQ(dos.open(name, OpenMode::read, h), 2);
    EXPECT_EQ(dos.open(name, OpenMode::read_write, h), 2);
    EXPECT_EQ(dos.open(name, OpenMode::write, h), 2);
    EXPECT_EQ(dos.create(name, h), 5);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(tmp.file("drive/pipe")));
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.file("drive/zero")));
}

TEST_F(Dos, ReadOnlyFilesAndDirectoriesAreRefused) {
  ::chmod(tmp.file("drive/Readme.TXT").c_str(), 0444);
  std::uint16_t h = 0;
  EXPECT_EQ(dos.create("README.TXT", h), 5);
  EXPECT_EQ(dos.open("README.TXT", OpenMode::write, h), 5);
  EXPECT_EQ(read_file("README.TXT"), "readme") << "reading is still allowed";
  EXPECT_EQ(dos.create("DOCS", h), 5);
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\n");
  ::chmod(tmp.file("drive/Readme.TXT").c_str(), 0200);
  EXPECT_EQ(dos.open("README.TXT", OpenMode::read, h), 5);
  EXPECT_EQ(dos.open("README.TXT", OpenMode::read_write, h), 5);
  EXPECT_EQ(dos.open("README.TXT", OpenMode::write, h), 0);
  EXPECT_EQ(dos.close(h), 0);
  EXPECT_EQ(dos.create("README.TXT", h), 5) << "a file that could not be read is not wiped";
  ::chmod(tmp.file("drive/Readme.TXT").c_str(), 0600);
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "readme");
}

// Runs body in a child process and returns its exit status (or -1 when it died). As root the
// child first becomes an ordinary user owning the temporary tree, so that permissions count.
template <typename Body>
int in_child_as_user(const std::string& tree, Body body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ::_exit(92);
      if (::chown(tree.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0)
        ::_exit(93);
    }
    try {
      ::_exit(body());
    } catch (...) {
      ::_exit(91);
    }
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The copy of the old bytes goes to a fallback folder while the file is rewritten, and is
// gone afterwards; without any folder for the copy the save is refused and nothing changes.
TEST_F(Dos, FileInADirectoryWithoutWritePermissionIsWrittenInPlace) {
  int status = in_child_as_user(tmp.path(), [&] {
    ::chmod(tmp.file("drive/Docs").c_str(), 0555);
    if (::access(tmp.file("drive/Docs").c_str(), W_OK) == 0) return 99;  // still privileged
    int result = 0;
    if (save("DOCS\\NOTE.TXT", "refused") == 5) result |= 1;  // no place for the copy
    dos.set_fallback_folders({tmp.path()});
    if (save("DOCS\\NOTE.TXT", "in place") == 0) result |= 2;
    if (save("DOCS\\NEW.TXT", "x") == 5) result |= 4;  // no new file can be made there
    return result;
  });
  if (status == 99) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 7) << "bit 1: refused without a copy, 2: written in place, 4: new refused";
  EXPECT_EQ(tmp.read("drive/Docs/Note.txt"), "in place");
  EXPECT_EQ(listing("drive/Docs"), "Note.txt\nOld\n");
  EXPECT_EQ(listing(""), "drive\nsecret\n") << "no copy left over";
}

TEST_F(Dos, HandlesAndModes) {
  std::uint16_t h = 0, n = 0;
  std::uint8_t buf[16];
  EXPECT_EQ(dos.open("README.TXT", static_cast<OpenMode>(3), h), 12);
  ASSERT_EQ(dos.open("README.TXT", OpenMode::read, h), 0);
  EXPECT_EQ(dos.write(h, buf, 1, n), 5);
  EXPECT_EQ(dos.read(h, buf, sizeof buf, n), 0);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dos.read(h, buf, sizeof buf, n), 0);
  EXPECT_EQ(n, 0) << "end of file";
  EXPECT_EQ(dos.close(h), 0);
  EXPECT_EQ(dos.read(h, buf, 1, n), 6);
  EXPECT_EQ(dos.write(3, buf, 1, n), 6);
  EXPECT_EQ(dos.close(99), 6);

  ASSERT_EQ(dos.open("README.TXT", OpenMode::read_write, h), 0);
  EXPECT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("RE"), 2, n), 0);
  EXPECT_EQ(dos.write(h, buf, 0, n), 0) << "a write of nothing ends the file here";
  EXPECT_EQ(dos.close(h), 0);
  EXPECT_EQ(tmp.read("drive/Readme.TXT"), "RE");

  std::vector<std::uint16_t> open;
  while (dos.open("README.TXT", OpenMode::read, h) == 0) open.push_back(h);
  EXPECT_EQ(open.size(), 15u);
  EXPECT_EQ(dos.open("README.TXT", OpenMode::read, h), 4);
  EXPECT_EQ(dos.create("NEW.TXT", h), 4);
  for (auto each : open) EXPECT_EQ(dos.close(each), 0);
}

TEST_F(Dos, ConsoleHandlesAndServices) {
  std::uint16_t n = 0;
  EXPECT_EQ(dos.write(1, reinterpret_cast<const std::uint8_t*>("hi\r\n"), 4, n), 0);
  EXPECT_EQ(n, 4);
  dos.console_output('!');
  EXPECT_EQ(m.rom().log(), "hi\r\n!");

  m.rom().clear_log();
  t.host.keys("abX\bc\r");
  std::uint8_t line[16];
  EXPECT_EQ(dos.read(0, line, sizeof line, n), 0);
  EXPECT_EQ(std::string(line, line + n), "abc\r\n");
  EXPECT_EQ(m.rom().log(), "abX\b \bc\r\n") << "echoed";
  t.host.keys("abcdef\r");
  EXPECT_EQ(dos.read(0, line, 5, n), 0);
  EXPECT_EQ(std::string(line, line + n), "abc\r\n") << "room is kept for the line end";
  EXPECT_EQ(t.host.bells, 3);

  t.host.keys("q");
  m.rom().clear_log();
  EXPECT_EQ(dos.console_input(), 'q');
  EXPECT_EQ(m.rom().log(), "") << "08h does not echo";

  auto a = dos.get_time(), b = dos.get_time();
  EXPECT_EQ((b.hundredths + 100 - a.hundredths) % 100, 1);
  dos.set_break_state(1);
  EXPECT_EQ(dos.get_break_state(), 1);
  int context = 0;
  auto handler = [](void*) {};
  dos.set_vector(0x23, {handler, &context});
  EXPECT_EQ(dos.get_vector(0x23), (platform::InterruptHandler{handler, &context}));
  EXPECT_EQ(dos.get_vector(0x24), platform::InterruptHandler{});
  dos.set_command_tail(std::string(200, 'x'));
  EXPECT_EQ(dos.command_tail().size(), 127u);
  try {
    dos.terminate(7);
  } catch (const platform::ProcessExit& e) {
    EXPECT_EQ(e.code, 7);
  }
}

// A save under a real file size limit: the write stops short, then fails; close reports the
// fault; the old file is untouched and no temporary file is left.
TEST_F(Dos, SaveUnderAFileSizeLimitKeepsTheOldFile) {
  std::string old(3000, 'o');
  tmp.write("drive/big.txt", old);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::uint16_t h = 0;
      std::string chunk(1500, 'n');
      const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
      if (dos.create("BIG.TXT", h) != 0) ::_exit(90);
      std::uint16_t results[4] = {}, counts[4] = {};
      for (int i = 0; i < 4; ++i) results[i] = dos.write(h, data, 1500, counts[i]);
      // 1500, 1500, then 1096 with result 0 (short), then nothing: 29.
      if (results[0] == 0 && results[1] == 0 && counts[2] == 1096 && results[2] == 0) status |= 1;
      if (results[3] == 29 && counts[3] == 0) status |= 2;
      if (dos.close(h) == 29) status |= 4;
    } catch (...) {
      ::_exit(91);
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died, signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7) << "bit 1: short write, 2: write fault, 4: close fault";
  EXPECT_EQ(tmp.read("drive/big.txt"), old);
  EXPECT_EQ(listing(), "Docs\nReadme.TXT\nbig.txt\n");
}

// In place (a file with a second link) under a file size limit:
// - growing past the limit is refused when the space is reserved, before any old byte is
//   touched (29 at close);
// - a limit below the old size leaves no room for the copy of the old bytes, so the save does
//   not start (5);
// - a limit that comes after the copy was made stops the new bytes and then their restoring:
//   the copy is left and a notice names it.
// Otherwise the file is as it was and nothing is left over.
TEST_F(Dos, InPlaceSaveUnderAFileSizeLimitKeepsTheOldBytes) {
  struct Case {
    rlim_t limit;
    bool limit_after_create;
    std::size_t new_size;
    std::uint16_t result;  // of the create, else of the close
  };
  const Case cases[] = {{4096, false, 5000, 29}, {2048, false, 2500, 5}, {2048, true, 2500, 29}};
  const std::string old(3000, 'o');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit_after_create ? "limit after create" : std::to_string(c.limit));
    test::TempDir spare;
    tmp.write("drive/big.txt", old);
    ASSERT_EQ(::link(tmp.file("drive/big.txt").c_str(), tmp.file("other").c_str()), 0);
    dos.set_fallback_folders({spare.path()});
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (!c.limit_after_create) ::setrlimit(RLIMIT_FSIZE, &limit);
      try {
        std::uint16_t h = 0, n = 0;
        if (std::uint16_t e = dos.create("BIG.TXT", h)) ::_exit(e == c.result ? 0 : 1);
        if (c.limit_after_create) ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string text(c.new_size, 'n');
        dos.write(h, reinterpret_cast<const std::uint8_t*>(text.data()),
                  static_cast<std::uint16_t>(text.size()), n);
        if (dos.close(h) != c.result) ::_exit(2);
        const std::string copy = root + "/big.txt.old-edit";
        const bool named = dos.notices().size() == 1 &&
                           dos.notices()[0].find("; they are in " + copy) != std::string::npos;
        ::_exit(named == c.limit_after_create ? 0 : 3);
      } catch (...) {
        ::_exit(91);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1, 2: wrong result of create, close; 3: notice";
    if (c.limit_after_create) {
      EXPECT_EQ(tmp.read("drive/big.txt.old-edit"), old);
      std::filesystem::remove(tmp.file("drive/big.txt.old-edit"));
    } else {
      EXPECT_EQ(tmp.read("other"), old);
    }
    EXPECT_EQ(listing(), "Docs\nReadme.TXT\nbig.txt\n");
    EXPECT_EQ(spare.listing(), "");
    std::filesystem::remove(tmp.file("other"));
  }
}

}  // namespace
