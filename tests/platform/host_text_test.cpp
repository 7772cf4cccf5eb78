// Linux text files served as MS-DOS text (the host program's default): the form a file is read
// in, the translation both ways, and that every host file comes back byte for byte from an
// unchanged load and save; with --dos (translation off) files are served as they are.
#include "platform/host_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "test_host.h"

namespace {

using platform::OpenMode;
using platform::TextForm;

constexpr TextForm kLf{true, false}, kUtf8{false, true}, kBoth{true, true};

TEST(HostText, FormAndWhatTheProgramReads) {
  struct Row {
    std::string host;
    TextForm form;
    std::string program;
  };
  const Row rows[] = {
      {"one\ntwo\n", kBoth, "one\r\ntwo\r\n"},
      {"one\r\ntwo\r\n", kUtf8, "one\r\ntwo\r\n"},
      {"mixed\r\nends\n", kUtf8, "mixed\r\nends\n"},  // one CR LF: served unchanged
      // A CR anywhere: the program ends a line at it, so the line ends stay as they are.
      {"lone\rcr\n", kUtf8, "lone\rcr\n"},
      {"cr\ronly\r", kUtf8, "cr\ronly\r"},
      {"no end", kBoth, "no end"},
      {"", kBoth, ""},
      {"caf\xC3\xA9\n", kBoth, "caf\x82\r\n"},
      {"\xE2\x96\x91\xC2\xA0|\xCF\x80", kBoth, "\xB0\xFF|\xE3"},  // shade, no-break space, pi
      {"caf\xE9\n", kLf, "caf\xE9\r\n"},                          // Latin-1: not UTF-8
      {"euro \xE2\x82\xAC\n", kLf, "euro \xE2\x82\xAC\r\n"},      // no code page byte
      {"smile \xE2\x98\xBA\n", kLf, "smile \xE2\x98\xBA\r\n"},    // a pictograph of 1..31
      {"\xC3\xA9\r\n", kUtf8, "\x82\r\n"},
      {"over\xC0\xA9long", kLf, "over\xC0\xA9long"},
      {"cut \xC3", kLf, "cut \xC3"},
      {"surrogate \xED\xA0\x80", kLf, "surrogate \xED\xA0\x80"},
      {"ctrl-z\n\x1A\xC3\xA9\n", kBoth, "ctrl-z\r\n\x1A\x82\r\n"},
  };
  for (const Row& row : rows) {
    const TextForm form = platform::text_form_of(row.host);
    EXPECT_EQ(form, row.form) << row.host;
    EXPECT_EQ(platform::to_program_text(row.host, form), row.program) << row.host;
    EXPECT_EQ(platform::to_host_text(row.program, form), row.host) << row.host;
  }
  EXPECT_TRUE(platform::has_unix_line_ends("a\nb"));
  EXPECT_FALSE(platform::has_unix_line_ends("a\r\nb\n"));
  EXPECT_FALSE(platform::has_unix_line_ends("no line end"));
}

// The line ends of a file read a block at a time: a CR LF split between two blocks is one.
TEST(HostText, LineEndsAreWatchedAcrossBlocks) {
  struct Row {
    std::vector<std::string_view> blocks;
    bool unix_line_ends;
  };
  const Row rows[] = {
      {{"a\n", "b\n"}, true},   {{"a\r", "\nb\n"}, false}, {{"a\r", "", "\n"}, false},
      {{"a\n", "\r\n"}, false}, {{"\n", "x\r"}, true},     {{"a", "\r"}, false},
  };
  for (const Row& row : rows) {
    platform::LineEndWatch watch;
    std::string joined;
    for (std::string_view block : row.blocks) {
      watch.see(block);
      joined += block;
    }
    EXPECT_EQ(watch.unix_line_ends(), row.unix_line_ends) << joined;
    EXPECT_EQ(platform::has_unix_line_ends(joined), row.unix_line_ends) << joined;
  }
}

// A file is streamed only when the program reads of it what the whole file would give, and
// an unchanged text of it writes that text back: then no copy of it is needed for the save.
// Seen in blocks: a CR LF split between two blocks is one.
TEST(HostText, FilesThatCanBeStreamed) {
  struct Row {
    std::vector<std::string_view> blocks;
    std::optional<TextForm> form;
  };
  const Row rows[] = {
      {{"one\r\ntwo\r\n"}, kUtf8},
      {{"one\r", "\ntwo\r", "\n"}, kUtf8},
      {{"one\ntwo\n"}, kBoth},
      {{"one\n", "", "two\n"}, kBoth},
      {{"k=1\r\nv=2\nw=3\r\n"}, kUtf8},  // a lone LF is part of a line
      {{"\r\n"}, kUtf8},
      {{"\n"}, kBoth},
      {{"no end"}, std::nullopt},
      {{"a\r\nb"}, std::nullopt},
      {{"a\r\nb\n"}, std::nullopt},  // the last line would get a CR LF
      {{"a\nb"}, std::nullopt},
      {{"a\r\nb\r"}, std::nullopt},
      {{"a\r", "b\r\n"}, std::nullopt},  // a lone CR at the end of a block
      {{"a\rb\r\n"}, std::nullopt},
      {{"a\r\n\x1A"}, std::nullopt},
      {{"a\n\x1A\n"}, std::nullopt},
      {{"caf\xC3\xA9\r\n"}, std::nullopt},  // decoded: taken whole
      {{"caf\x82\r\n"}, std::nullopt},
      {{""}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    platform::StreamScan scan;
    std::string joined;
    for (std::string_view block : row.blocks) {
      scan.see(block);
      joined += block;
    }
    EXPECT_EQ(scan.streamed_form(), row.form) << ::testing::PrintToString(joined);
  }
}

// On any bytes split anywhere, a streamed file is one whose form and text are those of the
// whole file, written back unchanged as it was read, with each LF given as CR LF when the
// form has LF line ends.
TEST(HostText, StreamingGivesWhatTheWholeFileGives) {
  std::mt19937 rng(2730);
  static const std::vector<std::string> pieces = {"a",  "line", " ",    "\n",
                                                  "\r", "\r\n", "\x1A", "\xC3\xA9"};
  int streamed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string host;
    const int length = static_cast<int>(rng() % 30);
    for (int k = 0; k < length; ++k) host += pieces[rng() % (i % 3 == 0 ? pieces.size() : 6)];
    const std::size_t cut = host.empty() ? 0 : rng() % (host.size() + 1);
    platform::StreamScan scan;
    scan.see(std::string_view(host).substr(0, cut));
    scan.see(std::string_view(host).substr(cut));
    const std::optional<TextForm> form = scan.streamed_form();
    if (!form) continue;
    ++streamed;
    const TextForm whole = platform::text_form_of(host);
    ASSERT_EQ(*form, whole) << ::testing::PrintToString(host);
    const std::string program = platform::to_program_text(host, whole);
    ASSERT_EQ(platform::as_lines_written(program), program) << ::testing::PrintToString(host);
    // Each part as the drive reads it: into the upper half of its block.
    std::string served;
    for (std::string_view part :
         {std::string_view(host).substr(0, cut), std::string_view(host).substr(cut)}) {
      std::vector<std::uint8_t> block(2 * part.size());
      std::copy(part.begin(), part.end(), block.begin() + static_cast<std::ptrdiff_t>(part.size()));
      const std::size_t size = form->lf_line_ends ? platform::add_carriage_returns(
                                                        block.data(), part.size(), part.size())
                                                  : part.size();
      const std::size_t at = form->lf_line_ends ? 0 : part.size();
      served.append(block.begin() + static_cast<std::ptrdiff_t>(at),
                    block.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    ASSERT_EQ(served, program) << ::testing::PrintToString(host);
  }
  EXPECT_GT(streamed, 500) << "the pieces make streamed files often";
}

// What the program writes back of a text it read unchanged: its lines as they read them.
TEST(HostText, LinesAsTheProgramWritesThemBack) {
  struct Row {
    std::string read, written;
  };
  const Row rows[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\nb\n", "a\nb\n\r\n"},
      {"a", "a\r\n"},
      {"", "\r\n"},
      {"\x1A", "\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"a\r\r\n", "a\r\n\r\n"},
      {"ab\x1A\r\ncd", "ab\r\n"},
      {"\r\n", "\r\n"},
      {"\n\r\n", "\n\r\n"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(platform::as_lines_written(row.read), row.written)
        << ::testing::PrintToString(row.read);
}

// Every byte of the upper half has one character, which leads back to it.
TEST(HostText, TheUpperHalfOfTheCodePageGoesBothWays) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string program(1, static_cast<char>(b));
    const std::string host = platform::to_host_text(program, kUtf8);
    ASSERT_GE(host.size(), 2u) << b;
    EXPECT_EQ(platform::text_form_of(host), kBoth) << b;
    EXPECT_EQ(platform::to_program_text(host, kUtf8), program) << b;
  }
  EXPECT_EQ(platform::code_page_byte(U'é'), 0x82);
  EXPECT_EQ(platform::code_page_byte(U'€'), std::nullopt);
  EXPECT_EQ(platform::code_page_byte(U'a'), std::nullopt) << "ASCII is no translation";
}

// Host files made of the pieces that matter: line ends of every kind, Ctrl-Z, UTF-8 with and
// without a code page byte, Latin-1, broken sequences and any byte at all.
std::string random_file(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a",
                                                  "line",
                                                  " ",
                                                  "\n",
                                                  "\r",
                                                  "\r\n",
                                                  "\x1A",
                                                  std::string(1, '\0'),
                                                  "\xC3\xA9",
                                                  "\xE2\x96\x88",
                                                  "\xE2\x82\xAC",
                                                  "\xE9",
                                                  "\xC3",
                                                  "\xF0\x9F\x98\x80"};
  std::string file;
  const int length = static_cast<int>(rng() % 40);
  for (int i = 0; i < length; ++i) {
    const unsigned pick = rng() % (pieces.size() + 2);
    file += pick < pieces.size() ? pieces[pick] : std::string(1, static_cast<char>(rng()));
  }
  return file;
}

TEST(HostText, TranslationIsExactForAnyBytes) {
  std::mt19937 rng(15);
  for (int i = 0; i < 20000; ++i) {
    const std::string host = random_file(rng);
    const TextForm form = platform::text_form_of(host);
    ASSERT_EQ(platform::to_host_text(platform::to_program_text(host, form), form), host)
        << ::testing::PrintToString(host);
  }
}

// Through the drive: what the program reads of a file, written back as it was read, in
// blocks of 512 as the text files write, gives the file's bytes.
struct UnixDrive : ::testing::Test {
  test::TempDir tmp;
  test::TestMachine t;
  platform::Dos& dos = t.machine.dos();

  UnixDrive() {
    EXPECT_TRUE(dos.mount('C', tmp.path()));
    dos.set_unix_text(true);
  }
  std::string load(std::string_view path) {
    std::uint16_t h = 0, n = 0;
    if (auto e = dos.open(path, OpenMode::read, h)) return "error " + std::to_string(e);
    std::string out;
    std::uint8_t buf[512];
    while (dos.read(h, buf, sizeof buf, n) == 0 && n > 0) out.append(buf, buf + n);
    EXPECT_EQ(dos.close(h), 0);
    return out;
  }
  void save(std::string_view path, std::string_view bytes) {
    std::uint16_t h = 0, n = 0;
    ASSERT_EQ(dos.create(path, h), 0);
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
      const std::size_t size = std::min<std::size_t>(512, bytes.size() - at);
      ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                          static_cast<std::uint16_t>(size), n),
                0);
      ASSERT_EQ(n, size);
    }
    ASSERT_EQ(dos.close(h), 0);
  }
};

TEST_F(UnixDrive, UnchangedLoadAndSaveGiveTheSameBytes) {
  std::mt19937 rng(437);
  std::vector<std::string> files = {"one\ntwo\n", "one\r\ntwo\r\n", "caf\xC3\xA9\n",
                                    "caf\xE9\n",  "no end",         "a\nb\n\x1A tail\n"};
  // Long enough that a CR LF falls across two of the program's 512-byte blocks.
  files.push_back(std::string(511, 'x') + "\n\xC3\xA9\n");
  for (int i = 0; i < 200; ++i) files.push_back(random_file(rng));
  files.insert(files.end(), {"line one\rline two\r", "a\rb\n", "key=1\r\nvalue=2\n", "x\t\r\r\n",
                             "", "\x1A", "ends\x1A"});
  for (const std::string& host : files) {
    // The bytes read, and the lines an unchanged text gives back (a CR alone ends a line,
    // the last line gets its line end): either way the file keeps its bytes.
    tmp.write("file.txt", host);
    const std::string program = load("C:\\FILE.TXT");
    save("C:\\FILE.TXT", program);
    ASSERT_EQ(tmp.read("file.txt"), host) << ::testing::PrintToString(host);
    save("C:\\FILE.TXT", platform::as_lines_written(program));
    ASSERT_EQ(tmp.read("file.txt"), host) << "as lines: " << ::testing::PrintToString(host);
  }
}

// A changed text is written in the form its file was read in, whatever the bytes it was read
// from; a file read in this run and written under another name is a new file there.
TEST_F(UnixDrive, ChangedTextsKeepTheFormOfTheirFile) {
  struct Row {
    std::string host, program, saved;
  };
  const Row rows[] = {
      {"one\ntwo", "one\r\ntwo!\r\n", "one\ntwo!\n"},        // the last line gets its LF
      {"one\rtwo\r", "one\r\ntwo!\r\n", "one\r\ntwo!\r\n"},  // a CR: as the program wrote it
      {"k=1\r\nv=2\n", "k=1\r\nv=2\n!\r\n", "k=1\r\nv=2\n!\r\n"},
      {"caf\xC3\xA9\r\n", "caf\x82!\r\n", "caf\xC3\xA9!\r\n"},
  };
  for (const Row& row : rows) {
    tmp.write("file.txt", row.host);
    load("FILE.TXT");
    save("FILE.TXT", row.program);
    EXPECT_EQ(tmp.read("file.txt"), row.saved) << ::testing::PrintToString(row.host);
  }
  tmp.write("file.txt", "one\rtwo\r");
  save("OTHER.TXT", platform::as_lines_written(load("FILE.TXT")));
  EXPECT_EQ(tmp.read("other.txt"), "one\ntwo\n");
}

TEST_F(UnixDrive, WritesFollowTheFormTheFileWasReadIn) {
  tmp.write("unix.txt", "caf\xC3\xA9\n");
  tmp.write("dos.txt", "caf\x82\r\n");
  EXPECT_EQ(load("UNIX.TXT"), "caf\x82\r\n");
  EXPECT_EQ(load("DOS.TXT"), "caf\x82\r\n") << "not UTF-8: byte for byte";
  save("UNIX.TXT", "na\xA8ve\r\nx\r\n");
  save("DOS.TXT", "na\xA8ve\r\nx\r\n");
  EXPECT_EQ(tmp.read("unix.txt"), "na\xC2\xBFve\nx\n");
  EXPECT_EQ(tmp.read("dos.txt"), "na\xA8ve\r\nx\r\n");
  save("NEW.TXT", "caf\x82\r\n");
  EXPECT_EQ(tmp.read("new.txt"), "caf\xC3\xA9\n") << "a new file is a Linux file";
  tmp.write("other.txt", "was\r\n");
  save("OTHER.TXT", "caf\x82\r\n");
  EXPECT_EQ(tmp.read("other.txt"), "caf\xC3\xA9\r\n") << "a file never read: its own form";
}

// Files larger than the drive's read-ahead block, streamed or not, read and save as the
// whole file gives them: line ends split between two blocks, a lone CR or a Ctrl-Z at a
// block's edge, a UTF-8 character far in; a changed text keeps the form of its file.
TEST_F(UnixDrive, LongFilesReadAndSaveAsTheirForm) {
  std::string lines;
  while (lines.size() < 70000) lines += "a line of text " + std::to_string(lines.size()) + "\n";
  auto with = [](std::string text, std::size_t at, std::string_view what) {
    return text.replace(at, what.size(), what);
  };
  std::string crlf;
  for (char c : lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::size_t block = 32 * 1024;
  const std::string files[] = {
      lines,
      crlf,
      with(lines, block - 1, "\n"),
      with(crlf, block - 1, "\r\n"),
      with(crlf, block - 1, "\rx"),
      with(lines, block - 1, "\r\n"),
      with(crlf, block, "\x1A"),
      with(lines, 2 * block + 7, "\xC3\xA9"),
      with(crlf, 2 * block + 7, "\xC3\xA9"),
      lines + "no end",
      crlf.substr(0, crlf.size() - 1),
  };
  for (const std::string& host : files) {
    tmp.write("long.txt", host);
    const TextForm form = platform::text_form_of(host);
    const std::string program = load("LONG.TXT");
    ASSERT_EQ(program, platform::to_program_text(host, form));
    save("LONG.TXT", platform::as_lines_written(program));
    ASSERT_EQ(tmp.read("long.txt"), host);
    load("LONG.TXT");
    const std::string changed = platform::as_lines_written(program) + "na\xA8ve\r\n";
    save("LONG.TXT", changed);
    EXPECT_EQ(tmp.read("long.txt"), platform::to_host_text(changed, form));
  }
}

TEST_F(UnixDrive, LargeFilesAreServedAsTheyAre) {
  std::string big(platform::kWholeFileLimit + 1, 'x');
  big[0] = '\n';
  tmp.write("big.txt", big);
  const std::string program = load("BIG.TXT");
  EXPECT_EQ(program.size(), big.size());
  EXPECT_EQ(program.substr(0, 2), "\nx");
}

TEST(HostTextWithDos, FilesAreServedAsTheyAreAndUnixLineEndsAreNoted) {
  test::TempDir tmp;
  test::TestMachine t;
  platform::Dos& dos = t.machine.dos();
  ASSERT_TRUE(dos.mount('C', tmp.path()));
  tmp.write("dos.txt", "a\r\nb\n");
  tmp.write("unix.txt", "caf\xC3\xA9\n");
  auto read = [&](std::string_view name) {
    std::uint16_t h = 0, n = 0;
    std::uint8_t buf[64];
    EXPECT_EQ(dos.open(name, OpenMode::read, h), 0);
    EXPECT_EQ(dos.read(h, buf, sizeof buf, n), 0);
    EXPECT_EQ(dos.close(h), 0);
    return std::string(buf, buf + n);
  };
  EXPECT_EQ(read("C:\\DOS.TXT"), "a\r\nb\n");
  EXPECT_EQ(dos.unix_file_read(), std::nullopt) << "a CR LF file is no Unix file";
  EXPECT_EQ(read("C:\\UNIX.TXT"), "caf\xC3\xA9\n");
  EXPECT_EQ(dos.unix_file_read(), tmp.path() + "/unix.txt");
  std::uint16_t h = 0, n = 0;
  ASSERT_EQ(dos.create("C:\\NEW.TXT", h), 0);
  ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("\x82\r\n"), 3, n), 0);
  ASSERT_EQ(dos.close(h), 0);
  EXPECT_EQ(tmp.read("new.txt"), "\x82\r\n");
  // An unchanged text is written as the program writes it, as MS-DOS would have it.
  tmp.write("cr.txt", "a\rb");
  EXPECT_EQ(read("C:\\CR.TXT"), "a\rb");
  ASSERT_EQ(dos.create("C:\\CR.TXT", h), 0);
  ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("a\r\nb\r\n"), 6, n), 0);
  ASSERT_EQ(dos.close(h), 0);
  EXPECT_EQ(tmp.read("cr.txt"), "a\r\nb\r\n");
}

}  // namespace
