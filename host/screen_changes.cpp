#include "host/screen_changes.h"

namespace host {

ScreenChanges::ScreenChanges(const console::ScreenReader& reader) : reader_(reader) {
  changed_.reserve(console::ScreenReader::kCells);
}

console::Cell ScreenChanges::cell_of(platform::CellForm form) {
  Known& k = known_[(form * 0x9E3779B1u) >> (32 - kKnownBits)];
  if (k.form != form) {
    k.form = form;
    k.cell = reader_.decode_form(form);
  }
  return k.cell;
}

// 1. Nothing stored since the last update (same generation): nothing changed.
// 2. In each row that stores reached, a cell whose form is known and as it was shows what it
//    showed; one whose form is known and new shows what the form decodes to; any other is
//    decoded from its pixels. The cells that now show another code or colours are listed.
//    Forms count only when noted with the reader's font.
const std::vector<int>& ScreenChanges::update(platform::VideoMemory& video, bool all) {
  changed_.clear();
  decoded_ = 0;
  // 1.
  if (!all && primed_ && video.generation() == generation_) return changed_;
  // 2.
  const bool use_forms = video.forms_font() == reader_.font();
  // Only cells without a form are read from the planes: glyphs still to be drawn need not be.
  const console::VideoPlanes planes = use_forms ? video.planes_as_stored() : video.planes();
  const bool everything = all || !primed_;
  const std::uint32_t rows = video.take_dirty_rows() | (everything ? ~0u : 0u);
  const platform::CellForm* forms = video.forms();
  for (int r = 0; r < kRows; ++r) {
    if (!(rows >> r & 1u)) continue;
    for (int col = 0; col < kColumns; ++col) {
      const auto i = static_cast<std::size_t>(r * kColumns + col);
      const platform::CellForm form = use_forms ? forms[i] : platform::kNoForm;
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
  }
  if (everything)  // every cell is listed
    for (int i = 0; i < console::ScreenReader::kCells; ++i) changed_.push_back(i);
  generation_ = video.generation();
  primed_ = true;
  return changed_;
}

}  // namespace host
