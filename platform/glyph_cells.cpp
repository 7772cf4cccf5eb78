#include "platform/glyph_cells.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EDIT_WIDE_FORMS 1
#endif

namespace platform {

namespace {

GlyphCells::Plan plan_of(const GlyphStyle& style) {
  using Plan = GlyphCells::Plan;
  Plan plan;
  int fill[3] = {-1, -1, -1};
  // The glyph pass stores the glyph XOR the mask, the inverse pass its complement.
  int glyph_fill = -1;
  if (style.mask == 0x0000) glyph_fill = kPlaneGlyph;
  if (style.mask == 0xFFFF) glyph_fill = kPlaneInverse;
  const int pass_fill[4] = {kPlaneClear, kPlaneSet, glyph_fill < 0 ? -1 : (glyph_fill ^ 1),
                            glyph_fill};
  for (int i = 0; i < 4; ++i) {
    const GlyphPass& pass = style.passes[i];
    if (!pass.runs) continue;
    const unsigned reach = planes_reached(pass.segment, pass.port);
    if (reach == 0) continue;
    ++plan.stores;
    for (int p = 0; p < 3; ++p)
      if (reach >> p & 1u) fill[p] = pass_fill[i];
  }
  if (fill[0] < 0 || fill[1] < 0 || fill[2] < 0) return plan;
  plan.fills = fill[0] | fill[1] << 2 | fill[2] << 4;
  return plan;
}

// Whether two styles have the same plan: the same passes and mask. The passes are compared
// as two words (they have no padding): bench/pty_instructions.py down 50 250: 63,577
// instructions a key field by field, 62,794 so.
bool same_plan(const GlyphStyle& a, const GlyphStyle& b) {
  static_assert(sizeof a.passes == 16 && sizeof(GlyphPass) == 4);
  std::uint64_t x[2], y[2];
  std::memcpy(x, a.passes, sizeof x);
  std::memcpy(y, b.passes, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | static_cast<std::uint64_t>(a.mask ^ b.mask)) == 0;
}

#if defined(EDIT_WIDE_FORMS)
bool wide_forms_supported() {
  return __builtin_cpu_supports("avx2");
}
#else
bool wide_forms_supported() {
  return false;
}
#endif

}  // namespace

GlyphCells::GlyphCells(PlaneBytes& planes) : planes_(planes), wide_(wide_forms_supported()) {}
GlyphCells::GlyphCells(PlaneBytes& planes, bool wide_stores)
    : planes_(planes), wide_(wide_stores && wide_forms_supported()) {}

template <class Each>
void GlyphCells::each_line(std::uint16_t offset, std::size_t count, Each each) {
  const std::size_t end = std::size_t{offset} + count;
  for (std::size_t at = offset; at < end;) {
    const std::size_t line_end = std::min(end, (at | (kLineBytes - 1)) + 1);
    const std::size_t row = at >> 11, slot = at >> 7 & 15u;
    const std::size_t first = at & (kLineBytes - 1);
    if (row < kScreenRows && slot <= kAttributeLine && first < kScreenColumns) {
      const std::size_t last =
          std::min<std::size_t>((line_end - 1) & (kLineBytes - 1), kScreenColumns - 1);
      each(static_cast<unsigned>(row), static_cast<unsigned>(slot), static_cast<unsigned>(first),
           static_cast<unsigned>(last - first + 1));
    }
    at = line_end;
  }
}

// 1. A style that leaves every plane of the cells in a fill, on screen cells side by side:
//    their forms are noted and their bytes stored when something reaches them.
// 2. Anything else: store by store, in order (cells past column 127 share bytes with the next
//    scan line's, so the order matters there).
GlyphCells::Drawn GlyphCells::draw_glyphs(std::uint8_t row, std::uint8_t column,
                                          const std::uint8_t* codes, std::size_t count,
                                          const GlyphStyle& style, const std::uint8_t* font) {
  if (count == 0) return {};
  // The plan of the style drawn last, kept: BM_CursorDownsWithScreen draw_glyphs 22.5M
  // instructions a plan each, 21.1M so. Every way on is a call this one ends with, so the path
  // of a deferred run saves no registers: bench/pty_instructions.py down 50 250: 60,963
  // instructions a key all in one function, 60,013 with a new plan, a new font and the stores in
  // calls of their own, 46,734 with the deferred run in one too, 46,566 so.
  if (!have_plan_ || !same_plan(style, planned_) || font != font_) [[unlikely]]
    return draw_in_new_plan(row, column, codes, count, style, font);
  if (plan_.fills >= 0 && row < kScreenRows && column + count <= std::size_t{kScreenColumns}) {
#if defined(EDIT_WIDE_FORMS)
    if (wide_) return defer_wide(row, column, codes, count, style.attribute);  // 1.
#endif
    return defer(row, column, codes, count, style.attribute);  // 1.
  }
  return store_glyphs(row, column, codes, count, style, font);  // 2.
}

GlyphCells::Drawn GlyphCells::draw_in_new_plan(std::uint8_t row, std::uint8_t column,
                                               const std::uint8_t* codes, std::size_t count,
                                               const GlyphStyle& style, const std::uint8_t* font) {
  if (!have_plan_ || !same_plan(style, planned_)) take_plan(style);
  if (font != font_) use_font(font);
  return draw_glyphs(row, column, codes, count, style, font);
}

void GlyphCells::take_plan(const GlyphStyle& style) {
  have_plan_ = true;
  planned_ = style;
  plan_ = plan_of(style);
}

GlyphCells::Drawn GlyphCells::store_glyphs(std::uint8_t row, std::uint8_t column,
                                           const std::uint8_t* codes, std::size_t count,
                                           const GlyphStyle& style, const std::uint8_t* font) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t at = cell_offset(row, static_cast<std::uint8_t>(column + i));
    store_glyph(at, font + codes[i] * kCellLines, codes[i], style);
  }
  return drawn(row, count);
}

// The loops over a run's last cells, under sixteen, are left as they are written: vectorised,
// their tests of overlap and count would cost a status field more than its cells, and the
// registers they keep would cost every row (bench/pty_instructions.py down 50 250: 46,566
// instructions a key vectorised, 46,130 so; typed key 11,573 to 11,488, cursor move 7,731 to
// 7,665).
#if defined(__GNUC__) && !defined(__clang__)
#define EDIT_CELL_BY_CELL [[gnu::optimize("no-tree-vectorize")]]
#else
#define EDIT_CELL_BY_CELL
#endif

// A deferred run: its forms sixteen cells a step, the rest (a status
// field) cell by cell.
EDIT_CELL_BY_CELL GlyphCells::Drawn GlyphCells::defer(std::uint8_t row, std::uint8_t column,
                                                      const std::uint8_t* codes, std::size_t count,
                                                      std::uint8_t attribute) {
  // A cell drawn again needs nothing of its earlier bytes: this glyph covers all of them.
  const auto [forms, base] = run_place(row, column);
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each code widened to 16 bits and paired with itself gives the code and the code byte of its
  // form. bench/pty_instructions.py down 50 250: 71,588 instructions a key through a copy the
  // compiler vectorised, 70,561 stored directly, 69,270 so.
  const __m128i zero = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi32(static_cast<int>(base));
  for (; i + 16 <= count; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
    const __m128i low_words = _mm_unpacklo_epi8(c, zero);
    const __m128i high_words = _mm_unpackhi_epi8(c, zero);
    auto* to = reinterpret_cast<__m128i*>(forms + i);
    _mm_storeu_si128(to, _mm_or_si128(_mm_unpacklo_epi16(low_words, low_words), high));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_unpackhi_epi16(low_words, low_words), high));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_unpacklo_epi16(high_words, high_words), high));
    _mm_storeu_si128(to + 3, _mm_or_si128(_mm_unpackhi_epi16(high_words, high_words), high));
  }
#else
  for (; i + 16 <= count; i += 16) {
    std::uint8_t c[16];  // a copy no store to forms can reach, so the loop is vectorised
    std::memcpy(c, codes + i, sizeof c);
    for (int k = 0; k < 16; ++k) forms[i + k] = base | c[k] | CellForm{c[k]} << 16;
  }
#endif
  for (; i < count; ++i) {
    forms[i] = base | codes[i] | CellForm{codes[i]} << 16;
  }
  return note_deferred(row, column, count, attribute);
}

#if defined(EDIT_WIDE_FORMS)
// defer with AVX2, where the processor has it: for each sixteen cells the codes loaded into both
// halves of a register and each form's bytes picked from them, eight forms a step (seven
// instructions for sixteen forms where SSE2 takes nineteen). bench/pty_instructions.py down 50
// 250: 48,075 instructions a key with SSE2, 47,236 so (typed key 11,662 to 11,629).
EDIT_CELL_BY_CELL [[gnu::target("avx2")]] GlyphCells::Drawn GlyphCells::defer_wide(
    std::uint8_t row, std::uint8_t column, const std::uint8_t* codes, std::size_t count,
    std::uint8_t attribute) {
  const auto [forms, base] = run_place(row, column);
  const __m256i high = _mm256_set1_epi32(static_cast<int>(base));
  // Byte k of a half is taken from byte k of the control (-1: zero); in each form the code
  // at bytes 0 and 2.
  constexpr char z = -1;
  const __m256i first_eight = _mm256_setr_epi8(0, z, 0, z, 1, z, 1, z, 2, z, 2, z, 3, z, 3, z,  //
                                               4, z, 4, z, 5, z, 5, z, 6, z, 6, z, 7, z, 7, z);
  const __m256i last_eight =
      _mm256_setr_epi8(8, z, 8, z, 9, z, 9, z, 10, z, 10, z, 11, z, 11, z,  //
                       12, z, 12, z, 13, z, 13, z, 14, z, 14, z, 15, z, 15, z);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // Both halves hold the sixteen codes; each form's code and code byte picked from them.
    const __m256i c =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i)));
    auto* to = reinterpret_cast<__m256i*>(forms + i);
    _mm256_storeu_si256(to, _mm256_or_si256(_mm256_shuffle_epi8(c, first_eight), high));
    _mm256_storeu_si256(to + 1, _mm256_or_si256(_mm256_shuffle_epi8(c, last_eight), high));
  }
  // The last cells, under sixteen, in a loop as written, not peeled into fifteen copies:
  // bench/pty_footprint.py down 40 30 35: 16 lines of code a key here peeled, 5 so.
#pragma GCC unroll 1
  for (; i < count; ++i) {
    forms[i] = base | codes[i] | CellForm{codes[i]} << 16;
  }
  return note_deferred(row, column, count, attribute);
}
#endif

void GlyphCells::store_glyph(std::uint16_t offset, const std::uint8_t* glyph, std::uint8_t code,
                             const GlyphStyle& style) {
  const auto even = static_cast<std::uint8_t>(style.mask);
  const auto odd = static_cast<std::uint8_t>(style.mask >> 8);
  for (int i = 0; i < 4; ++i) {
    const GlyphPass& pass = style.passes[i];
    if (!pass.runs) continue;
    const unsigned reach = planes_reached(pass.segment, pass.port);
    for (int k = 0; k < kCellLines; ++k) {
      const std::uint8_t m = k % 2 ? odd : even;
      std::uint8_t value = glyph[k] ^ m;  // glyph pass
      if (i == GlyphStyle::kClear) value = 0x00;
      if (i == GlyphStyle::kSet) value = 0xFF;
      if (i == GlyphStyle::kInverse) value = static_cast<std::uint8_t>(~value);
      store_byte(static_cast<std::uint16_t>(offset + k * kLineBytes), value, reach);
    }
  }
  // With the port at its low nibble alone, a store reaches every plane.
  static_assert(planes_reached(0xE000, 0x0F) == 7u);
  store_byte(static_cast<std::uint16_t>(offset + kCodeLine * kLineBytes), code, 7u);
  store_byte(static_cast<std::uint16_t>(offset + kAttributeLine * kLineBytes), style.attribute, 7u);
}

void GlyphCells::store_byte(std::uint16_t offset, std::uint8_t value, unsigned reach) {
  if (reach == 0) return;
  before_write(offset, 1);
  for (int p = 0; p < 3; ++p)
    if (reach >> p & 1u) planes_[static_cast<std::size_t>(p)][offset] = value;
}

// The forms of cells whose planes are all 0 or all 1 (the ROM's erase) say nothing of the font
// and are kept.
void GlyphCells::use_font(const std::uint8_t* font) {
  store_all();  // the deferred glyphs are stored with the font they were drawn with
  for (CellForm& form : forms_) {
    bool solid = true;
    for (int p = 0; p < 3; ++p) solid = solid && form_fill(form, p) <= kPlaneSet;
    if (!solid) form = kNoForm;
  }
  note_formless(formed_rows_);
  font_ = font;
}

// Each line is (glyph line AND keep) XOR flip: 0, 0xFF, the glyph or its inverse; then the
// code and attribute bytes, in every plane.
void GlyphCells::store_cell(unsigned row, int column, std::uint8_t attribute) const {
  const CellForm form = forms_[row * kScreenColumns + static_cast<unsigned>(column)];
  const std::uint8_t code = form_code(form);
  const std::uint8_t* glyph = font_ + code * kCellLines;
  const std::uint16_t at = cell_offset(static_cast<int>(row), column);
  for (int p = 0; p < 3; ++p) {
    std::uint8_t* to = planes_[static_cast<std::size_t>(p)].data() + at;
    const PlaneFill fill = form_fill(form, p);
    const std::uint8_t keep = fill == kPlaneGlyph || fill == kPlaneInverse ? 0xFF : 0x00;
    const std::uint8_t flip = fill == kPlaneSet || fill == kPlaneInverse ? 0xFF : 0x00;
    for (int k = 0; k < kCellLines; ++k)
      to[k * kLineBytes] = static_cast<std::uint8_t>((glyph[k] & keep) ^ flip);
    to[kCodeLine * kLineBytes] = code;
    to[kAttributeLine * kLineBytes] = attribute;
  }
}

// Calls each(column) for each column set in mask, lowest first.
template <class Each>
void GlyphCells::each_column(ColumnMask mask, Each each) {
  for (auto word = static_cast<std::uint64_t>(mask); word != 0; word &= word - 1)
    each(std::countr_zero(word));
  for (auto word = static_cast<std::uint64_t>(mask >> 64); word != 0; word &= word - 1)
    each(64 + std::countr_zero(word));
}

// With no deferred cells outside the run, the row takes the run's attribute; otherwise its cells
// take their own attributes (the row's, the first time), and the run's cells the run's.
void GlyphCells::note_attributes(std::uint8_t row, ColumnMask run, std::uint8_t attribute) {
  std::uint16_t& word = row_attributes_[row];
  if ((deferred_of(row) & ~run) == 0) {
    word = attribute;
    return;
  }
  std::uint8_t* attributes = attributes_.data() + row * kScreenColumns;
  if (!(word & kOwnAttributes))
    std::fill_n(attributes, kScreenColumns, static_cast<std::uint8_t>(word));
  word |= kOwnAttributes;
  each_column(run, [&](int column) { attributes[column] = attribute; });
}

// Calls store(column, attribute) for each deferred cell of row among columns, lowest first;
// those cells are then no longer deferred.
template <class Store>
void GlyphCells::take_deferred(unsigned row, ColumnMask columns, Store store) const {
  const ColumnMask deferred = deferred_of(row), stored = deferred & columns;
  if (stored == 0) return;
  const RowAttributes attributes = attributes_of(row);
  each_column(stored, [&](int column) { store(column, attributes.of(column)); });
  set_deferred(row, deferred & ~stored);
  if ((deferred & ~stored) == 0) deferred_rows_ &= ~(1u << row);
}

void GlyphCells::store_columns(unsigned row, ColumnMask columns) const {
  take_deferred(row, columns,
                [&](int column, std::uint8_t attribute) { store_cell(row, column, attribute); });
}

void GlyphCells::before_read(std::uint16_t offset, std::size_t count) const {
  if (deferred_rows_ == 0 || count == 0) return;
  if (std::size_t{offset} + count > kPlaneSize) {
    store_all();
    return;
  }
  if ((rows_reached(offset, count) & deferred_rows_) == 0) return;
  each_line(offset, count, [this](unsigned row, unsigned, unsigned first, unsigned n) {
    store_columns(row, columns(first, n));
  });
}

// Only rows that may have forms are looked at; a row whose forms are all gone then is noted so.
void GlyphCells::before_write(std::uint16_t offset, std::size_t count) {
  if (count == 0) return;
  if (std::size_t{offset} + count > kPlaneSize) {
    forget_all();
    return;
  }
  const std::uint32_t rows = rows_reached(offset, count) & formed_rows_;
  if (rows == 0) return;
  each_line(offset, count, [this](unsigned row, unsigned slot, unsigned first, unsigned n) {
    store_columns(row, columns(first, n));
    if (slot <= kCodeLine) std::fill_n(forms_.data() + row * kScreenColumns + first, n, kNoForm);
  });
  note_formless(rows);
}

// The rows among rows whose cells have no form left are noted so.
void GlyphCells::note_formless(std::uint32_t rows) {
  for (std::uint32_t left = rows; left != 0; left &= left - 1) {
    const int row = std::countr_zero(left);
    const CellForm* forms = forms_.data() + row * kScreenColumns;
    CellForm any = 0;
    for (int column = 0; column < kScreenColumns; ++column) any |= forms[column];
    if (any == kNoForm) formed_rows_ &= ~(1u << row);
  }
}

// A fill of 0 or 0xFF in each plane (the ROM's erase, in every colour) leaves cells that a form
// describes: the glyph lines solid, the code byte as it was. Noted, a front end reading forms
// never decodes them from their pixels (the bottom right cell, which the program never draws,
// at every scroll: bench/pty_footprint.py down 40 30 35).
void GlyphCells::before_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count,
                                    const std::uint8_t (&fill)[3]) {
  unsigned fills = 0;
  bool solid = row < kScreenRows && first + count <= kScreenColumns;
  for (int p = 0; p < 3; ++p) {
    solid = solid && (fill[p] == 0x00 || fill[p] == 0xFF);
    fills |= (fill[p] ? unsigned{kPlaneSet} : unsigned{kPlaneClear}) << (2 * p);
  }
  if (!solid) {
    forget_glyph_lines(row, first, count);
    return;
  }
  store_codes_and_attributes(row, columns(first, count));
  const std::uint8_t* code_bytes = planes_[2].data() + cell_offset(row, first, kCodeLine);
  CellForm* forms = forms_.data() + row * kScreenColumns + first;
  for (int i = 0; i < count; ++i) forms[i] = cell_form(0, fills, code_bytes[i]);
  formed_rows_ |= 1u << row;
}

void GlyphCells::forget_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count) {
  if (row >= 32 || !(formed_rows_ >> row & 1u)) return;
  store_codes_and_attributes(row, columns(first, count));
  std::fill_n(forms_.data() + row * kScreenColumns + first, count, kNoForm);
  note_formless(1u << row);
}

// What store_cell stores of the code and attribute lines, for the deferred cells of row among
// columns, which are then no longer deferred.
void GlyphCells::store_codes_and_attributes(unsigned row, ColumnMask columns) const {
  const CellForm* forms = forms_.data() + row * kScreenColumns;
  take_deferred(row, columns, [&](int column, std::uint8_t attribute) {
    const std::uint16_t at = cell_offset(static_cast<int>(row), column);
    for (int p = 0; p < 3; ++p) {
      std::uint8_t* to = planes_[static_cast<std::size_t>(p)].data() + at;
      to[kCodeLine * kLineBytes] = form_code(forms[column]);
      to[kAttributeLine * kLineBytes] = attribute;
    }
  });
}

void GlyphCells::store_all() const {
  for (std::uint32_t left = deferred_rows_; left != 0; left &= left - 1)
    store_columns(static_cast<unsigned>(std::countr_zero(left)), ~ColumnMask{0});
}

void GlyphCells::forget_all() {
  store_all();
  forms_.fill(kNoForm);
  formed_rows_ = 0;
}

}  // namespace platform
