#include "host/screen_changes.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr std::size_t kRowForms = console::ScreenReader::kColumns * sizeof(platform::CellForm);
}  // namespace

ScreenChanges::ScreenChanges(const console::ScreenReader& reader) : reader_(reader) {
  changed_.reserve(console::ScreenReader::kCells);
  spare_.reserve(console::ScreenReader::kCells);
}

// Two forms kept per code: the last two seen.
console::Cell ScreenChanges::cell_of(platform::CellForm form) {
  Known* k = known_[platform::form_code(form)];
  if (k[0].form == form) return k[0].cell;
  if (k[1].form != form) {
    k[1].form = form;
    k[1].cell = reader_.decode_form(form);
  }
  std::swap(k[0], k[1]);
  return k[0].cell;
}

// Whether row r's forms (all known) are those row from had at the last update.
bool ScreenChanges::moved_from(const platform::CellForm* forms, int r, int from) const {
  if (from < 0 || from >= kRows) return false;
  const platform::CellForm* now = forms + r * kColumns;
  if (std::memcmp(now, &forms_[static_cast<std::size_t>(from * kColumns)], kRowForms) != 0)
    return false;
  return std::find(now, now + kColumns, platform::kNoForm) == now + kColumns;
}

// The row's cells: those of the row it moved from (as they were), else each cell from its
// form or its pixels; the cells that changed listed.
void ScreenChanges::update_row(const platform::CellForm* forms, const console::VideoPlanes& planes,
                               int r, int from, bool everything) {
  const auto base = static_cast<std::size_t>(r * kColumns);
  const std::size_t listed = changed_.size();
  if (from >= 0) {
    // Byte by byte: a cell compared as a whole would go through memory.
    static_assert(sizeof(console::Cell) == 3 && kColumns % 8 == 0);
    const auto* source =
        reinterpret_cast<const std::uint8_t*>(&cells_[static_cast<std::size_t>(from * kColumns)]);
    auto* row = reinterpret_cast<std::uint8_t*>(&cells_[base]);
    // Eight cells (24 bytes) at a time where they are all as they were.
    for (std::size_t col = 0, b = 0; col < kColumns; col += 8, b += 24) {
      std::uint64_t x[3], y[3];
      std::memcpy(x, source + b, sizeof x);
      std::memcpy(y, row + b, sizeof y);
      if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2])) == 0) continue;
      for (std::size_t c = col, e = b; c < col + 8; ++c, e += 3)
        if ((source[e] ^ row[e]) | (source[e + 1] ^ row[e + 1]) | (source[e + 2] ^ row[e + 2]))
          changed_.push_back(static_cast<int>(base + c));
    }
    std::memcpy(row, source, kColumns * sizeof(console::Cell));
    std::memcpy(&forms_[base], forms + base, kRowForms);
    if (changed_.size() > listed) changed_rows_ |= 1u << r;
    return;
  }
  for (int col = 0; col < kColumns; ++col) {
    const std::size_t i = base + static_cast<std::size_t>(col);
    const platform::CellForm form = forms ? forms[i] : platform::kNoForm;
    if (form != platform::kNoForm && form == forms_[i] && !everything) continue;
    forms_[i] = form;
    console::Cell cell;
    if (form != platform::kNoForm) {
      cell = cell_of(form);
    } else {
      cell = reader_.decode_cell(planes, r, col);
      ++decoded_;
    }
    if (!(cell == cells_[i]) && !everything) changed_.push_back(static_cast<int>(i));
    cells_[i] = cell;
  }
  if (changed_.size() > listed) changed_rows_ |= 1u << r;
}

// 1. Nothing stored since the last update (same generation): nothing changed.
// 2. Only rows that stores reached are looked at. Forms count only when noted with the
//    reader's font.
// 3. A row whose forms are all known and those of the row above or below as it was (the
//    program redraws the rows after a scroll) takes that row's cells. Rows that moved up are
//    taken from the top down, rows that moved down from the bottom up, so that the row they
//    come from is still as it was; rows that moved the other way than most are read instead.
// 4. In any other row, a cell whose form is known and as it was shows what it showed; one
//    whose form is known and new shows what the form decodes to; any other is decoded from
//    its pixels. The cells that now show another code or colours are listed, in order.
const std::vector<int>& ScreenChanges::update(platform::VideoMemory& video, bool all) {
  changed_.clear();
  decoded_ = 0;
  changed_rows_ = 0;
  // 1.
  if (!all && primed_ && video.generation() == generation_) return changed_;
  // 2.
  const bool use_forms = video.forms_font() == reader_.font();
  // Only cells without a form are read from the planes: glyphs still to be drawn need not be.
  const console::VideoPlanes planes = use_forms ? video.planes_as_stored() : video.planes();
  const platform::CellForm* forms = use_forms ? video.forms() : nullptr;
  const bool everything = all || !primed_;
  const std::uint32_t rows = video.take_dirty_rows() | (everything ? ~0u : 0u);
  // 3.
  std::array<int, kRows> from;
  from.fill(-1);
  bool down = false;
  if (forms && !everything) {
    for (int r = 0; r < kRows; ++r) {
      if (!(rows >> r & 1u) || moved_from(forms, r, r)) continue;
      if (moved_from(forms, r, r + 1))
        from[static_cast<std::size_t>(r)] = r + 1;
      else if (moved_from(forms, r, r - 1))
        from[static_cast<std::size_t>(r)] = r - 1;
    }
    int ups = 0, downs = 0;
    for (int r = 0; r < kRows; ++r) {
      ups += from[static_cast<std::size_t>(r)] == r + 1;
      downs += from[static_cast<std::size_t>(r)] == r - 1;
    }
    down = downs > ups;
    for (int r = 0; r < kRows; ++r)
      if (from[static_cast<std::size_t>(r)] == (down ? r + 1 : r - 1))
        from[static_cast<std::size_t>(r)] = -1;
  }
  // 4. With rows taken from the bottom up, each row's list is made apart and put in order.
  if (!down) {
    for (int r = 0; r < kRows; ++r)
      if (rows >> r & 1u)
        update_row(forms, planes, r, from[static_cast<std::size_t>(r)], everything);
  } else {
    std::array<std::pair<std::size_t, std::size_t>, kRows> listed{};
    for (int r = kRows - 1; r >= 0; --r) {
      if (!(rows >> r & 1u)) continue;
      const std::size_t begin = changed_.size();
      update_row(forms, planes, r, from[static_cast<std::size_t>(r)], everything);
      listed[static_cast<std::size_t>(r)] = {begin, changed_.size()};
    }
    spare_.clear();
    for (const auto& [begin, end] : listed)
      spare_.insert(spare_.end(), changed_.begin() + static_cast<std::ptrdiff_t>(begin),
                    changed_.begin() + static_cast<std::ptrdiff_t>(end));
    changed_.swap(spare_);
  }
  if (everything) {  // every cell is listed
    for (int i = 0; i < console::ScreenReader::kCells; ++i) changed_.push_back(i);
    changed_rows_ = (1u << kRows) - 1;
  }
  generation_ = video.generation();
  primed_ = true;
  return changed_;
}

}  // namespace host
