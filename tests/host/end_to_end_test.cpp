// The built edit program, run headless from key scripts.
//
// Each directory tests/cases/host_<name>/ is one case:
//   keys     the key script
//   args     optional: the words after the options, one per line (the file to edit, --cd ...)
//   before/  optional: what drive C (the directory edit starts in) holds at the start
//   screen   the screen text expected at the end
//   after/   optional: exactly the files drive C must hold at the end, byte for byte
//   status   optional: the exit status expected (default 0)
// Names starting with '.' are ignored in before/ and after/ (an empty after/ holds a .keep).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "edit_binary.h"

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;
using test::write_file;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "edit-host-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using test::EditRun;
using test::run_edit;

// Every file under root (not starting with '.'), by relative path, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const fs::path relative = fs::relative(e.path(), root);
    if (relative.filename().string().starts_with(".") || !e.is_regular_file()) continue;
    files[relative.string()] = read_file(e.path());
  }
  return files;
}

void copy_visible(const fs::path& from, const fs::path& to) {
  for (const auto& [name, bytes] : files_under(from)) {
    fs::create_directories((to / name).parent_path());
    write_file(to / name, bytes);
  }
  // Directories without files are part of the set-up too.
  if (!fs::exists(from)) return;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(from))
    if (e.is_directory()) fs::create_directories(to / fs::relative(e.path(), from));
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(EDIT_TEST_CASES))
    if (e.is_directory() && e.path().filename().string().starts_with("host_"))
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostCase : public ::testing::TestWithParam<std::string> {};

TEST_P(HostCase, ScreenFilesAndStatusAreAsExpected) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const fs::path dir = fs::path(EDIT_TEST_CASES) / GetParam();
  TempDir drive, out;
  copy_visible(dir / "before", drive.path());
  const fs::path screen = out.path() / "screen";
  std::vector<std::string> words{"--keys", (dir / "keys").string(), "--screen", screen.string()};
  if (fs::exists(dir / "args"))
    for (const std::string& word : lines_of(dir / "args")) words.push_back(word);

  const EditRun run = run_edit(words, drive.path());

  const int want_status = fs::exists(dir / "status") ? std::stoi(read_file(dir / "status")) : 0;
  EXPECT_EQ(run.status, want_status) << run.err;
  const std::string got = read_file(screen);
  const std::string want = read_file(dir / "screen");
  EXPECT_EQ(got, want) << "screen got:\n" << got << "\nscreen wanted:\n" << want;
  if (fs::exists(dir / "after")) {
    EXPECT_EQ(files_under(drive.path()), files_under(dir / "after"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostCase, ::testing::ValuesIn(case_names()),
                         [](const auto& info) { return info.param; });

// --- the command line

// A fault in the command line or the key script: one line on standard error that names it,
// status 2, and nothing started (no screen written, no file touched).
TEST(EditCommandLine, FaultsStopEverythingWithOneLine) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  TempDir drive;
  write_file(drive.path() / "notes.txt", "text\r\n");
  write_file(drive.path() / "bad-name.keys", "ab<Nope>");
  write_file(drive.path() / "unclosed.keys", "ab\n<C-k");
  write_file(drive.path() / "good.keys", "<C-k>q");
  const std::string screen = (drive.path() / "screen").string();
  struct Row {
    std::vector<std::string> words;
    std::string names;  // part of the message
  };
  const std::string k = "--keys=good.keys";
  const Row rows[] = {
      {{k, "--frobnicate"}, "unknown option --frobnicate"},
      {{k, "--drive", "?=/tmp"}, "drive letter A to Z"},
      {{k, "--drive", "D=/no/such/directory"}, "/no/such/directory: no such directory"},
      {{k, "--cd", "E:\\"}, "drive E: is not mounted"},
      {{k, "--cd", "C:\\NOWHERE"}, "--cd C:\\NOWHERE: no such directory"},
      {{k, "--heap", "lots"}, "--heap wants a number of bytes"},
      {{"--keys", "missing.keys"}, "--keys missing.keys: No such file or directory"},
      {{"--keys", "bad-name.keys"}, "bad-name.keys:1:3: unknown key name <Nope>"},
      {{"--keys", "unclosed.keys"}, "unclosed.keys:2:1: unclosed '<'"},
      {{k, "--record", "/no/such/dir/rec"}, "--record /no/such/dir/rec"},
      {{k, "--png", "p.png", "--png", "q.png"}, "--png is given twice"},
      // Read no further than the most a script may hold; never an abort.
      {{"--keys", "/dev/zero"},
       "--keys /dev/zero: more than 16777216 bytes, the most a key script may hold"},
      {{}, "must be a terminal"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> words{"--screen", screen};
    words.insert(words.end(), row.words.begin(), row.words.end());
    words.push_back("notes.txt");
    const EditRun run = run_edit(words, drive.path());
    EXPECT_EQ(run.status, 2) << row.names;
    EXPECT_TRUE(run.err.starts_with("edit: ")) << run.err;
    EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(screen)) << row.names;
  }
  EXPECT_EQ(read_file(drive.path() / "notes.txt"), "text\r\n");
}

TEST(EditCommandLine, HelpVersionAndKeysFromStandardInput) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  TempDir drive;
  EXPECT_EQ(run_edit({"--help"}, drive.path()).status, 0);
  EXPECT_EQ(run_edit({"--version"}, drive.path()).status, 0);
  write_file(drive.path() / "keys", "<C-k>q");
  write_file(drive.path() / "notes.txt", "text\r\n");
  const EditRun run =
      run_edit({"--keys", "-", "notes.txt"}, drive.path(), (drive.path() / "keys").string());
  EXPECT_EQ(run.status, 0) << run.err;
}

// --record writes what the keys were; replayed with --keys it does the same again.
TEST(EditCommandLine, RecordedKeysReplay) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  TempDir drive;
  write_file(drive.path() / "notes.txt", "one\r\ntwo\r\n");
  write_file(drive.path() / "keys", "<Down><End> <lt>2>\n<C-k>x<CR>");
  const EditRun first = run_edit({"--keys", "keys", "--record", "rec", "notes.txt"}, drive.path());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(read_file(drive.path() / "notes.txt"), "one\r\ntwo <2>\r\n");
  EXPECT_EQ(read_file(drive.path() / "rec"), "<Down><End> <lt>2><C-k>x<CR>\n");
  write_file(drive.path() / "notes.txt", "one\r\ntwo\r\n");
  const EditRun again = run_edit({"--keys", "rec", "notes.txt"}, drive.path());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(drive.path() / "notes.txt"), "one\r\ntwo <2>\r\n");
}

// --- the picture

struct Picture {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

std::optional<Picture> read_png(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = image.width;
  p.height = image.height;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
  return p;
}

// After Ctrl-Break: the halt report's box is blue, the status line white on black; each scan
// line of the screen is two lines of the picture.
TEST(EditPicture, HaltBoxIsBlueAndLinesAreDoubled) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  TempDir drive;
  write_file(drive.path() / "notes.txt", "text\r\n");
  write_file(drive.path() / "keys", "<Break>");
  const EditRun run = run_edit({"--keys", "keys", "--png", "shot.png", "notes.txt"}, drive.path());
  EXPECT_EQ(run.status, 35) << run.err;
  const std::optional<Picture> p = read_png(drive.path() / "shot.png");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->width, 640u);
  ASSERT_EQ(p->height, 450u);
  const std::array<std::uint8_t, 3> black{0, 0, 0}, white{255, 255, 255}, blue{0, 0, 255};
  // The box (columns 10 to 70, rows 10 to 15): an empty cell inside it, row 13, column 40.
  EXPECT_EQ(p->at(39 * 8 + 4, (12 * 9 + 4) * 2), blue);
  // The status line: black around the glyphs, and white in its text.
  EXPECT_EQ(p->at(0, 0), black);
  int white_pixels = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 640; ++x) white_pixels += p->at(x, y) == white;
  EXPECT_GT(white_pixels, 100);
  for (int y = 0; y < 450; y += 2)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(p->at(x, y), p->at(x, y + 1)) << x << "," << y;
}

}  // namespace
