// The three bit planes of the screen and the video control port 0xD8.
//
// Plane 0 (segment 0xC000) holds bit 0 of each pixel's colour (blue), plane 1 (0xD000) bit 1
// (red), plane 2 (0xE000) bit 2 (green). A scan line is 128 bytes, bit 7 of a byte the
// leftmost pixel; character row r, pixel line k, column c is at r*2048 + k*128 + c.
//
// Port 0xD8: while its bit 4, 5 or 6 is clear, a store into video memory goes also into plane
// 0, 1 or 2 respectively (simultaneous write). With all three set a store reaches only the
// plane it addresses. The other bits are kept and read back and change nothing.
//
// Stores are on the path of every glyph drawn, so the segment test and the simultaneous-write
// rule are worked out cheaply here: the planes a store also reaches are derived once, when the
// port is written, not at every store.
//
// Cell forms: a glyph writer that leaves a cell of the 25 by 80 screen with each plane all 0,
// all 1, the glyph of a font or its inverse notes so in the cell's form, with the code byte of
// plane 2 below the cell. Every other store into the cell's pixel lines or code byte forgets
// the form, so a noted form always says what the cell's bytes are, and a front end can read a
// form instead of the cell's 28 bytes.
//
// Deferred glyphs: a glyph writer may leave the bytes of a cell with a form to be stored later
// (defer_glyphs). They are stored before anything reads or stores any byte of the cell's lines
// 0 to 10, or reads the planes, so that nobody can tell; only a front end that reads forms
// (planes_as_stored) sees the planes without them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

inline constexpr std::uint16_t kPlaneSegments[3] = {0xC000, 0xD000, 0xE000};
inline constexpr std::size_t kPlaneSize = 0x10000;

// What one plane of a cell holds, in a cell form.
enum PlaneFill : unsigned { kPlaneClear = 0, kPlaneSet = 1, kPlaneGlyph = 2, kPlaneInverse = 3 };

// A cell form: bits 0-7 the glyph's code, bits 8-13 the PlaneFill of planes 0, 1 and 2 (two
// bits each), bits 16-23 the code byte, bit 31 set. kNoForm: the bytes are not known this way.
using CellForm = std::uint32_t;
inline constexpr CellForm kNoForm = 0;
constexpr CellForm cell_form(std::uint8_t code, unsigned fills, std::uint8_t code_byte) {
  return 0x80000000u | code | (fills & 0x3Fu) << 8 | CellForm{code_byte} << 16;
}
constexpr std::uint8_t form_code(CellForm form) {
  return static_cast<std::uint8_t>(form);
}
constexpr PlaneFill form_fill(CellForm form, int plane) {
  return static_cast<PlaneFill>(form >> (8 + 2 * plane) & 3u);
}
constexpr std::uint8_t form_code_byte(CellForm form) {
  return static_cast<std::uint8_t>(form >> 16);
}

// What one pass of a glyph writer stores into each plane it reaches: the glyph's lines XOR
// even (lines 0, 2, 4, 6, 8) and odd (1, 3, 5, 7), or even and odd alone for a solid pass.
struct PlaneLines {
  bool glyph = false;
  std::uint8_t even = 0, odd = 0;
};

// What a glyph writer's passes leave in the three planes of a cell, added pass by pass: in
// each plane the last pass that reached it decides.
class CellPasses {
 public:
  // A pass whose stores reached the planes of reach (bit p for plane p) with lines.
  void add(unsigned reach, PlaneLines lines) {
    reached_ |= reach;
    for (int p = 0; p < 3; ++p)
      if (reach >> p & 1u) lines_[p] = lines;
  }
  unsigned reached() const { return reached_; }
  const PlaneLines& lines(int plane) const { return lines_[plane]; }
  // The fills of the planes (two bits a plane, as in a cell form), or -1 when a plane keeps
  // old pixels or holds anything else than the four fills.
  int fills() const {
    int fills = 0;
    for (int p = 0; p < 3; ++p) {
      if (!(reached_ >> p & 1u)) return -1;
      const PlaneLines& l = lines_[p];
      unsigned fill;
      if (l.even == 0x00 && l.odd == 0x00)
        fill = l.glyph ? kPlaneGlyph : kPlaneClear;
      else if (l.even == 0xFF && l.odd == 0xFF)
        fill = l.glyph ? kPlaneInverse : kPlaneSet;
      else
        return -1;
      fills |= static_cast<int>(fill << (2 * p));
    }
    return fills;
  }
  // The form of a cell so drawn with code over code_byte, or kNoForm.
  CellForm form(std::uint8_t code, std::uint8_t code_byte) const {
    const int f = fills();
    return f < 0 ? kNoForm : cell_form(code, static_cast<unsigned>(f), code_byte);
  }

 private:
  PlaneLines lines_[3] = {};
  unsigned reached_ = 0;
};

class VideoMemory {
 public:
  // Pixel lines of one character cell, and the distance between two of them.
  static constexpr int kCellLines = 9;
  static constexpr std::uint16_t kLineBytes = 128;
  // The cells that have forms: rows 0..24, columns 0..79, the form of row r, column c at
  // forms()[r * 80 + c]. The code byte is line 9 of plane 2.
  static constexpr int kFormRows = 25;
  static constexpr int kFormColumns = 80;
  static constexpr int kCodeLine = 9;

  VideoMemory();

  // Plane index 0..2 of a video segment, or -1 when the segment is not video memory.
  static constexpr int plane_of(std::uint16_t segment) {
    // 0xC000, 0xD000 and 0xE000 are the only segments whose low 12 bits are clear and whose
    // top nibble, less 0xC, is below 3.
    unsigned index = (segment >> 12) - 0xCu;
    return index < 3 && (segment & 0x0FFFu) == 0 ? static_cast<int>(index) : -1;
  }

  // A store through the bus: reaches the addressed plane and every plane whose enable bit in
  // port 0xD8 is clear. A segment that is not video memory stores nothing.
  void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    int p = plane_of(segment);
    if (p < 0) return;
    ++generation_;
    dirty_rows_ |= row_bit(offset);
    draw_deferred_at(offset);
    forget_form(offset);
    unsigned reach = also_mask_ | (1u << p);
    if (reach & 1u) planes_[0][offset] = value;
    if (reach & 2u) planes_[1][offset] = value;
    if (reach & 4u) planes_[2][offset] = value;
  }
  // The nine pixel lines of one character cell: values[k] stored at offset + k * 128 for k
  // 0..8, each store as store() makes it. Offsets wrap at 64 KiB.
  void store_cell_lines(std::uint16_t segment, std::uint16_t offset,
                        const std::uint8_t (&values)[kCellLines]) {
    int p = plane_of(segment);
    if (p < 0) return;
    if (offset > kPlaneSize - 1 - kLastLineOffset) {
      store_wrapping_cell_lines(p, offset, values);
      return;
    }
    ++generation_;
    dirty_rows_ |= row_bit(offset) | row_bit(static_cast<std::uint16_t>(offset + kLastLineOffset));
    if ((offset & 0x780u) == 0) {  // line 0: the nine lines are one cell's
      draw_deferred_at(offset);
      forget_form(offset);
    } else {
      forget_lines_of(offset);
    }
    unsigned reach = also_mask_ | (1u << p);
    constexpr auto lines = std::make_index_sequence<kCellLines>();
    if (reach & 1u) put_lines(planes_[0].data() + offset, values, lines);
    if (reach & 2u) put_lines(planes_[1].data() + offset, values, lines);
    if (reach & 4u) put_lines(planes_[2].data() + offset, values, lines);
  }
  std::uint8_t load(std::uint16_t segment, std::uint16_t offset) const {
    int p = plane_of(segment);
    if (p < 0) return 0;
    draw_deferred_at(offset);
    return planes_[p][offset];
  }
  // Block store of count bytes of value, and block move of count bytes within one segment
  // (overlap-safe), both obeying the simultaneous-write rule. Offsets wrap at 64 KiB.
  void fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count, std::uint8_t value);
  void move(std::uint16_t segment, std::uint16_t to, std::uint16_t from, std::uint16_t count);

  // The planes (bit p for plane p) that a store into segment reaches while port 0xD8 holds
  // control: none when segment is not video memory.
  static constexpr unsigned planes_reached(std::uint16_t segment, std::uint8_t control) {
    int p = plane_of(segment);
    return p < 0 ? 0u : ((~control >> 4) & 7u) | (1u << p);
  }
  // For a writer that stores straight into plane() after applying the port rule itself (the
  // glyph writer's runs): count stores reached the character rows in rows (bits as in
  // take_dirty_rows). Keeps generation() and take_dirty_rows() as those stores would have.
  void note_stores(std::uint32_t rows, std::uint64_t count) {
    generation_ += count;
    dirty_rows_ |= rows;
  }

  // Port 0xD8 as the CPU sees it.
  std::uint8_t control() const { return control_; }
  void set_control(std::uint8_t value) {
    control_ = value;
    also_mask_ = (~value >> 4) & 7u;  // bit p set when port bit 4+p is clear
  }

  // Direct access for screen read-back and tests (no port rule), deferred glyphs stored.
  // Writable access forgets every form: what is stored through it is not known.
  std::uint8_t* plane(int index) {
    forget_forms();
    return planes_[index].data();
  }
  const std::uint8_t* plane(int index) const {
    draw_all_deferred();
    return planes_[index].data();
  }
  std::array<const std::uint8_t*, 3> planes() const {
    draw_all_deferred();
    return planes_as_stored();
  }
  // The planes with the deferred glyphs not yet stored: right for every cell but those whose
  // drawing is deferred (form_deferred), for a front end that reads those by their forms.
  std::array<const std::uint8_t*, 3> planes_as_stored() const {
    return {planes_[0].data(), planes_[1].data(), planes_[2].data()};
  }
  // Writable access for a glyph writer that notes the form of every cell it stores into and
  // first has the deferred glyphs of those cells stored (draw_deferred).
  std::uint8_t* plane_keeping_forms(int index) { return planes_[index].data(); }

  // Leaves count cells side by side from offset (line 0 of a cell with a form; offset's column
  // plus count at most 80) to be stored later as a glyph writer would store them now: code
  // codes[i] (codes null: same) with the fills of a cell form, from font, in lines 0..8 of
  // each plane; the code and attribute bytes in lines 9 and 10 of every plane. Notes their
  // forms. generation() and the dirty rows are the writer's to keep (note_stores).
  void defer_glyphs(std::uint16_t offset, const std::uint8_t* codes, std::uint8_t same,
                    std::size_t count, unsigned fills, std::uint8_t attribute,
                    const std::uint8_t* font);
  // Stores the deferred glyphs of the cells whose lines 0 to 10 the count bytes from offset
  // reach (all of them when the bytes wrap round 64 KiB).
  void draw_deferred(std::uint16_t offset, std::uint16_t count) const;
  bool form_deferred(int index) const { return deferred_[static_cast<std::size_t>(index)].on; }

  // The forms of the screen's cells, noted with the font forms_font() (null: none noted).
  const CellForm* forms() const { return forms_.data(); }
  const std::uint8_t* forms_font() const { return forms_font_; }
  // The forms for a writer drawing with font to note: all forgotten first when they were noted
  // with another font.
  CellForm* forms_for(const std::uint8_t* font) {
    if (font != forms_font_) {
      forget_forms();
      forms_font_ = font;
    }
    return forms_.data();
  }
  void forget_forms() {
    draw_all_deferred();
    forms_.fill(kNoForm);
  }
  // The form of the cell whose line 0 is at offset, noted with font, unless offset is not the
  // top left of a cell that has a form.
  void note_form(std::uint16_t offset, CellForm form, const std::uint8_t* font) {
    if (const int cell = form_cell(offset, 0); cell >= 0)
      forms_for(font)[static_cast<std::size_t>(cell)] = form;
  }
  // The same for count cells side by side from offset whose planes are solid, as fills says:
  // the form of code 0.
  void note_solid_forms(std::uint16_t offset, std::uint16_t count, unsigned fills,
                        const std::uint8_t* font) {
    for (std::uint16_t i = 0; i < count; ++i) {
      const auto o = static_cast<std::uint16_t>(offset + i);
      note_form(o, cell_form(0, fills, code_byte(o)), font);
    }
  }
  // The code byte of the cell whose line 0 is at offset (as it is once stored).
  std::uint8_t code_byte(std::uint16_t offset) const {
    const int cell = form_cell(offset, 0);
    if (cell >= 0 && form_deferred(cell))
      return form_code_byte(forms_[static_cast<std::size_t>(cell)]);
    return planes_[2][static_cast<std::uint16_t>(offset + kCodeLine * kLineBytes)];
  }

  // Bumped by every store, fill and move, so a front end can tell the screen changed.
  std::uint64_t generation() const { return generation_; }
  // The character rows (2048-byte blocks, bit n for offsets n*2048 .. n*2048+2047) that any
  // store, fill or move reached since the last call; the call clears them. For the one front
  // end that keeps the terminal up to date, so it looks only at rows that may have changed.
  std::uint32_t take_dirty_rows() {
    std::uint32_t rows = dirty_rows_;
    dirty_rows_ = 0;
    return rows;
  }

 private:
  static constexpr std::size_t kLastLineOffset = (kCellLines - 1) * kLineBytes;
  static constexpr std::uint32_t row_bit(std::uint16_t offset) { return 1u << (offset >> 11); }
  static constexpr unsigned kAttributeLine = 10;
  // A cell with a form whose drawing is deferred (on), and the attribute byte it gets.
  struct Deferred {
    std::uint8_t attribute = 0;
    bool on = false;
  };
  // The index of the cell with a form whose line at most last_line holds offset, else -1.
  static int form_cell(std::uint16_t offset, unsigned last_line) {
    const unsigned row = offset >> 11, line = offset >> 7 & 15u, column = offset & 127u;
    if (row >= kFormRows || line > last_line || column >= kFormColumns) return -1;
    return static_cast<int>(row * kFormColumns + column);
  }
  // Stores the deferred glyph of a cell.
  void draw_cell(int index) const;
  // Before offset is read or stored: the deferred glyph of its cell (lines 0..10). The test
  // alone is inline: it is on the path of every load and store.
  void draw_deferred_at(std::uint16_t offset) const {
    if (deferred_count_ != 0) draw_deferred_cell_at(offset);
  }
  void draw_deferred_cell_at(std::uint16_t offset) const;
  template <class Each>
  static bool each_form_cell(std::uint16_t offset, std::uint16_t count, unsigned last_line,
                             Each each);
  void draw_all_deferred() const;
  // The form of the cell whose pixel line or code byte is at offset, forgotten.
  void forget_form(std::uint16_t offset) {
    if (const int cell = form_cell(offset, kCodeLine); cell >= 0)
      forms_[static_cast<std::size_t>(cell)] = kNoForm;
  }
  // The same for the count bytes from offset (every form when they wrap round 64 KiB).
  void forget_forms(std::uint16_t offset, std::uint16_t count);
  // Before nine lines from offset (not line 0 of a cell) are stored: the deferred glyphs of
  // the cells they reach, drawn, and their forms forgotten.
  void forget_lines_of(std::uint16_t offset);
  // The rows of count bytes from offset (all of them when the range wraps round 64 KiB).
  static std::uint32_t row_bits(std::uint16_t offset, std::uint16_t count) {
    std::size_t last = std::size_t{offset} + count - 1;
    if (last >= kPlaneSize) return ~0u;
    std::uint32_t upto = (last >> 11) == 31 ? ~0u : (2u << (last >> 11)) - 1;
    return upto & ~((1u << (offset >> 11)) - 1);
  }

  // The nine stores of one plane, written out: line k at at[k * 128].
  template <std::size_t... K>
  static void put_lines(std::uint8_t* at, const std::uint8_t (&values)[kCellLines],
                        std::index_sequence<K...>) {
    ((at[K * kLineBytes] = values[K]), ...);
  }
  // store_cell_lines into plane p's segment where the lines wrap round its end.
  void store_wrapping_cell_lines(int p, std::uint16_t offset,
                                 const std::uint8_t (&values)[kCellLines]);

  // Mutable: deferred glyphs are stored when a reader looks, which changes nothing it sees.
  mutable std::array<std::array<std::uint8_t, kPlaneSize>, 3> planes_;
  std::uint8_t control_ = 0x70;  // power-on: each store reaches only its own plane
  unsigned also_mask_ = 0;       // planes that every store also reaches
  std::uint64_t generation_ = 0;
  std::uint32_t dirty_rows_ = ~0u;
  std::array<CellForm, kFormRows * kFormColumns> forms_{};
  const std::uint8_t* forms_font_ = nullptr;
  mutable std::array<Deferred, kFormRows * kFormColumns> deferred_{};
  mutable int deferred_count_ = 0;
};

}  // namespace platform
