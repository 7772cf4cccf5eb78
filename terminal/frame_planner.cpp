#include "terminal/frame_planner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/code_page.h"
#include "terminal/row_bytes.h"

namespace terminal {

namespace {

// Rows are told apart by a hash of their packed cells, four to a 64-bit word.
constexpr std::uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t hash_step(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

constexpr std::uint32_t kEveryRow = (1u << FramePlanner::kRows) - 1;

#if defined(__SSE2__)
// The cells found equal, from eight 16-bit lanes each holding minus its count of them.
inline int found_equal(__m128i same) {
  const __m128i pairs = _mm_madd_epi16(same, _mm_set1_epi16(1));
  const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
  const __m128i all = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, 0xB1));
  return -_mm_cvtsi128_si32(all);
}
#endif

}  // namespace

FramePlanner::FramePlanner(const TerminalStrings& strings) : t_(strings) {
  std::fill_n(want_, kCells, 0);
  std::fill_n(shown_, kCells, 0);
  build_styles();
}

// --- cells

// The style of each kind of cell, in the colours the terminal can show.
void FramePlanner::build_styles() {
  for (int blank = 0; blank < 2; ++blank)
    for (int fg = 0; fg < 8; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        int style = 0;
        switch (t_.colour) {
          case Colour::full:
            style = blank ? kBlank | bg << 3 : fg | bg << 3;
            break;
          case Colour::reverse:
            style = (blank ? kBlank : 0) | (bg != 0) << 3;
            break;
          case Colour::none:
            style = blank ? kBlank : 0;
            break;
        }
        styles_[static_cast<std::size_t>(blank * 64 + fg * 8 + bg)] =
            static_cast<std::uint16_t>(style << 8);
      }
  for (int code = 0; code < 256; ++code) {
    const bool blank = console::is_blank_code(static_cast<std::uint8_t>(code));
    codes_[static_cast<std::size_t>(code)] =
        static_cast<std::uint16_t>(blank ? 0x20 | 64 << 8 : code);
  }
  for (int fg = 0; fg < 8; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      for (int code = 0; code < 256; ++code) {
        const std::uint16_t kind = codes_[static_cast<std::size_t>(code)];
        packed_[static_cast<std::size_t>((fg * 8 + bg) * 256 + code)] = static_cast<std::uint16_t>(
            (kind & 0xFF) | styles_[static_cast<std::size_t>((kind >> 8) + fg * 8 + bg)]);
      }
}

// From the table of every cell: BM_TypingWithScreen pack_row 16.8M instructions from the style
// and code tables, 13.7M so.
std::uint16_t FramePlanner::pack(const console::Cell& cell) const {
  return packed_[static_cast<std::size_t>((cell.fg & 7) << 11 | (cell.bg & 7) << 8 | cell.code)];
}

// Erasing (a clear, a clear to the end of the row, lines deleted or inserted) leaves blanks in
// the background in force where the terminal does that, else in its own default colours, which
// are not known. Reverse video is switched off before erasing.
std::uint16_t FramePlanner::erased(int bg) const {
  int style = kBlank;
  if (t_.colour == Colour::full) style = t_.bce ? kBlank | bg << 3 : kUnknown;
  return static_cast<std::uint16_t>(0x20 | style << 8);
}

// Four cells at a time, as one word, the first or last that differs found from the bits that
// differ: BM_TypedCharacter 1.13 us a frame cell by cell, 0.98 us four at a time; a typed key at
// the pseudo-terminal (type 100 500) 9,306 instructions a key going cell by cell in the word
// that differs, 9,265 so. The shown cells are reached from the wanted ones by their distance in
// stores_, one pointer for both.
static_assert(std::endian::native == std::endian::little, "cell k of a word is bits 16k..16k+15");

std::uint64_t FramePlanner::differing_bits(const std::uint16_t* want, std::ptrdiff_t shown) {
  std::uint64_t a, b;
  std::memcpy(&a, want, sizeof a);
  std::memcpy(&b, want + shown, sizeof b);
  return a ^ b;
}

int FramePlanner::next_changed(int base, int from) const {
  if (from >= kColumns) return kColumns;
  const std::uint16_t* row = want_ + base;
  const std::ptrdiff_t shown = shown_ - want_;
  const std::uint16_t* at = row + (from & ~3);
  std::uint64_t x = differing_bits(at, shown) & ~std::uint64_t{0} << 16 * (from & 3);
  while (x == 0) {
    if ((at += 4) == row + kColumns) return kColumns;
    x = differing_bits(at, shown);
  }
  const int k = static_cast<int>(at - row) + std::countr_zero(x) / 16;
  // The bottom right cell, which is never written, is the row's last.
  return t_.corner && base + k == kCells - 1 ? kColumns : k;
}

int FramePlanner::last_changed(int base) const {
  const std::uint16_t* row = want_ + base;
  const std::ptrdiff_t shown = shown_ - want_;
  const std::uint16_t* at = row + kColumns - 4;
  std::uint64_t x = differing_bits(at, shown);
  if (t_.corner && base == kCells - kColumns) [[unlikely]]
    x &= ~std::uint64_t{0} >> 16;  // the bottom right cell, never written
  while (x == 0) {
    if (at == row) return -1;
    x = differing_bits(at -= 4, shown);
  }
  return static_cast<int>(at - row) + (63 - std::countl_zero(x)) / 16;
}

// Eight cells at a time with SSE2: a cursor-down at the bottom at the pseudo-terminal (down 50
// 250) 46,386 instructions a key cell by cell, 46,065 so. One copy, not inlined into each of
// its callers: (down 40 30 35) consider and over_shown 28 lines of code a key with a copy
// inlined at each of their four calls, 20 so (3 of them count_differing's), 93 instructions more.
[[gnu::noinline]] int FramePlanner::count_differing(const std::uint16_t* a,
                                                    const std::uint16_t* b) {
#if defined(__SSE2__)
  static_assert(kColumns % 8 == 0);
  __m128i same = _mm_setzero_si128();  // per lane, minus the cells found equal
  for (int c = 0; c < kColumns; c += 8)
    same = _mm_add_epi16(same,
                         _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c))));
  return kColumns - found_equal(same);
#else
  int n = 0;
  for (int c = 0; c < kColumns; ++c) n += a[c] != b[c];
  return n;
#endif
}

// As count_differing, against a row of cells all the same, without the row: a cursor-down at the
// bottom at the pseudo-terminal (down 50 250) 36,102 instructions a key filling a row of blanks
// to count against, 36,057 so.
[[gnu::noinline]] int FramePlanner::count_other_than(const std::uint16_t* a, std::uint16_t cell) {
#if defined(__SSE2__)
  const __m128i cells = _mm_set1_epi16(static_cast<short>(cell));
  __m128i same = _mm_setzero_si128();  // per lane, minus the cells found equal
  for (int c = 0; c < kColumns; c += 8)
    same = _mm_add_epi16(
        same, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c)), cells));
  return kColumns - found_equal(same);
#else
  int n = 0;
  for (int c = 0; c < kColumns; ++c) n += a[c] != cell;
  return n;
#endif
}

std::uint64_t FramePlanner::row_hash(const std::uint16_t* row) {
  std::uint64_t h = kHashSeed;
  for (int i = 0; i < kColumns; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, row + i, sizeof word);
    h = hash_step(h, word);
  }
  return h;
}

// A row's hash, found from its packed cells when first asked for since the row changed; one
// copy, out of line, since most keys ask for none.
[[gnu::noinline]] std::uint64_t FramePlanner::hash_row(Hashes& hashes, std::uint32_t& hashed,
                                                       const std::uint16_t* rows, int r) {
  hashed |= 1u << r;
  return hashes[static_cast<std::size_t>(r)] = row_hash(rows + r * kColumns);
}

bool FramePlanner::hashes_hold() const {
  for (int r = 0; r < kRows; ++r) {
    const auto at = static_cast<std::size_t>(r);
    if ((want_hashed_ >> r & 1u) && want_hash_[at] != row_hash(&want_[at * kColumns])) return false;
    if ((shown_hashed_ >> r & 1u) && shown_hash_[at] != row_hash(&shown_[at * kColumns]))
      return false;
  }
  return true;
}

// Every row's hash, before a search that asks for many.
void FramePlanner::hash_rows() const {
  for (int r = 0; r < kRows; ++r) {
    want_hash(r);
    shown_hash(r);
  }
}

// --- taking the screen now

// 1. Note the rows whose cells differ from the last screen's.
// 2. When several do, and some moved by a line or two (a band moved), keep the last screen's
//    rows: such a row is then copied packed instead of packed again.
// 3. Pack the others.
// 4. The rows that differ from what the terminal shows.
void FramePlanner::take(const Cells& cells, std::uint32_t rows) {
  told_ = false;
  band_exact_ = 0;
  have_packed_ = true;
  constexpr std::size_t kRowBytes = kColumns * sizeof(console::Cell);
  auto row_of = [](const Cells& c, int r) { return &c[static_cast<std::size_t>(r * kColumns)]; };
  std::uint32_t taken = 0;
  for (int r = 0; r < kRows; ++r) {
    const bool differs =
        !have_cells_ ||
        ((rows >> r & 1u) && std::memcmp(row_of(cells, r), row_of(last_cells_, r), kRowBytes));
    taken |= std::uint32_t{differs} << r;
  }
  taken_rows_ = taken;
  // Saves 2.9 us of the 12.3 a key of BM_CursorDownsWithScreen (ScrollOneLine: 4.8 to 2.5 us).
  bool moved = false;
  if (have_cells_ && (taken & (taken - 1)) != 0) {
    moves_.find_first(taken, {1, -1, 2, -2}, [&](int r, int s) {
      return std::memcmp(row_of(cells, r), row_of(last_cells_, s), kRowBytes) == 0;
    });
    moved = moves_.moved();
  }
  if (moved) {
    std::memcpy(before_want_.data(), want_, sizeof before_want_);
    before_hash_ = want_hash_;
    before_hashed_ = want_hashed_;
    before_span_ = span_;
    before_span_stale_ = span_stale_;
  }
  for (int r = 0; r < kRows; ++r) {
    if (!(taken >> r & 1u)) continue;
    std::memcpy(&last_cells_[static_cast<std::size_t>(r * kColumns)], row_of(cells, r), kRowBytes);
    const int shift = moved ? moves_.first_of(r, {1, -1, 2, -2}) : 0;
    if (shift == 0) {
      pack_row(r, row_of(cells, r));
      continue;
    }
    const int from = r + shift;
    std::memcpy(&want_[static_cast<std::size_t>(r * kColumns)],
                &before_want_[static_cast<std::size_t>(from * kColumns)],
                kColumns * sizeof(std::uint16_t));
    want_hash_[r] = before_hash_[from];
    want_hashed_ = (want_hashed_ & ~(1u << r)) | (before_hashed_ >> from & 1u) << r;
    span_[r] = before_span_[from];
    span_stale_ = (span_stale_ & ~(1u << r)) | (before_span_stale_ >> from & 1u) << r;
  }
  have_cells_ = true;
  settle_outside();
  mark_dirty(false);
}

// The caller named the rows that changed and the band that moved: the band's rows are the
// last screen's, shifted, taken packed in the order that reads each row before it is written
// over; the other rows named are packed where they changed. The cells are not kept: a take
// without the delta next compares nothing and packs every row.
void FramePlanner::take(const Cells& cells, const ScreenDelta& delta) {
  if (!have_packed_) {
    take(cells, ~0u);
    return;
  }
  ScreenDelta in_cells = delta;
  in_cells.cells = cells.data();
  in_cells.slots = ScreenDelta::kInOrder.data();
  take(in_cells);
}

void FramePlanner::take(const ScreenDelta& delta) {
  const RowShift band = delta.moved.any() ? delta.moved : RowShift{};
  if (band.any()) move_packed_rows(band.top, band.bottom - band.top + 1, band.shift);
  // Rows as bits, only those named visited: a typed key at the pseudo-terminal (type 100 500)
  // 16,653 instructions a key with every row asked here and in mark_dirty and sent, 15,547 so.
  const std::uint32_t band_rows =
      band.any() ? ((2u << band.bottom) - 1) & ~((1u << band.top) - 1) : 0;
  if (band.any()) {  // the band's spans still to be found and hashes known moved with its rows
    auto shifted = [&band](std::uint32_t bits) {
      return band.shift > 0 ? bits >> band.shift : bits << -band.shift;
    };
    span_stale_ = (span_stale_ & ~band_rows) | (shifted(span_stale_) & band_rows);
    want_hashed_ = (want_hashed_ & ~band_rows) | (shifted(want_hashed_) & band_rows);
  }
  taken_rows_ = (delta.rows | band_rows) & kEveryRow;
  // A band row whose source showed as it was wanted shows now, one shift away, as it is wanted.
  band_exact_ = 0;
  if (band.any()) {
    const std::uint32_t synced = in_step() & ~unsynced_;
    band_exact_ = (band.shift > 0 ? synced >> band.shift : synced << -band.shift) & band_rows;
  }
  // The row just past the band starts as the packed row the band's move brings in, before any
  // row is packed: a cursor-down at the bottom at the pseudo-terminal (down 50 250) 46,861
  // instructions a key packing it whole, 46,386 so.
  const std::uint32_t near =
      band.any()
          ? delta.near_rows & delta.rows & ~band_rows &
                (band.shift > 0 ? kEveryRow >> band.shift : kEveryRow << -band.shift) & kEveryRow
          : 0;
  for (std::uint32_t left = near; left != 0; left &= left - 1)
    take_near_row(delta, std::countr_zero(left), band.shift);
  for (std::uint32_t left = delta.rows & ~band_rows & ~near & kEveryRow; left != 0;
       left &= left - 1) {
    const int r = std::countr_zero(left);
    const ScreenDelta::Columns c = delta.columns[static_cast<std::size_t>(r)];
    const console::Cell* row = delta.row_cells(r);
    const platform::CellForm* forms =
        delta.forms && (delta.form_rows >> r & 1u) ? delta.forms + r * kColumns : nullptr;
    // Packed whole where more than a third of it changed.
    if (c.last - c.first >= kColumns / 3)
      pack_row(r, row, forms);
    else if (c.first <= c.last)
      pack_columns(r, row, c.first, c.last, forms);
  }
  have_cells_ = false;
  told_ = true;
  hint_ = band;
  // A band row that shows its shown neighbour one shift away differs from what is shown as the
  // two shown rows differ, where that is known: a cursor-down at the bottom at the
  // pseudo-terminal (down 50 250) 59,265 instructions a key comparing each such row, 58,843 so.
  std::uint32_t same = 0, differ = 0;
  if (band.shift == 1 || band.shift == -1) {
    const std::uint32_t pairs = band.shift == 1 ? near_known_ : near_known_ << 1;
    std::uint32_t known = band_exact_ & pairs;
    if (t_.corner) known &= kEveryRow >> 1;  // the last row is compared short of its corner
    // As bits: a cursor-down at the bottom at the pseudo-terminal (down 50 250) 45,485
    // instructions a key reading each row's count, 45,223 so.
    same = known & (band.shift == 1 ? near_same_ : near_same_ << 1);
    differ = known & ~same;
  }
  mark_dirty(false, same | differ);
  if (differ == 0) return;
  for (std::uint32_t left = differ; left != 0; left &= left - 1)
    dirty_[static_cast<std::size_t>(std::countr_zero(left))] = true;
  dirty_mask_ |= differ;
  dirty_count_ = row_count(dirty_mask_);
  unsynced_ = dirty_mask_;
}

// Row r takes the packed row shift away (not yet packed again in this frame), then its columns
// that differ from it are packed.
void FramePlanner::take_near_row(const ScreenDelta& delta, int r, int shift) {
  const int from = r + shift;
  copy_bytes(&want_[static_cast<std::size_t>(r * kColumns)],
             &want_[static_cast<std::size_t>(from * kColumns)], kColumns * sizeof(std::uint16_t));
  want_hash_[static_cast<std::size_t>(r)] = want_hash_[static_cast<std::size_t>(from)];
  want_hashed_ = (want_hashed_ & ~(1u << r)) | (want_hashed_ >> from & 1u) << r;
  span_[static_cast<std::size_t>(r)] = span_[static_cast<std::size_t>(from)];
  span_stale_ = (span_stale_ & ~(1u << r)) | (span_stale_ >> from & 1u) << r;
  const ScreenDelta::Columns c = delta.near_columns[static_cast<std::size_t>(r)];
  if (c.first > c.last) return;
  const platform::CellForm* forms =
      delta.forms && (delta.form_rows >> r & 1u) ? delta.forms + r * kColumns : nullptr;
  pack_columns(r, delta.row_cells(r), c.first, c.last, forms);
}

// Rows top .. top + n - 1 take the packed rows shift away, in one step each (a cursor-down at
// the bottom at the pseudo-terminal, down 50 250: 59,824 instructions a key row by row, 59,638
// so).
void FramePlanner::move_packed_rows(int top, int n, int shift) {
  slide_rows(want_store(), want_, top, top + n - 1, shift);
  std::memmove(&want_hash_[static_cast<std::size_t>(top)],
               &want_hash_[static_cast<std::size_t>(top + shift)],
               static_cast<std::size_t>(n) * sizeof(std::uint64_t));
  std::memmove(&span_[static_cast<std::size_t>(top)], &span_[static_cast<std::size_t>(top + shift)],
               static_cast<std::size_t>(n) * sizeof(Span));
}

// Rows top..bottom of rows take the rows shift away; the others keep their cells. A band over
// most of the rows moves by where the rows start in the store, and only the rows outside it
// are copied; when the rows would start past the store's room they are first put back at its
// middle. A cursor-down at the bottom at the pseudo-terminal: (down 40 35) 778 lines of data a
// key with the band's rows moved in the store, 691 so; (down 50 250) 36,341 instructions a key,
// 36,102.
void FramePlanner::slide_rows(std::uint16_t* store, std::uint16_t*& rows, int top, int bottom,
                              int shift, std::uint32_t spare) {
  const int n = bottom - top + 1;
  if (n <= 0) return;
  constexpr std::size_t kRowBytes = kColumns * sizeof(std::uint16_t);
  if (2 * n <= kRows) {
    std::memmove(rows + top * kColumns, rows + (top + shift) * kColumns,
                 static_cast<std::size_t>(n) * kRowBytes);
    return;
  }
  const std::ptrdiff_t start = (rows - store) / kColumns + shift;
  if (start < 0 || start + kRows > kRows + 2 * kSlack) [[unlikely]] {
    std::uint16_t* middle = store + kSlack * kColumns;
    std::memmove(middle, rows, kCells * sizeof(std::uint16_t));
    rows = middle;
  }
  std::uint16_t* next = rows + shift * kColumns;
  // Row r of next is row r + shift of rows: each row outside the band is copied from where it
  // was, in the order that reads a row before it is written over.
  auto keep = [&](int r) {
    if (!(spare >> r & 1u)) copy_bytes(next + r * kColumns, rows + r * kColumns, kRowBytes);
  };
  if (shift > 0) {
    for (int r = kRows - 1; r > bottom; --r) keep(r);
    for (int r = top - 1; r >= 0; --r) keep(r);
  } else {
    for (int r = 0; r < top; ++r) keep(r);
    for (int r = bottom + 1; r < kRows; ++r) keep(r);
  }
  rows = next;
}

std::uint16_t FramePlanner::pack_form(platform::CellForm form, const console::Cell& cell) {
  FormPacked& known = by_form_[platform::form_code(form)];
  if (known.form != form) known = {form, pack(cell)};
  return known.packed;
}

// The fours of cells from first to last packed, from their forms or their cells.
template <bool kForms>
[[gnu::noinline]] void FramePlanner::pack_fours(std::uint16_t* packed, const console::Cell* row,
                                                const platform::CellForm* forms, int first,
                                                int last) {
  for (int c = first & ~3; c <= last; c += 4)
    for (int k = 0; k < 4; ++k)
      packed[c + k] = kForms ? pack_form(forms[c + k], row[c + k]) : pack(row[c + k]);
}

// Packs the row; its hash and the span of cells a cleared row would need drawn are found when
// first asked for (BM_PagesWithScreen pack_row 12.8M instructions watching every cell for the
// span, 7.5M so). Not hashed on the way: a page at the pseudo-terminal (page 20 100) 167,161
// instructions a key hashing every row packed, 162,020 so.
void FramePlanner::pack_row(int r, const console::Cell* row, const platform::CellForm* forms) {
  std::uint16_t* packed = &want_[static_cast<std::size_t>(r * kColumns)];
  if (forms)
    pack_fours<true>(packed, row, forms, 0, kColumns - 1);
  else
    pack_fours<false>(packed, row, forms, 0, kColumns - 1);
  want_hashed_ &= ~(1u << r);
  note_span(r);
}

// The row's cells from first to last (whole words of four) packed, the others kept as they
// were packed: BM_TypingWithScreen/cold:0 111.6M instructions the changed rows packed whole,
// 106.7M so.
[[gnu::always_inline]] inline void FramePlanner::pack_columns(int r, const console::Cell* row,
                                                              int first, int last,
                                                              const platform::CellForm* forms) {
  std::uint16_t* packed = &want_[static_cast<std::size_t>(r * kColumns)];
  if (forms)
    pack_fours<true>(packed, row, forms, first, last);
  else
    pack_fours<false>(packed, row, forms, first, last);
  want_hashed_ &= ~(1u << r);
  note_span(r);
}

// The span of cells that a cleared row would need drawn, from its ends, of each row packed since
// it was last found.
void FramePlanner::find_spans() const {
  for (; span_stale_ != 0; span_stale_ &= span_stale_ - 1) {
    const int r = std::countr_zero(span_stale_);
    const std::uint16_t* packed = &want_[static_cast<std::size_t>(r * kColumns)];
    const std::uint16_t blank = erased(0);
    int first = 0;
    while (first < kColumns && packed[first] == blank) ++first;
    int last = first == kColumns ? -1 : kColumns - 1;
    while (last > first && packed[last] == blank) --last;
    span_[r] = {static_cast<std::int8_t>(first), static_cast<std::int8_t>(last)};
  }
}

// A row differs from what the terminal shows only when it came new in this frame, or when what
// the terminal shows changed (a clear, a band moved): after a frame it shows every row.
void FramePlanner::mark_dirty(bool all_rows, std::uint32_t known_same) {
  dirty_.fill(false);
  dirty_mask_ = 0;
  const std::uint32_t rows = (all_rows ? kEveryRow : taken_rows_) & ~known_same;
  for (std::uint32_t left = rows; left != 0; left &= left - 1) {
    const int r = std::countr_zero(left);
    const int width = t_.corner && r == kRows - 1 ? kColumns - 1 : kColumns;
    if (std::memcmp(&want_[r * kColumns], &shown_[r * kColumns],
                    static_cast<std::size_t>(width) * sizeof(std::uint16_t)) == 0)
      continue;
    dirty_[r] = true;
    dirty_mask_ |= 1u << r;
  }
  dirty_count_ = row_count(dirty_mask_);
  unsynced_ = dirty_mask_;
}

// The rows that can be known to show as wanted after a frame: all but the last when its corner
// cell is not written, none when the terminal is smaller than the screen.
std::uint32_t FramePlanner::in_step() const {
  if (t_.view_rows != kRows || t_.view_columns != kColumns) return 0;
  return t_.corner ? kEveryRow >> 1 : kEveryRow;
}

void FramePlanner::cleared() {
  std::fill_n(shown_, kCells, erased(0));
  shown_hash_.fill(row_hash(&shown_[0]));
  shown_hashed_ = kEveryRow;
  near_diff_.fill(0);
  near_known_ = kEveryRow >> 1;
  near_same_ = kEveryRow >> 1;
  settle_outside();
  mark_dirty(true);
}

// The cells past the terminal's edge (a terminal smaller than the screen) are never drawn nor
// looked at: they count as showing what is wanted, whatever the terminal's rows did.
void FramePlanner::settle_outside() {
  if (t_.view_rows == kRows && t_.view_columns == kColumns) return;
  near_known_ = 0;
  for (int r = 0; r < kRows; ++r) {
    const int from = r < t_.view_rows ? t_.view_columns : 0;
    if (from == kColumns) continue;
    std::memcpy(&shown_[r * kColumns + from], &want_[r * kColumns + from],
                static_cast<std::size_t>(kColumns - from) * sizeof(std::uint16_t));
    shown_hashed_ &= ~(1u << r);
  }
}

void FramePlanner::sent() {
  unsynced_ = 0;
  for (std::uint32_t left = dirty_mask_; left != 0; left &= left - 1) {
    const int r = std::countr_zero(left);
    copy_bytes(&shown_[r * kColumns], &want_[r * kColumns], kColumns * sizeof(std::uint16_t));
    shown_hash_[r] = want_hash_[r];
  }
  shown_hashed_ = (shown_hashed_ & ~dirty_mask_) | (want_hashed_ & dirty_mask_);
  if (t_.corner && dirty_[kRows - 1]) {
    // The bottom right cell was not written: what it shows is not known.
    shown_[kCells - 1] = static_cast<std::uint16_t>(0x20 | kUnknown << 8);
    shown_hashed_ &= ~(1u << (kRows - 1));
  }
  shown_rows_changed(dirty_mask_);
}

// --- the plan

bool FramePlanner::choose(int region_top, Scroll& scroll) {
  scroll = shortcut_ && told_by_one() ? weigh_told_by_one(region_top) : find_scroll(region_top);
  const int clearing = dirty_rows() < kRows / 3 ? 0 : clear_benefit(scroll.benefit);
  if (clearing > 0 && clearing >= scroll.benefit) {
    scroll = Scroll{};
    return true;
  }
  return false;
}

// What clearing the screen first saves, in bytes about: per row, the span from the first to the
// last cell to draw and a move to it, without the clear and after it. Worth a look only when
// many rows change, and only when it could beat to_beat (else 0): the cells to draw without the
// clear are at most a whole row for each row that changed, so the rows' changes are looked for
// only when that bound beats it (a cursor-down at the bottom at the pseudo-terminal, down 50
// 250: 75,789 instructions a key looking always, 73,982 so).
int FramePlanner::clear_benefit(int to_beat) const {
  if (dirty_rows() < kRows / 3) return 0;
  constexpr int kMove = 4;
  find_spans();
  int with = t_.size_of(t_.clear.size ? t_.clear : t_.ed);
  // Row by row as bits, which the compiler neither unrolls nor vectorises: (down 40 30 35) 17
  // lines of code a key in clear_benefit over the rows counted, 5 so, 153 instructions more.
  for (std::uint32_t left = kEveryRow; left != 0; left &= left - 1) {
    const Span& span = span_[static_cast<std::size_t>(std::countr_zero(left))];
    if (span.last >= 0) with += span.last - span.first + 1 + kMove;
  }
  const int most = dirty_rows() * (kColumns + kMove) - with;
  if (most <= 0 || most < to_beat) return 0;
  int without = 0;
  for (int r = 0; r < kRows; ++r)
    if (dirty_[r])
      without += last_changed(r * kColumns) - next_changed(r * kColumns, 0) + 1 + kMove;
  return without - with;
}

// The band told moved by one row, each of its rows known to show, one row away, as wanted.
bool FramePlanner::told_by_one() const {
  if (!told_ || (hint_.shift != 1 && hint_.shift != -1) || hint_.top > hint_.bottom) return false;
  const std::uint32_t rows = ((2u << hint_.bottom) - 1) & ~((1u << hint_.top) - 1);
  return (rows & ~band_exact_) == 0;
}

// find_scroll's weighing of a band told moved by one row whose rows are known to match, in one
// pass: the band's rows count once for both its candidates (as it is, and stretched to the last
// row), and only the rows past it are compared. The same plan as find_scroll's (a test holds
// them side by side): a cursor-down at the bottom at the pseudo-terminal (down 40 35) 121
// lines of the planner's code a key through find_scroll, 106 so; (down 50 250) 41,708
// instructions a key, 40,714.
Scroll FramePlanner::weigh_told_by_one(int region_top) {
  Scroll best;
  const bool up = hint_.shift > 0;
  const int top = hint_.top - !up, bottom = hint_.bottom + up;
  if (dirty_rows() < 2 || top < 0 || bottom >= kRows) return best;
  // A band row differs from what is shown as the two shown rows it lies between.
  int gain = 0;  // the cells the moving rows save drawing
  const std::uint32_t band = ((2u << hint_.bottom) - 1) & ~((1u << hint_.top) - 1);
  for (std::uint32_t left = band & dirty_mask_; left != 0; left &= left - 1)
    gain += near_count(std::countr_zero(left) - !up);
  auto over_shown = [this](int r) {
    return dirty_[r] ? count_differing(&want_[r * kColumns], &shown_[r * kColumns]) : 0;
  };
  bool exact = true;
  for (int end = bottom;; end = kRows - 1) {
    // The band to end: up, row end comes in; down, row top does.
    const int fresh = up ? end : top;
    if (can_scroll(region_top, top, end, up)) {
      const int benefit =
          gain + over_shown(fresh) - over_cleared(fresh) - band_cost(region_top, top, end, up);
      // A row past the band with its source's hash but not its cells: no move this time.
      if (benefit > best.benefit && !exact) return Scroll{};
      if (benefit > best.benefit) best = {true, up, top, end, 1, 0, benefit};
    }
    if (end == kRows - 1) break;
    // Stretched to the last row: the rows past the band move too, each against its source.
    const int from = up ? 1 : -1;
    for (int r = up ? bottom : bottom + 1; r <= kRows - 1 - up; ++r) {
      gain += over_shown(r);
      const std::uint16_t* a = &want_[r * kColumns];
      const std::uint16_t* b = &shown_[(r + from) * kColumns];
      if (want_hash(r) != shown_hash(r + from))
        gain -= count_differing(a, b);
      else if (std::memcmp(a, b, kColumns * sizeof(std::uint16_t)) != 0)
        exact = false;
    }
  }
  if (best.active && t_.colour == Colour::full) {
    const int first_new = up ? best.bottom : best.top;
    const std::uint16_t last = want_[static_cast<std::size_t>(first_new * kColumns + kColumns - 1)];
    if (style_of(last) & kBlank) best.erase_bg = bg_of(style_of(last));
  }
  return best;
}

int FramePlanner::over_cleared(int r) const {
  return count_other_than(&want_[r * kColumns], erased(0));
}

// A band of rows that shows, shifted, what the terminal shows. For each shift up and down by
// which some changed row shows what a row shown had (by their hashes), the runs of rows that
// match, each as a band of its own and stretched to the last row (where moving lines costs
// least, and a row that differs in a cell or two is cheap to mend). The best one's matching
// rows are checked cell by cell.
Scroll FramePlanner::find_scroll(int region_top) {
  Scroll best;
  if (dirty_rows() < 2 || (told_ && !hint_.any())) return best;
  // Per row, the cells to draw over what is shown; over blanks. Both found when first asked
  // for, and the band told checked only where its rows are not known to match: a cursor-down
  // at the bottom at the pseudo-terminal (down 50 250) 71,011 instructions a key, 69,795 so.
  int diff[kRows], fresh[kRows];
  std::fill_n(diff, kRows, -1);
  std::fill_n(fresh, kRows, -1);
  if (told_) {
    // The band the caller found is the one move weighed: as it is, and stretched to the last
    // row.
    const bool up = hint_.shift > 0;
    const int shift = up ? hint_.shift : -hint_.shift;
    const int top = up ? hint_.top : hint_.top - shift,
              bottom = up ? hint_.bottom + shift : hint_.bottom;
    if (top < 0 || bottom >= kRows) return best;
    consider(best, region_top, top, bottom, shift, up, diff, fresh);
    if (bottom < kRows - 1) consider(best, region_top, top, kRows - 1, shift, up, diff, fresh);
    return exact_band(best);
  }
  // The shifts by which some changed row could have come from a row shown with its hash; then
  // the rows around that may belong to the same bands.
  const std::uint32_t changed = dirty_mask_;
  hash_rows();
  auto same = [&](int r, int s) { return want_hash_[r] == shown_hash_[s]; };
  const int last_row = t_.last_row();
  moves_.find(changed, last_row, same);
  moves_.extend(kEveryRow & ~changed & ((2u << last_row) - 1), same);
  for (int shift = 1; shift <= last_row; ++shift) {
    for (bool up : {true, false}) {
      const int from = up ? shift : -shift;  // a row's source, relative to it
      if (!moves_.any(from)) continue;
      const int first = up ? 0 : shift, last = up ? last_row - shift : last_row;
      for (int i = first, b = -1; i <= last; ++i) {
        // A run through a changed row that matches; the rows around it that match too.
        if (!dirty_[i] || i <= b || !moves_.matches(i, from)) continue;
        int a = i;
        while (a > first && moves_.matches(a - 1, from)) --a;
        for (b = i; b < last && moves_.matches(b + 1, from);) ++b;
        const int top = up ? a : a - shift, bottom = up ? b + shift : b;
        consider(best, region_top, top, bottom, shift, up, diff, fresh);
        if (bottom < last_row) consider(best, region_top, top, last_row, shift, up, diff, fresh);
      }
    }
  }
  return exact_band(best);
}

// The band to move, when its rows that match by hash match cell by cell; in colour, with the
// background to clear in.
Scroll FramePlanner::exact_band(Scroll best) const {
  if (!best.active || !band_is_exact(best)) return Scroll{};
  if (t_.colour == Colour::full) {
    // Clear in the background that the first row coming in wants, when it ends in a blank.
    const int first_new = best.up ? best.bottom - best.shift + 1 : best.top;
    const std::uint16_t last = want_[static_cast<std::size_t>(first_new * kColumns + kColumns - 1)];
    if (style_of(last) & kBlank) best.erase_bg = bg_of(style_of(last));
  }
  return best;
}

// The cells that differ between shown rows pair and pair + 1, counted when first asked for.
int FramePlanner::near_count(int pair) const {
  if (!(near_known_ >> pair & 1u)) {
    near_diff_[static_cast<std::size_t>(pair)] = static_cast<std::int16_t>(
        count_differing(&shown_[pair * kColumns], &shown_[(pair + 1) * kColumns]));
    near_known_ |= 1u << pair;
    near_same_ = (near_same_ & ~(1u << pair)) |
                 std::uint32_t{near_diff_[static_cast<std::size_t>(pair)] == 0} << pair;
  }
  return near_diff_[static_cast<std::size_t>(pair)];
}

// The cells to draw over what row r shows. A told band's row known to be the shown row one
// above or below differs from what is shown as the two shown rows differ.
int FramePlanner::over_shown(int r) const {
  if (!dirty_[r]) return 0;
  if (told_ && (band_exact_ >> r & 1u) && (hint_.shift == 1 || hint_.shift == -1)) {
    return near_count(hint_.shift == 1 ? r : r - 1);
  }
  return count_differing(&want_[r * kColumns], &shown_[r * kColumns]);
}

// A band is worth moving when the cells it saves drawing outweigh the rows it clears and the
// cost of the move.
void FramePlanner::consider(Scroll& best, int region_top, int top, int bottom, int shift, bool up,
                            int* diff, int* fresh) const {
  if (!can_scroll(region_top, top, bottom, up)) return;
  auto over_cleared = [&](int r) {
    if (fresh[r] < 0) fresh[r] = this->over_cleared(r);
    return fresh[r];
  };
  auto over_shown = [&](int r) {
    if (diff[r] < 0) diff[r] = this->over_shown(r);
    return diff[r];
  };
  int benefit = -band_cost(region_top, top, bottom, up);
  const int from = up ? shift : -shift;
  const int moved_top = up ? top : top + shift, moved_bottom = up ? bottom - shift : bottom;
  for (int r = moved_top; r <= moved_bottom; ++r) {
    benefit += over_shown(r);
    if (want_hash(r) != shown_hash(r + from))
      benefit -= count_differing(&want_[r * kColumns], &shown_[(r + from) * kColumns]);
  }
  const int first_new = up ? bottom - shift + 1 : top;
  for (int r = first_new; r < first_new + shift; ++r) benefit += over_shown(r) - over_cleared(r);
  if (benefit > best.benefit) best = {true, up, top, bottom, shift, 0, benefit};
}

// Two rows with the same hash but other cells: no move this time. The rows of the band told
// are known to match.
bool FramePlanner::band_is_exact(const Scroll& s) const {
  const int from = s.up ? s.shift : -s.shift;
  const int moved_top = s.up ? s.top : s.top + s.shift;
  const int moved_bottom = s.up ? s.bottom - s.shift : s.bottom;
  const std::uint32_t known = told_ && from == hint_.shift ? band_exact_ : 0;
  // Only the rows not known to match visited: a cursor-down at the bottom at the pseudo-terminal
  // (down 50 250) 45,592 instructions a key visiting every row of the band, 45,485 so.
  const std::uint32_t moved = ((2u << moved_bottom) - 1) & ~((1u << moved_top) - 1);
  for (std::uint32_t left = moved & ~known; left != 0; left &= left - 1) {
    const int r = std::countr_zero(left);
    if (want_hash(r) == shown_hash(r + from) &&
        std::memcmp(&want_[r * kColumns], &shown_[(r + from) * kColumns],
                    kColumns * sizeof(std::uint16_t)) != 0)
      return false;
  }
  return true;
}

// About what moving the band costs: least for a band to the last row from the top of the scroll
// region (line feeds on the last row), more where the region must be set or lines deleted.
int FramePlanner::band_cost(int region_top, int top, int bottom, bool up) const {
  if (bottom != t_.last_row()) return 24;
  if (up && top == region_top && t_.ind.size) return 4;
  return 10;
}

// Lines move within the scroll region (which the back end keeps from some row to the last): a
// band must lie in it, or the terminal must be able to set it. A taller terminal needs a region
// over the screen's rows, so that the rows below never move.
bool FramePlanner::can_scroll(int region_top, int top, int bottom, bool up) const {
  const int last = t_.last_row();
  if (t_.rows != t_.view_rows && !t_.csr[0][last].size) return false;
  if (top < std::max(region_top, 0) && !t_.csr[top][last].size) return false;
  const bool remove = t_.dl1.size || t_.dl[1].size, insert = t_.il1.size || t_.il[1].size;
  if (bottom == last) return up ? remove || (t_.ind.size && t_.csr[top][last].size) : insert;
  return (t_.csr[top][bottom].size && (up ? remove : insert)) || (remove && insert);
}

void FramePlanner::moved(const Scroll& s) {
  auto clear_row = [this, &s](int r) {
    std::fill_n(&shown_[r * kColumns], kColumns, erased(s.erase_bg));
  };
  // The told band's rows known to show as wanted one shift away show so now: a cursor-down at
  // the bottom at the pseudo-terminal (down 50 250) 69,795 instructions a key comparing every
  // row after the move, 68,377 so.
  const int moved_top = s.up ? s.top : s.top + s.shift;
  const int moved_bottom = s.up ? s.bottom - s.shift : s.bottom;
  const std::uint32_t moved_rows = ((2u << moved_bottom) - 1) & ~((1u << moved_top) - 1);
  const bool told_band = told_ && (s.up ? s.shift : -s.shift) == hint_.shift;
  const std::uint32_t known_same = told_band ? band_exact_ & moved_rows : 0;
  // The pairs of rows within what moved moved with it; those at its edges and among the rows
  // cleared are forgotten.
  const int first_pair = std::max(s.top - 1, 0), last_pair = std::min(s.bottom, kRows - 2);
  std::uint32_t near = near_known_;
  if (first_pair <= last_pair) near &= ~(((2u << last_pair) - 1) & ~((1u << first_pair) - 1));
  // Moved in one step, the counts and their bits: a cursor-down at the bottom at the
  // pseudo-terminal (down 50 250) 45,948 instructions a key pair by pair, 45,735 so.
  if (const int n = s.bottom - s.top - s.shift; n > 0) {
    const int to = s.up ? s.top : s.top + s.shift, from = s.up ? s.top + s.shift : s.top;
    std::memmove(&near_diff_[static_cast<std::size_t>(to)],
                 &near_diff_[static_cast<std::size_t>(from)],
                 static_cast<std::size_t>(n) * sizeof near_diff_[0]);
    const std::uint32_t rows = ((1u << n) - 1) << to;
    near |= (s.up ? near_known_ >> s.shift : near_known_ << s.shift) & rows;
    near_same_ =
        (near_same_ & ~rows) | ((s.up ? near_same_ >> s.shift : near_same_ << s.shift) & rows);
  }
  near_known_ = near;
  // The rows that moved or were cleared hashed again when a search asks.
  shown_hashed_ &= ~(((2u << s.bottom) - 1) & ~((1u << s.top) - 1));
  if (s.up) {
    slide_rows(shown_store(), shown_, s.top, s.bottom - s.shift, s.shift,
               ((2u << s.bottom) - 1) & ~((2u << (s.bottom - s.shift)) - 1));
    for (int r = s.bottom - s.shift + 1; r <= s.bottom; ++r) clear_row(r);
  } else {
    slide_rows(shown_store(), shown_, s.top + s.shift, s.bottom, -s.shift,
               ((1u << (s.top + s.shift)) - 1) & ~((1u << s.top) - 1));
    for (int r = s.top; r < s.top + s.shift; ++r) clear_row(r);
  }
  settle_outside();
  mark_dirty(true, known_same);
}

}  // namespace terminal
