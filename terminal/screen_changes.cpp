#include "terminal/screen_changes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "terminal/row_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace terminal {

namespace {
constexpr std::size_t kRowForms = console::ScreenReader::kColumns * sizeof(platform::CellForm);
constexpr std::size_t kRowCells = console::ScreenReader::kColumns * sizeof(console::Cell);

// Whether the 16 bytes at a and b are the same, compared inline as two words: four forms (a
// cursor-down at the bottom at the pseudo-terminal, down 50 250: 47,196 instructions a key with a
// call to memcmp for each four, 47,072 so; a page, page 20 100, 178,420 to 175,946), or the start
// of two rows of cells.
inline bool same_16_bytes(const void* a, const void* b) {
  std::uint64_t x[2], y[2];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}
}  // namespace

ScreenChanges::ScreenChanges(const console::ScreenReader& reader) : reader_(reader) {
  changed_.reserve(console::ScreenReader::kCells);
  for (int r = 0; r < kRows; ++r) slot_[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(r);
  delta_.cells = cell_slots_.data();
  delta_.slots = slot_.data();
}

const console::ScreenCells& ScreenChanges::cells() const {
  for (int r = 0; r < kRows; ++r)
    copy_bytes(&flat_[static_cast<std::size_t>(r * kColumns)], row_cells(r), kRowCells);
  return flat_;
}

// Two forms kept per code: the last two seen. BM_PagesWithScreen 33.8 us a key decoding every
// new form, 28.8 us so. The form seen last, inline (with the fours passed over in update_row,
// BM_PagesWithScreen refresh 14.5M instructions to 12.8M).
[[gnu::always_inline]] inline console::Cell ScreenChanges::cell_of(platform::CellForm form) {
  const Known& k = known_[platform::form_code(form)];
  return k.form == form ? unpack(k.cell) : other_cell_of(form);
}

console::Cell ScreenChanges::other_cell_of(platform::CellForm form) {
  Known& latest = known_[platform::form_code(form)];
  Known& before = known_before_[platform::form_code(form)];
  if (before.form != form) {
    before.form = form;
    before.cell = pack(reader_.decode_form(form));
  }
  std::swap(latest, before);
  return unpack(latest.cell);
}

[[gnu::always_inline]] inline void ScreenChanges::take_form(console::Cell* cell,
                                                            platform::CellForm* kept,
                                                            platform::CellForm form,
                                                            const console::VideoPlanes& planes,
                                                            int r, int col) {
  *kept = form;
  if (form != platform::kNoForm) {
    *cell = cell_of(form);
  } else {
    *cell = reader_.decode_cell(planes, r, col);
    ++decoded_;
  }
}

// Whether row r's forms (all known) are those row from had at the last update.
bool ScreenChanges::moved_from(const platform::CellForm* forms, int r, int from) const {
  if (from < 0 || from >= kRows) return false;
  const platform::CellForm* now = forms + r * kColumns;
  const platform::CellForm* was = row_forms(from);
  // The first four compared inline, where rows that differ mostly do: a cursor-down at the bottom
  // at the pseudo-terminal (down 50 250) 47,072 instructions a key comparing every pair of rows
  // with memcmp, 46,861 so.
  return all_known_[static_cast<std::size_t>(from)] && same_16_bytes(now, was) &&
         std::memcmp(now, was, kRowForms) == 0;
}

// Rows low .. low + n - 1, each of which moved by step (its forms are all known and those of row
// + step as it was), take those rows' cells and forms as they were: compared first, then their
// slots (a cursor-down at the bottom at the pseudo-terminal, down 50 250: 61,731 instructions a
// key copying and comparing row by row, about 60,250 with the cells moved in one step). The rows
// are kept as they were in before_ only for update().
void ScreenChanges::take_rows(int low, int n, int step, bool keep_before) {
  if (keep_before) [[unlikely]]
    for (int r = low; r < low + n; ++r)
      copy_bytes(&before_[static_cast<std::size_t>(r * kColumns)], row_cells(r), kRowCells);
  for (int r = low; r < low + n; ++r) {
    const console::Cell* was = row_cells(r);
    const console::Cell* now = row_cells(r + step);
    // The first 16 bytes compared inline, where rows that differ mostly do; the rest only
    // where those are the same, out of the way.
    bool changed = true;
    if (same_16_bytes(was, now)) [[unlikely]]
      changed = std::memcmp(was, now, kRowCells) != 0;
    changed_rows_ |= std::uint32_t{changed} << r;
    delta_.columns[static_cast<std::size_t>(r)] = {};
    all_known_[static_cast<std::size_t>(r)] = true;
  }
  // The rows change slots: the band takes the slots of the rows it came from, and the last of
  // those, which keeps its cells and forms, takes the slot left over (and them, copied). A
  // cursor-down at the bottom at the pseudo-terminal (down 50 250) 39,986 instructions a key
  // moving the forms, 39,492 so.
  const int freed = step > 0 ? low : low + n - 1;  // the band's row that is no row's source
  const int end = step > 0 ? low + n : low - 1;    // the source outside the band
  const std::uint8_t left_over = slot_[static_cast<std::size_t>(freed)];
  std::memmove(&slot_[static_cast<std::size_t>(low)], &slot_[static_cast<std::size_t>(low + step)],
               static_cast<std::size_t>(n));
  slot_[static_cast<std::size_t>(end)] = left_over;
  copy_bytes(row_forms(end), row_forms(end - step), kRowForms);
  copy_bytes(row_cells(end), row_cells(end - step), kRowCells);
  delta_.form_rows |= ((2u << (low + n - 1)) - 1) & ~((1u << low) - 1);
}

// Bit k: the four of cells from column 4k have forms, all known, equal to those at to.
std::uint32_t ScreenChanges::same_fours(const platform::CellForm* forms,
                                        const platform::CellForm* to) {
  std::uint32_t same = 0;
  // Not unrolled: a cursor-down at the bottom at the pseudo-terminal (down 40 30 35) 8 lines of
  // code a key unrolled, 3 so.
#pragma GCC unroll 1
  for (int four = 0; four < kColumns / 4; ++four) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(forms + 4 * four));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + 4 * four));
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)));
    const int known = _mm_movemask_ps(_mm_castsi128_ps(a));  // bit 31 of a known form
    same |= std::uint32_t{(equal & known) == 0xF} << four;
#else
    bool all = true;
    for (int k = 4 * four; k < 4 * four + 4; ++k)
      all = all && forms[k] != platform::kNoForm && forms[k] == to[k];
    same |= std::uint32_t{all} << four;
#endif
  }
  return same;
}

// The four cells from i take the cells of their forms, when each form is the one seen last for
// its code (else false, nothing done; a cell without a form finds none): the forms stored in one
// step, each cell as a word over the next one's first byte. A page (page 20 100 at the
// pseudo-terminal), every four of 23 rows taken, ScreenChanges::update_row 48,076 instructions
// a key cell by cell, 26,886 so.
[[gnu::always_inline]] inline bool ScreenChanges::take_four(console::Cell* cells,
                                                            platform::CellForm* kept,
                                                            const platform::CellForm* forms) {
  static_assert(sizeof(Known) == 8 && std::endian::native == std::endian::little);
  std::uint64_t k[4];  // each form's entry as one word: the form, then the cell
  for (int n = 0; n < 4; ++n) {
    std::memcpy(&k[n], &known_[platform::form_code(forms[n])], sizeof k[n]);
    if (static_cast<platform::CellForm>(k[n]) != forms[n]) return false;
  }
  auto* to = reinterpret_cast<unsigned char*>(cells);
  for (int n = 0; n < 4; ++n) {
    const auto cell = static_cast<std::uint32_t>(k[n] >> 32);
    std::memcpy(to + 3 * n, &cell, n < 3 ? sizeof cell : sizeof(console::Cell));
  }
  std::memcpy(kept, forms, 4 * sizeof(platform::CellForm));
  return true;
}

// The four cells from i (at row r, from column col) one by one: a cell whose form is known and
// as it was is passed over when keep; any other takes its form. Whether all four have forms.
bool ScreenChanges::take_cells(console::Cell* cells, platform::CellForm* kept,
                               const platform::CellForm* forms, const console::VideoPlanes& planes,
                               int r, int col, bool keep) {
  platform::CellForm known = ~platform::CellForm{0};
  for (int n = 0; n < 4; ++n) {
    const platform::CellForm form = forms[n];
    known &= form;
    if (form == kept[n] && keep && form != platform::kNoForm) continue;
    take_form(cells + n, kept + n, form, planes, r, col + n);
  }
  return (known >> 31) != 0;
}

// Row r decoded from its pixels, no form known.
void ScreenChanges::decode_row(const console::VideoPlanes& planes, int r) {
  for (int col = 0; col < kColumns; ++col) {
    row_forms(r)[col] = platform::kNoForm;
    row_cells(r)[col] = reader_.decode_cell(planes, r, col);
  }
  decoded_ += kColumns;
}

// Row r brought up to date, each cell from its form or its pixels. Whether any cell shows
// something else is noted in changed_rows_, and in the delta the columns of the fours of cells
// looked at (where any changes lie).
//
// With src other than r, row r lies next to rows that moved and src is the row it would have
// come from: when its forms are mostly those row src had, it starts from that row's cells and
// forms, and then, as any row, only the fours that differ from them are looked at; else nothing
// is done (false). Its columns in the delta are the whole row, and just past the band its near
// columns are those of the fours that differ. A cursor-down at the bottom at the pseudo-terminal
// (down 50 250; the row above the new one shows the old last row but for a marker at its end)
// 48,808 instructions a key decoding the row, 47,196 so; one loop for both kinds of row (down
// 40 30 35) 50 lines of code a key in two functions, 36 so.
bool ScreenChanges::update_row(const platform::CellForm* forms, const console::VideoPlanes& planes,
                               int r, bool everything, int src) {
  const auto base = static_cast<std::size_t>(r * kColumns);
  console::Cell* const cells = row_cells(r);  // the row keeps its slot
  copy_bytes(&before_[base], cells, kRowCells);
  if (src != r && !start_from(forms + base, r, src)) return false;
  ScreenDelta::Columns& columns = delta_.columns[static_cast<std::size_t>(r)];
  columns = {};
  bool all_known = false;
  int first = kColumns, last = -1;
  if (!forms) {
    decode_row(planes, r);
    first = 0;
    last = kColumns - 1;
  } else {
    // Where the row's forms were all known, four that are as they were are passed over at once
    // (they have forms): BM_TypingWithScreen refresh 26.8M instructions cell by cell, 21.8M so.
    const bool skip = !everything && all_known_[static_cast<std::size_t>(r)];
    platform::CellForm* const kept = row_forms(r);
    all_known = true;
    for (int four = 0; four < kColumns; four += 4) {
      const std::size_t at = base + static_cast<std::size_t>(four);
      if (skip && same_16_bytes(forms + at, kept + four)) continue;
      first = std::min(first, four);  // the cells changed lie in the fours looked at
      last = four + 3;
      if (!take_four(cells + four, kept + four, forms + at))
        all_known =
            take_cells(cells + four, kept + four, forms + at, planes, r, four, !everything) &&
            all_known;
    }
  }
  all_known_[static_cast<std::size_t>(r)] = all_known;
  delta_.form_rows |= std::uint32_t{all_known} << r;
  if (last >= 0 && src == r)
    columns = {static_cast<std::int8_t>(first), static_cast<std::int8_t>(last)};
  const bool changed = everything || std::memcmp(&before_[base], cells, kRowCells) != 0;
  if (changed) changed_rows_ |= 1u << r;
  return true;
}

// Row r, whose forms now are forms, takes the cells and forms row src had when most of its fours
// of forms are those (false, nothing done, when too few are). In each four that differs, the
// first form taken is one that matches no form, so that update_row looks at that four (and at no
// four alike, all of whose forms are known). Just past the band the delta notes the row, with the
// columns of the fours that differ.
bool ScreenChanges::start_from(const platform::CellForm* forms, int r, int src) {
  constexpr int kFours = kColumns / 4;
  const std::uint32_t alike = same_fours(forms, row_forms(src));
  if (row_count(alike) < kFours / 2) return false;
  copy_bytes(row_cells(r), row_cells(src), kRowCells);
  copy_bytes(row_forms(r), row_forms(src), kRowForms);
  const std::uint32_t differ = ~alike & ((1u << kFours) - 1);
  constexpr platform::CellForm kUnlike = 1;  // bit 31 clear, and not kNoForm
  for (std::uint32_t left = differ; left != 0; left &= left - 1)
    row_forms(r)[4 * std::countr_zero(left)] = kUnlike;
  all_known_[static_cast<std::size_t>(r)] = true;
  const RowShift& band = delta_.moved;
  if (band.any() && src - r == band.shift &&
      r == (band.shift > 0 ? band.bottom + 1 : band.top - 1)) {
    delta_.near_rows |= 1u << r;
    delta_.near_columns[static_cast<std::size_t>(r)] =
        differ == 0 ? ScreenDelta::Columns{0, -1}
                    : ScreenDelta::Columns{
                          static_cast<std::int8_t>(4 * std::countr_zero(differ)),
                          static_cast<std::int8_t>(4 * (31 - std::countl_zero(differ)) + 3)};
  }
  return true;
}

// The longest run of rows that take the cells of the row step away (bit r of taking for row
// r), the first of the longest.
RowShift ScreenChanges::longest_band(std::uint32_t taking, int step) {
  RowShift best;
  for (std::uint32_t left = taking; left != 0;) {
    const int top = std::countr_zero(left);
    const int n = std::countr_zero(~(left >> top));
    if (n > best.bottom - best.top + 1) best = {top, top + n - 1, step};
    left &= ~(((2u << (n - 1)) - 1) << top);
  }
  return best;
}

// 1. Nothing stored since the last refresh (same generation): nothing changed.
// 2. Only rows that stores reached are looked at. Forms count only when noted with the
//    reader's font.
// 3. A row whose forms are all known and those of the row above or below as it was (the
//    program redraws the rows after a scroll) takes that row's cells. Rows that moved up are
//    taken from the top down, rows that moved down from the bottom up, so that the row they
//    come from is still as it was; rows that moved the other way than most are read instead.
// 4. In any other row, a cell whose form is known and as it was shows what it showed; one
//    whose form is known and new shows what the form decodes to; any other is decoded from
//    its pixels.
std::uint32_t ScreenChanges::look(platform::VideoMemory& video, bool all, bool keep_before) {
  decoded_ = 0;
  changed_rows_ = 0;
  everything_ = false;
  delta_known_ = true;  // nothing stored: nothing changed
  delta_.rows = 0;
  delta_.moved = RowShift{};
  delta_.form_rows = 0;
  delta_.near_rows = 0;
  // 1.
  if (!all && primed_ && video.generation() == generation_) return changed_rows_;
  // 2.
  const bool use_forms = video.forms_font() == reader_.font();
  // Only cells without a form are read from the planes: glyphs still to be drawn need not be.
  const console::VideoPlanes planes = use_forms ? video.planes_as_stored() : video.planes();
  const platform::CellForm* forms = use_forms ? video.forms() : nullptr;
  const bool everything = all || !primed_;
  const std::uint32_t rows = video.take_dirty_rows() | (everything ? ~0u : 0u);
  // 3. BM_CursorDownsWithScreen 16.2 us a key with every such row decoded, 9.7 us so. The
  // rows that take the cells of the row step away, as bits (bench/pty_instructions.py down 50
  // 250 at the pseudo-terminal: 40,710 instructions a key with an array of the rows they came
  // from, 39,986 so).
  std::uint32_t taking = 0;
  int step = 1;
  if (forms && !everything) {
    moves_.find_first(rows, {0, 1, -1}, [&](int r, int s) { return moved_from(forms, r, s); });
    // Only where some row moved, and only the rows looked at: a typed key (type 100 500 at
    // the pseudo-terminal) 17,969 instructions with every row asked, 16,653 so.
    if (moves_.moved()) {
      if (moves_.prevailing_step() < 0) step = -1;
      taking = rows & ~moves_.rows_matching(0) & moves_.rows_matching(step) &
               (step == 1 ? ~0u : ~moves_.rows_matching(1));
    }
  }
  delta_known_ = forms && !everything;
  if (taking != 0) delta_.moved = longest_band(taking, step);
  // 4. Only the rows named visited, from the top or from the bottom (the way rows are taken): a
  // cursor move without scrolling at the pseudo-terminal (move 40 440) 10,668 instructions a key
  // with every row asked, 10,299 so.
  for (std::uint32_t left = rows & ((1u << kRows) - 1); left != 0;) {
    const int r = step < 0 ? 31 - std::countl_zero(left) : std::countr_zero(left);
    if (taking >> r & 1u) {  // the rows that moved, run by run of rows visited in turn
      const std::uint32_t run = taking & left;
      const int low = step > 0 ? r : r + 1 - std::countl_zero(~(run << (31 - r)));
      const int n = step > 0 ? std::countr_zero(~(run >> r)) : r - low + 1;
      left &= ~(((2u << (n - 1)) - 1) << low);
      take_rows(low, n, step, keep_before);
      continue;
    }
    left &= ~(1u << r);
    // Just past rows that moved, the row would have come from the row step away.
    const int before = r - step, near = r + step;
    const bool past =
        before >= 0 && before < kRows && near >= 0 && near < kRows && (taking >> before & 1u) != 0;
    if (!past || !update_row(forms, planes, r, false, near))
      update_row(forms, planes, r, everything, r);
  }
  delta_.rows = changed_rows_;
  delta_.forms = forms;
  generation_ = video.generation();
  primed_ = true;
  everything_ = everything;
  return changed_rows_;
}

std::uint32_t ScreenChanges::refresh(platform::VideoMemory& video, bool all) {
  return look(video, all, false);
}

const std::vector<int>& ScreenChanges::update(platform::VideoMemory& video, bool all) {
  look(video, all, true);
  changed_.clear();
  for (int i = 0; i < console::ScreenReader::kCells; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (everything_ || ((changed_rows_ >> (i / kColumns) & 1u) &&
                        !(row_cells(i / kColumns)[i % kColumns] == before_[index])))
      changed_.push_back(i);
  }
  return changed_;
}

}  // namespace terminal
