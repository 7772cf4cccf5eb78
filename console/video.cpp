#include "console/video.h"

#include <algorithm>
#include <cstring>

#include "console/terminal.h"

namespace console {

namespace {

namespace md = platform::monitor;

static_assert(kGlyphLines == platform::VideoMemory::kCellLines);
static_assert(platform::VideoMemory::kLineBytes == 128);

constexpr std::uint16_t kRowBytes = 2048;  // one character row: 16 scan-line slots
constexpr std::uint16_t kLineBytes = 128;  // one scan line
constexpr std::uint16_t kCodeSlot = 9 * kLineBytes;
constexpr std::uint16_t kAttributeSlot = 10 * kLineBytes;
constexpr std::uint16_t kCodePlane = 0xE000;
// The code and attribute bytes are stored while port 0xD8 holds its low nibble alone: they
// reach every plane.
static_assert(platform::VideoMemory::planes_reached(kCodePlane, 0x0F) == 7);
constexpr std::uint8_t kPassSkipped = 0x70;
constexpr std::uint8_t kDisplayBit = 0x80;  // port 0xD8 bit 7, cleared while filling
constexpr std::uint8_t kReverseBit = 0x80;  // glyph_mask bit 15, carried into the attribute

constexpr std::uint16_t cell_offset(std::uint8_t row, std::uint8_t column) {
  return static_cast<std::uint16_t>(row * kRowBytes + column);
}

constexpr std::uint16_t line_offset(std::uint16_t cell, int line) {
  return static_cast<std::uint16_t>(cell + line * kLineBytes);
}

}  // namespace

// Forced inline: after its fourth call site the compiler would keep it out of line.
[[gnu::always_inline]] inline Video::Pass Video::begin_pass(std::uint16_t descriptor,
                                                            std::uint8_t low) {
  PlaneDescriptor d = view_.descriptor(descriptor);
  if (d.port_value == kPassSkipped) return {false, 0, 0};
  const auto port = static_cast<std::uint8_t>(d.port_value | low);
  view_.port_out(kVideoControlPort, port);
  return {true, d.segment, port};
}

inline void Video::store_solid(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t lines[kGlyphLines] = {value, value, value, value, value,
                                           value, value, value, value};
  view_.video_store_cell_lines(segment, offset, lines);
}

inline void Video::store_glyph(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* g,
                               std::uint8_t even, std::uint8_t odd) {
  auto x = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); };
  const std::uint8_t lines[kGlyphLines] = {x(g[0], even), x(g[1], odd),  x(g[2], even),
                                           x(g[3], odd),  x(g[4], even), x(g[5], odd),
                                           x(g[6], even), x(g[7], odd),  x(g[8], even)};
  view_.video_store_cell_lines(segment, offset, lines);
}

void Video::put_glyph(std::uint8_t code) {
  // 1-2. The cell at the cursor; the column moves on, unchecked.
  std::uint8_t column = view_.monitor_byte(md::kCursorColumn);
  std::uint8_t row = view_.monitor_byte(md::kCursorRow);
  view_.set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(column + 1));
  std::uint16_t o = cell_offset(row, column);
  // 3. The port, read once.
  std::uint8_t entry = view_.port_in(kVideoControlPort);
  std::uint8_t low = entry & 0x0F;
  // 4. The glyph; what each plane is left with, for the cell's form (see plan_passes).
  const std::uint8_t* g = font_.data() + code * kGlyphLines;
  Passes passes;
  auto left = [&](const Pass& p, platform::PlaneLines lines) {
    passes.planes.add(platform::VideoMemory::planes_reached(p.segment, p.port), lines);
  };
  // 5. Clear and set passes, unless skipped.
  if (view_.monitor_byte(md::kSkipFlag) == 0) {
    if (Pass p = begin_pass(md::kClearPass, low); p.runs) {
      store_solid(p.segment, o, 0x00);
      left(p, {false, 0x00, 0x00});
    }
    if (Pass p = begin_pass(md::kSetPass, low); p.runs) {
      store_solid(p.segment, o, 0xFF);
      left(p, {false, 0xFF, 0xFF});
    }
  }
  // 6. Attribute and mask.
  std::uint8_t attribute = view_.monitor_byte(md::kAttribute);
  std::uint16_t mask = view_.monitor_word(md::kGlyphMask);
  auto mask_low = static_cast<std::uint8_t>(mask);
  auto mask_high = static_cast<std::uint8_t>(mask >> 8);
  // 7. Inverse pass: the glyph's complement (under the mask).
  if (Pass p = begin_pass(md::kInversePass, low); p.runs) {
    const auto even = static_cast<std::uint8_t>(~mask_low),
               odd = static_cast<std::uint8_t>(~mask_high);
    store_glyph(p.segment, o, g, even, odd);
    left(p, {true, even, odd});
  }
  // 8. Glyph pass.
  if (Pass p = begin_pass(md::kGlyphPass, low); p.runs) {
    store_glyph(p.segment, o, g, mask_low, mask_high);
    left(p, {true, mask_low, mask_high});
  }
  // 9-10. Low nibble alone, then the code and attribute bytes of the cell.
  view_.port_out(kVideoControlPort, low);
  view_.video_store(kCodePlane, static_cast<std::uint16_t>(o + kCodeSlot), code);
  view_.video_store(kCodePlane, static_cast<std::uint16_t>(o + kAttributeSlot),
                    static_cast<std::uint8_t>(attribute | (mask_high & kReverseBit)));
  // 11. The port as it was.
  view_.port_out(kVideoControlPort, entry);
  // 12. The cell's form.
  note_forms(o, passes, nullptr, code, 1);
}

// Per plane, the last pass whose stores reach it decides its nine lines: clear 0, set 0xFF,
// inverse and glyph the glyph line XOR the mask or its complement. A plane that no pass
// reaches keeps its pixels.
Video::Passes Video::plan_passes(std::uint8_t low) {
  Passes passes;
  auto pass = [&](std::uint16_t descriptor, platform::PlaneLines l) {
    const PlaneDescriptor d = view_.descriptor(descriptor);
    if (d.port_value == kPassSkipped) return;
    const unsigned reach = platform::VideoMemory::planes_reached(
        d.segment, static_cast<std::uint8_t>(d.port_value | low));
    if (reach == 0) return;  // not video memory: put_glyph's stores go nowhere
    ++passes.stores_per_glyph;
    passes.planes.add(reach, l);
  };
  if (view_.monitor_byte(md::kSkipFlag) == 0) {
    pass(md::kClearPass, {false, 0x00, 0x00});
    pass(md::kSetPass, {false, 0xFF, 0xFF});
  }
  const std::uint16_t mask = view_.monitor_word(md::kGlyphMask);
  const auto mask_low = static_cast<std::uint8_t>(mask);
  const auto mask_high = static_cast<std::uint8_t>(mask >> 8);
  pass(md::kInversePass,
       {true, static_cast<std::uint8_t>(~mask_low), static_cast<std::uint8_t>(~mask_high)});
  pass(md::kGlyphPass, {true, mask_low, mask_high});
  return passes;
}

void Video::note_forms(std::uint16_t at, const Passes& passes, const std::uint8_t* codes,
                       std::uint8_t same, std::size_t count) {
  // Cells side by side on one scan line from at; only those of the screen have forms (an
  // offset past line 0 of a cell, as a column past 127 makes, has none).
  using platform::VideoMemory;
  const unsigned row = at >> 11, column = at & 0x7FFu;
  if (row >= VideoMemory::kFormRows || column >= VideoMemory::kFormColumns) return;
  platform::VideoMemory& video = view_.video();
  platform::CellForm* forms = video.forms_for(font_.data()) + row * VideoMemory::kFormColumns;
  // These cells were just stored, so their code bytes stand in the planes as stored.
  const std::uint8_t* code_bytes =
      video.planes_as_stored()[2] + at + VideoMemory::kCodeLine * VideoMemory::kLineBytes;
  const std::size_t end =
      std::min<std::size_t>(column + count, static_cast<std::size_t>(VideoMemory::kFormColumns));
  for (std::size_t c = column, i = 0; c < end; ++c, ++i)
    forms[c] = passes.planes.form(codes ? codes[i] : same, code_bytes[i]);
}

// 1. Drawn one by one where the port log would show the writes within the run, and where a
//    cell of the run reaches past column 127 into the bytes of the next scan line (the
//    column wraps at 256), so that the order of the stores matters; the editor never does.
// 2. The state every glyph of the run finds is the same but for the column: put_glyph stores
//    only into video memory and leaves port 0xD8 as it found it. So read it once, as
//    put_glyph would.
// 3. What each plane gets (plan_passes).
// 4. Each cell's bytes are its own, so the order of the stores changes nothing. The cells of
//    the screen that end in a form are left to video memory to store when something looks
//    (defer_glyphs); the others are stored now (store_run), after any glyph still deferred
//    there, and their forms noted.
void Video::put_glyph_run(const std::uint8_t* codes, std::uint8_t same, std::size_t count) {
  // 1.
  const std::uint8_t column = view_.monitor_byte(md::kCursorColumn);
  if (count == 0 || view_.port_log_on() || column + count > kLineBytes) {
    for (std::size_t i = 0; i < count; ++i) put_glyph(codes ? codes[i] : same);
    return;
  }
  // 2.
  const std::uint8_t row = view_.monitor_byte(md::kCursorRow);
  const std::uint8_t low = view_.port_in(kVideoControlPort) & 0x0F;
  // 3.
  const Passes passes = plan_passes(low);
  const std::uint8_t attribute = view_.monitor_byte(md::kAttribute);
  const auto mask_high = static_cast<std::uint8_t>(view_.monitor_word(md::kGlyphMask) >> 8);
  const auto attribute_byte = static_cast<std::uint8_t>(attribute | (mask_high & kReverseBit));
  // 4.
  platform::VideoMemory& video = view_.video();
  const std::uint16_t at = cell_offset(row, column);
  const int fills = passes.planes.fills();
  std::size_t deferred = 0;
  if (fills >= 0 && (at >> 11) < platform::VideoMemory::kFormRows &&
      column < platform::VideoMemory::kFormColumns)
    deferred = std::min<std::size_t>(count, platform::VideoMemory::kFormColumns - column);
  if (deferred > 0)
    video.defer_glyphs(at, codes, same, deferred, static_cast<unsigned>(fills), attribute_byte,
                       font_.data());
  if (deferred < count) {
    const auto rest = static_cast<std::uint16_t>(at + deferred);
    const std::uint8_t* rest_codes = codes ? codes + deferred : nullptr;
    video.draw_deferred(rest, static_cast<std::uint16_t>(count - deferred));
    store_run(rest, rest_codes, same, count - deferred, passes, attribute_byte);
    note_forms(rest, passes, rest_codes, same, count - deferred);
  }
  video.note_stores(1u << (cell_offset(row, 0) >> 11), count * passes.stores_per_glyph);
  view_.set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(column + count));
}

// Each scan line of a plane is one span of count bytes, written a line at a time from the
// font by line (a solid line, or a repeated code, as a fill); then the code and attribute
// bytes that put_glyph stores while the port holds the low nibble alone, which reaches every
// plane.
void Video::store_run(std::uint16_t at, const std::uint8_t* codes, std::uint8_t same,
                      std::size_t count, const Passes& passes, std::uint8_t attribute_byte) {
  const platform::CellPasses& lines = passes.planes;
  const unsigned stored = lines.reached();
  platform::VideoMemory& video = view_.video();
  std::uint8_t* const planes[3] = {video.plane_keeping_forms(0), video.plane_keeping_forms(1),
                                   video.plane_keeping_forms(2)};
  // The planes that show the glyph; the solid ones are filled line by line.
  int shown[3];
  int glyph_planes = 0;
  for (int p = 0; p < 3; ++p) {
    if (!(stored >> p & 1u)) continue;
    if (lines.lines(p).glyph) {
      shown[glyph_planes++] = p;
      continue;
    }
    for (int k = 0; k < kGlyphLines; ++k)
      std::memset(planes[p] + line_offset(at, k), k % 2 ? lines.lines(p).odd : lines.lines(p).even,
                  count);
  }
  // Eight cells at a time: their codes read once, each scan line of them gathered from the
  // font into one word and stored once per plane. Everything stays in registers.
  std::uint8_t* q[3] = {};
  std::uint64_t even[3] = {}, odd[3] = {};
  for (int j = 0; j < glyph_planes; ++j) {
    q[j] = planes[shown[j]] + at;
    even[j] = lines.lines(shown[j]).even * 0x0101010101010101ull;
    odd[j] = lines.lines(shown[j]).odd * 0x0101010101010101ull;
  }
  std::uint8_t* const q0 = q[0];
  std::uint8_t* const q1 = q[1];
  std::uint8_t* const q2 = q[2];
  const std::uint64_t e0 = even[0], e1 = even[1], e2 = even[2];
  const std::uint64_t o0 = odd[0], o1 = odd[1], o2 = odd[2];
  const auto store = [](std::uint8_t* to, std::uint64_t value) {
    std::memcpy(to, &value, sizeof value);
  };
  std::size_t i = 0;
  if (!codes) {  // one code: each scan line is a fill
    for (int k = 0; k < kGlyphLines; ++k)
      for (int j = 0; j < glyph_planes; ++j)
        std::memset(q[j] + static_cast<std::size_t>(k) * kLineBytes,
                    static_cast<std::uint8_t>(font_lines_[k][same] ^ (k % 2 ? odd[j] : even[j])),
                    count);
    i = count;
  } else if (glyph_planes > 0) {
    for (; i + 8 <= count; i += 8) {
      std::uint64_t c;
      std::memcpy(&c, codes + i, sizeof c);
      for (int k = 0; k < kGlyphLines; ++k) {
        const std::uint8_t* f = font_lines_[k];
        const std::uint64_t word =
            std::uint64_t{f[c & 0xFF]} | std::uint64_t{f[c >> 8 & 0xFF]} << 8 |
            std::uint64_t{f[c >> 16 & 0xFF]} << 16 | std::uint64_t{f[c >> 24 & 0xFF]} << 24 |
            std::uint64_t{f[c >> 32 & 0xFF]} << 32 | std::uint64_t{f[c >> 40 & 0xFF]} << 40 |
            std::uint64_t{f[c >> 48 & 0xFF]} << 48 | std::uint64_t{f[c >> 56]} << 56;
        const std::size_t o = static_cast<std::size_t>(k) * kLineBytes + i;
        store(q0 + o, word ^ (k % 2 ? o0 : e0));
        if (glyph_planes > 1) store(q1 + o, word ^ (k % 2 ? o1 : e1));
        if (glyph_planes > 2) store(q2 + o, word ^ (k % 2 ? o2 : e2));
      }
    }
  }
  for (; i < count; ++i) {
    const std::uint8_t c = codes ? codes[i] : same;
    for (int k = 0; k < kGlyphLines; ++k)
      for (int j = 0; j < glyph_planes; ++j)
        q[j][static_cast<std::size_t>(k) * kLineBytes + i] =
            static_cast<std::uint8_t>(font_lines_[k][c] ^ (k % 2 ? odd[j] : even[j]));
  }
  for (int p = 0; p < 3; ++p) {
    if (codes)
      std::memcpy(planes[p] + at + kCodeSlot, codes, count);
    else
      std::memset(planes[p] + at + kCodeSlot, same, count);
    std::memset(planes[p] + at + kAttributeSlot, attribute_byte, count);
  }
}

void Video::put_glyphs(const std::uint8_t* codes, std::size_t count) {
  put_glyph_run(codes, 0, count);
}

void Video::put_glyph_copies(std::uint8_t code, std::size_t count) {
  put_glyph_run(nullptr, code, count);
}

void Video::scroll_rows(std::int16_t first, std::int16_t last, std::int16_t direction) {
  // 1-3.
  if (first > last) return;
  int n = last - first + 1;
  std::uint16_t width = terminal_.window_width();
  std::uint8_t x = terminal_.window_min.column;
  int step = direction >= 0 ? kRowBytes : -kRowBytes;
  int row = direction >= 0 ? first : last;
  // 4. Row by row, line by line, plane by plane: one block move of the window's width each.
  for (; n > 0; --n, row += step / kRowBytes) {
    for (int k = 0; k < kGlyphLines; ++k) {
      auto from = static_cast<std::uint16_t>(row * kRowBytes + k * kLineBytes + x);
      auto to = static_cast<std::uint16_t>(from - step);
      for (std::uint16_t segment : platform::kPlaneSegments)
        view_.video_move(segment, to, from, width);
    }
  }
}

void Video::scroll_window_up() {
  if (terminal_.window_is_full) return;
  scroll_rows(static_cast<std::int16_t>(terminal_.window_min.row + 1),
              static_cast<std::int16_t>(terminal_.window_max.row), 1);
  // Blank the cursor's row through the terminal and put the cursor back in its column.
  std::uint8_t column = terminal_.cursor_x();
  terminal_.move_cursor(1, terminal_.cursor_y());
  terminal_.clear_to_eol();
  terminal_.move_cursor(column, terminal_.cursor_y());
}

void Video::fill_cells(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
                       std::uint16_t row2, std::uint8_t colour) {
  // 1.
  std::uint8_t entry = view_.port_in(kVideoControlPort);
  view_.port_out(kVideoControlPort, entry & static_cast<std::uint8_t>(~kDisplayBit));
  // 2.
  auto width = static_cast<std::uint8_t>(column2 - column1 + 1);
  int rows = row2 - row1 + 1;
  auto o = static_cast<std::uint16_t>((row1 - 1) * kRowBytes + column1 - 1);
  // 3. One block store per scan line and plane; colour bit p decides plane p. Each plane
  //    ends up with the value of the last fill that reached it, which the cells' forms say.
  platform::CellPasses fills_left;
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t value = (colour >> p) & 1 ? 0xFF : 0x00;
    fills_left.add(platform::VideoMemory::planes_reached(platform::kPlaneSegments[p],
                                                         view_.port_in(kVideoControlPort)),
                   {false, value, value});
  }
  const int fills = fills_left.fills();
  platform::VideoMemory& video = view_.video();
  for (; rows > 0; --rows, o = static_cast<std::uint16_t>(o + kRowBytes)) {
    for (int k = 0; k < kGlyphLines; ++k) {
      for (int p = 0; p < 3; ++p) {
        std::uint8_t value = (colour >> p) & 1 ? 0xFF : 0x00;
        view_.video_fill(platform::kPlaneSegments[p], line_offset(o, k), width, value);
      }
    }
    if (fills >= 0) video.note_solid_forms(o, width, static_cast<unsigned>(fills), font_.data());
  }
  // 4.
  view_.port_out(kVideoControlPort, entry);
}

}  // namespace console
