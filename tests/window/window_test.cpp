// The window front end in-process, over SDL's offscreen video driver: the key map against the
// terminal's, pasted and typed text, the frame against the picture --png draws, and the host's
// events, signals and drawing through a real renderer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/screen_picture.h"
#include "terminal/terminal_input.h"
#include "window/window_host.h"
#include "window/window_keys.h"
#include "window/window_screen.h"

namespace {

using platform::Key;

std::vector<Key> terminal_keys(std::string_view bytes) {
  terminal::TerminalInput input;
  std::vector<Key> keys;
  input.feed(bytes, keys);
  return keys;
}

// Each press gives the key the terminal gives for what a terminal sends for it.
TEST(WindowKeys, PressesGiveTheTerminalsCodes) {
  struct Row {
    SDL_Keycode key;
    Uint16 mod;
    const char* terminal;
  };
  const Row rows[] = {
      {SDLK_UP, 0, "\x1b[A"},
      {SDLK_DOWN, KMOD_LSHIFT, "\x1b[1;2B"},
      {SDLK_RIGHT, 0, "\x1b[C"},
      {SDLK_LEFT, KMOD_RSHIFT, "\x1b[1;2D"},
      {SDLK_HOME, KMOD_SHIFT, "\x1b[1;2H"},
      {SDLK_END, 0, "\x1b[F"},
      {SDLK_PAGEUP, 0, "\x1b[5~"},
      {SDLK_PAGEDOWN, KMOD_SHIFT, "\x1b[6;2~"},
      {SDLK_INSERT, 0, "\x1b[2~"},
      {SDLK_DELETE, 0, "\x1b[3~"},
      {SDLK_F1, 0, "\x1bOP"},
      {SDLK_F1, KMOD_SHIFT, "\x1b[1;2P"},
      {SDLK_F2, 0, "\x1bOQ"},
      {SDLK_F5, 0, "\x1b[15~"},
      {SDLK_F10, KMOD_SHIFT, "\x1b[21;2~"},
      {SDLK_F12, 0, "\x1b[24~"},
      {SDLK_UP, KMOD_CTRL, "\x1b[1;5A"},
      {SDLK_KP_ENTER, 0, "\x1bOM"},
      {SDLK_KP_7, 0, "\x1bOw"},
      {SDLK_KP_3, 0, "\x1bOs"},
      {SDLK_RETURN, 0, "\r"},
      {SDLK_TAB, 0, "\t"},
      {SDLK_BACKSPACE, 0, "\x7f"},
      {SDLK_a, KMOD_LCTRL, "\x01"},
      {SDLK_k, KMOD_CTRL, "\x0b"},
      {SDLK_z, KMOD_CTRL | KMOD_SHIFT, "\x1a"},
      {SDLK_RIGHTBRACKET, KMOD_CTRL, "\x1d"},
      {SDLK_BACKSLASH, KMOD_CTRL, "\x1c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(SDL_GetKeyName(r.key) + std::string(" mod ") + std::to_string(r.mod));
    const std::vector<Key> expected = terminal_keys(r.terminal);
    ASSERT_EQ(expected.size(), 1u);
    const std::optional<Key> got = window::key_for_press(r.key, r.mod);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected[0]);
  }
  EXPECT_EQ(window::key_for_press(SDLK_PAUSE, KMOD_CTRL), Key::ctrl_break());
  // Characters come as text, not as presses; the keypad's digits with Num Lock too.
  EXPECT_FALSE(window::key_for_press(SDLK_a, 0));
  EXPECT_FALSE(window::key_for_press(SDLK_KP_7, KMOD_NUM));
  EXPECT_FALSE(window::key_for_press(SDLK_LSHIFT, KMOD_SHIFT));
}

TEST(WindowKeys, TypedAndPastedText) {
  struct Row {
    const char* text;
    bool pasted;
    std::vector<std::uint8_t> codes;
    int refused;
  };
  const Row rows[] = {
      {"a Z~", false, {'a', ' ', 'Z', '~'}, 0},
      {"\xc3\xa9x", false, {'x'}, 1},  // é is no key of the machine
      {"one\r\ntwo\nthree\rfour",
       true,
       {'o', 'n', 'e', 13, 't', 'w', 'o', 13, 't', 'h', 'r', 'e', 'e', 13, 'f', 'o', 'u', 'r'},
       0},
      {"\r\n\r\n", true, {13, 13}, 0},
      {"\n\r", true, {13, 13}, 0},
      {"a\tb", true, {'a', 9, 'b'}, 0},
      {"\xe2\x82\xac\x01z\x7f", true, {'z'}, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<Key> keys;
    const int refused =
        r.pasted ? window::paste_keys(r.text, keys) : window::text_keys(r.text, keys);
    std::vector<std::uint8_t> codes;
    for (const Key& k : keys) codes.push_back(k.code);
    EXPECT_EQ(codes, r.codes);
    EXPECT_EQ(refused, r.refused);
  }
  EXPECT_TRUE(window::is_paste_press(SDLK_v, KMOD_CTRL | KMOD_SHIFT));
  EXPECT_TRUE(window::is_paste_press(SDLK_INSERT, KMOD_SHIFT));
  EXPECT_FALSE(window::is_paste_press(SDLK_v, KMOD_CTRL));  // ^V is an editor key
}

// The frame against the picture: equal outside the cursor's cell, inverted inside its rows.
void expect_frame_is_picture(const window::WindowScreen& screen, const platform::Machine& machine) {
  const std::vector<std::uint8_t> picture = platform::screen_pixels(machine.video());
  const platform::RomConsole& rom = machine.rom();
  const int cursor_row = rom.shown_row(), cursor_column = rom.shown_column();
  const int first_line = rom.cursor_shape() == platform::CursorShape::block ? 0 : 8;
  int wrong = 0;
  for (int y = 0; y < platform::kPictureLines && wrong < 5; ++y)
    for (int x = 0; x < platform::kPictureWidth && wrong < 5; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * platform::kPictureWidth + x);
      const bool in_cursor = y / 9 == cursor_row && x / 8 == cursor_column && y % 9 >= first_line;
      const std::uint32_t want = window::argb(in_cursor ? picture[i] ^ 7 : picture[i]);
      if (screen.frame()[i] != want) {
        ADD_FAILURE() << "pixel " << x << "," << y << " cursor " << cursor_column << ","
                      << cursor_row;
        ++wrong;
      }
    }
}

// Random ROM output (text, moves, colours, cursor shapes, clears) and glyph runs; after every
// burst the frame is the picture with the cursor over it, and only changed rows are read.
TEST(WindowScreen, FrameIsThePictureWithTheCursorAfterEveryBurst) {
  test::ConsoleStack stack;
  platform::Machine& machine = stack.machine;
  window::WindowScreen screen;
  std::mt19937 random(21);
  auto put = [&](std::string_view bytes) {
    for (char c : bytes) machine.rom().rom_put_char(static_cast<std::uint8_t>(c));
  };
  screen.update(machine.video(), machine.rom());
  EXPECT_EQ(screen.rows_read(), 25);
  for (int burst = 0; burst < 300; ++burst) {
    const int what = static_cast<int>(random() % 8);
    const char row = static_cast<char>(' ' + random() % 25),
               column = static_cast<char>(' ' + random() % 80);
    if (what == 0) put(std::string("\x1bY") + row + column);
    if (what == 1)
      put(std::string("\x1bm") + static_cast<char>('0' + random() % 8) +
          static_cast<char>('0' + random() % 8));
    if (what == 2) put(random() % 2 ? "\x1bx4" : "\x1by4");
    if (what == 3 && burst % 50 == 0)
      put("\x1b"
          "E");
    if (what >= 4) {
      std::string text;
      for (int n = static_cast<int>(random() % 30); n > 0; --n)
        text += static_cast<char>(32 + random() % 95);
      put(text);
    }
    if (what == 5) {
      const std::uint8_t codes[] = {'x', 0xDB, 0xB0, 'q'};
      stack.video().put_glyphs(codes, sizeof codes);
    }
    const int read_before = screen.rows_read();
    const std::uint32_t changed = screen.update(machine.video(), machine.rom());
    expect_frame_is_picture(screen, machine);
    if (HasFailure()) return;
    // Nothing happened since: nothing is read, nothing changes.
    EXPECT_EQ(screen.update(machine.video(), machine.rom()), 0u);
    EXPECT_LE(screen.rows_read() - read_before, std::popcount(changed));
  }
}

// A store the machine does not report is not seen until the frame is invalidated: the planes
// are read only where rows changed.
TEST(WindowScreen, ReadsOnlyTheRowsReportedChanged) {
  test::ConsoleStack stack;
  platform::Machine& machine = stack.machine;
  window::WindowScreen screen;
  screen.update(machine.video(), machine.rom());
  const platform::VideoMemory& video = machine.video();
  const_cast<platform::VideoMemory&>(video).plane(2)[5 * 2048] = 0xFF;  // row 5, unreported
  machine.video().store(0xC000, 7 * 2048 + 3, 0xF0);                    // row 7, reported
  EXPECT_EQ(screen.update(machine.video(), machine.rom()), 1u << 7);
  const std::uint32_t* frame = screen.frame();
  EXPECT_EQ(frame[7 * 9 * 640 + 24], window::argb(1));  // blue, from plane 0
  EXPECT_EQ(frame[5 * 9 * 640], window::argb(0));       // still the old black
  screen.invalidate();
  EXPECT_EQ(screen.update(machine.video(), machine.rom()), (1u << 25) - 1);
  EXPECT_EQ(screen.frame()[5 * 9 * 640], window::argb(4));  // green, from plane 2
}

TEST(WindowFit, WholeScaleCentred) {
  struct Row {
    int w, h;
    SDL_Rect want;
  };
  const Row rows[] = {
      {640, 450, {0, 0, 640, 450}},       {1280, 900, {0, 0, 1280, 900}},
      {1400, 900, {60, 0, 1280, 900}},    {1279, 2000, {319, 775, 640, 450}},
      {2000, 1400, {40, 25, 1920, 1350}},
  };
  for (const Row& r : rows) {
    const SDL_Rect got = window::fitted_picture(r.w, r.h);
    EXPECT_EQ(got.x, r.want.x) << r.w << "x" << r.h;
    EXPECT_EQ(got.y, r.want.y) << r.w << "x" << r.h;
    EXPECT_EQ(got.w, r.want.w) << r.w << "x" << r.h;
    EXPECT_EQ(got.h, r.want.h) << r.w << "x" << r.h;
  }
}

// --- the host over the offscreen driver

class OffscreenHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string error = host.open("test - edit", 2);
    if (!error.empty()) GTEST_SKIP() << error;
  }
  void push_press(SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  std::vector<std::uint8_t> queued() {
    std::vector<std::uint8_t> codes;
    while (stack.machine.keyboard().queued() > 0)
      codes.push_back(stack.machine.keyboard().take_waiting());
    return codes;
  }

  window::WindowHost host{nullptr};
  test::ConsoleStack stack;
};

TEST_F(OffscreenHost, EventsReachTheMachineAsItsKeys) {
  push_press(SDLK_F1);
  push_text("hi");
  push_press(SDLK_UP, KMOD_SHIFT);
  push_press(SDLK_k, KMOD_CTRL);
  ASSERT_TRUE(host.wait_for_input(stack.machine));
  EXPECT_EQ(queued(), (std::vector<std::uint8_t>{0x95, 'h', 'i', 0xE5, 11}));
  push_press(SDLK_BACKSLASH, KMOD_CTRL);
  ASSERT_TRUE(host.wait_for_input(stack.machine));
  EXPECT_TRUE(stack.machine.break_raised());
}

TEST_F(OffscreenHost, PasteTypesTheClipboard) {
  if (SDL_SetClipboardText("a\r\nb\xc3\xa9") != 0) GTEST_SKIP() << "no clipboard";
  push_press(SDLK_v, KMOD_CTRL | KMOD_SHIFT);
  ASSERT_TRUE(host.wait_for_input(stack.machine));
  EXPECT_EQ(queued(), (std::vector<std::uint8_t>{'a', 13, 'b'}));
}

TEST_F(OffscreenHost, ClosingTheWindowEndsTheRunAsAHangUp) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(host.sdl_window());
  SDL_PushEvent(&e);
  EXPECT_FALSE(host.wait_for_input(stack.machine));
  EXPECT_EQ(host.stop_signal(), SIGHUP);
}

TEST_F(OffscreenHost, SigintComesThroughTheWatcherAsCtrlBreak) {
  ::kill(::getpid(), SIGINT);  // blocked: the watcher reads it
  ASSERT_TRUE(host.wait_for_input(stack.machine));
  EXPECT_TRUE(stack.machine.break_raised());
}

TEST_F(OffscreenHost, SigtermEndsTheRun) {
  ::kill(::getpid(), SIGTERM);
  EXPECT_FALSE(host.wait_for_input(stack.machine));
  EXPECT_EQ(host.stop_signal(), SIGTERM);
  EXPECT_THROW(host.poll_input(stack.machine), platform::InputExhausted);
}

// What the window's surface shows is the frame at the window's scale, every pixel a 2 by 4
// block (scan lines are doubled), after the machine drew.
TEST_F(OffscreenHost, TheWindowShowsTheFrameScaled) {
  for (char c : std::string("\x1bY\"%Hello\x1bm25 there\x1bY*\x20"))
    stack.machine.rom().rom_put_char(static_cast<std::uint8_t>(c));
  push_text("x");
  ASSERT_TRUE(host.wait_for_input(stack.machine));  // painted before the wait
  SDL_Surface* surface = SDL_GetWindowSurface(host.sdl_window());
  ASSERT_NE(surface, nullptr);
  const int w = surface->w, h = surface->h;
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 900);
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(w * h));
  ASSERT_EQ(SDL_ConvertPixels(w, h, surface->format->format, surface->pixels, surface->pitch,
                              SDL_PIXELFORMAT_ARGB8888, shown.data(), w * 4),
            0);
  const std::uint32_t* frame = host.screen().frame();
  int wrong = 0;
  for (int y = 0; y < h && wrong < 5; ++y)
    for (int x = 0; x < w && wrong < 5; ++x)
      if (shown[static_cast<std::size_t>(y * w + x)] != frame[(y / 4) * 640 + x / 2]) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        ++wrong;
      }
  // The text is there at all: some pixel of row 2 is lit.
  bool lit = false;
  for (int i = 2 * 9 * 640; i < 3 * 9 * 640; ++i) lit = lit || frame[i] != window::argb(0);
  EXPECT_TRUE(lit);
}

// A paint draws only the rows that changed: what the surface holds elsewhere is left as it was
// (here a colour the frame never has), and the changed rows show the frame: the row written
// and the row the cursor left.
TEST_F(OffscreenHost, APaintDrawsOnlyTheRowsThatChanged) {
  push_text("x");
  ASSERT_TRUE(host.wait_for_input(stack.machine));  // the first frame, every row
  queued();
  SDL_Surface* surface = SDL_GetWindowSurface(host.sdl_window());
  ASSERT_NE(surface, nullptr);
  const Uint32 mark = SDL_MapRGB(surface->format, 0x12, 0x34, 0x56);
  SDL_FillRect(surface, nullptr, mark);
  for (char c : std::string("\x1bY%(changed"))  // row 5, column 8
    stack.machine.rom().rom_put_char(static_cast<std::uint8_t>(c));
  ::kill(::getpid(), SIGINT);  // no key waits: painted, then woken
  ASSERT_TRUE(host.wait_for_input(stack.machine));
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(surface->w * surface->h));
  ASSERT_EQ(
      SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                        surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.data(), surface->w * 4),
      0);
  std::uint32_t mark_argb = 0;
  SDL_ConvertPixels(1, 1, surface->format->format, &mark, 4, SDL_PIXELFORMAT_ARGB8888, &mark_argb,
                    4);
  const std::uint32_t* frame = host.screen().frame();
  const int row_height = 9 * 4;  // scale 2, scan lines doubled
  auto row_is = [&](int row, bool drawn) {
    int wrong = 0;
    for (int y = row * row_height; y < (row + 1) * row_height; ++y)
      for (int x = 0; x < surface->w; ++x) {
        const std::uint32_t got = shown[static_cast<std::size_t>(y * surface->w + x)];
        wrong += drawn ? got != frame[(y / 4) * 640 + x / 2] : got != mark_argb;
      }
    return wrong;
  };
  EXPECT_EQ(row_is(5, true), 0);
  EXPECT_EQ(row_is(0, true), 0);  // the cursor left it
  for (int row : {1, 4, 6, 24}) EXPECT_EQ(row_is(row, false), 0) << "row " << row;
}

}  // namespace
