#include "platform/video_memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

VideoMemory::VideoMemory() {
  for (auto& plane : planes_) plane.fill(0);
}

// Calls each(cell) for every cell with a form whose lines 0 to last_line the count bytes from
// offset reach, scan line by scan line; false, calling nothing, when the bytes wrap round 64 KiB.
template <class Each>
bool VideoMemory::each_form_cell(std::uint16_t offset, std::uint16_t count, unsigned last_line,
                                 Each each) {
  const std::size_t end = std::size_t{offset} + count;
  if (end > kPlaneSize) return false;
  for (std::size_t at = offset; at < end;) {
    const std::size_t line_end = std::min(end, (at | (kLineBytes - 1)) + 1);
    const std::size_t row = at >> 11, line = at >> 7 & 15u;
    if (row < kFormRows && line <= last_line) {
      const std::size_t first = at & (kLineBytes - 1);
      const std::size_t last =
          std::min<std::size_t>((line_end - 1) & (kLineBytes - 1), kFormColumns - 1);
      for (std::size_t column = first; column <= last; ++column)
        each(static_cast<int>(row * kFormColumns + column));
    }
    at = line_end;
  }
  return true;
}

void VideoMemory::forget_forms(std::uint16_t offset, std::uint16_t count) {
  const bool covered = each_form_cell(offset, count, kCodeLine, [this](int cell) {
    forms_[static_cast<std::size_t>(cell)] = kNoForm;
  });
  if (!covered) forget_forms();
}

void VideoMemory::defer_glyphs(std::uint16_t offset, const std::uint8_t* codes, std::uint8_t same,
                               std::size_t count, unsigned fills, std::uint8_t attribute,
                               const std::uint8_t* font) {
  CellForm* const forms = forms_for(font) + form_cell(offset, 0);
  Deferred* const deferred = &deferred_[static_cast<std::size_t>(form_cell(offset, 0))];
  // A cell deferred again needs nothing of its earlier glyph: this one covers all its bytes.
  int added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    added += !deferred[i].on;
    deferred[i] = {attribute, true};
  }
  deferred_count_ += added;
  const CellForm base = cell_form(0, fills, 0);
  if (codes)
    for (std::size_t i = 0; i < count; ++i) forms[i] = base | codes[i] | CellForm{codes[i]} << 16;
  else
    std::fill_n(forms, count, base | same | CellForm{same} << 16);
}

void VideoMemory::draw_cell(int index) const {
  const auto cell = static_cast<std::size_t>(index);
  Deferred& d = deferred_[cell];
  const CellForm form = forms_[cell];
  const std::uint8_t code = form_code(form);
  const std::uint8_t* glyph = forms_font_ + code * kCellLines;
  const std::size_t at = (cell / kFormColumns) * 2048 + cell % kFormColumns;
  for (int p = 0; p < 3; ++p) {
    std::uint8_t* to = planes_[static_cast<std::size_t>(p)].data() + at;
    // Each line is (glyph line AND keep) XOR flip: 0, 0xFF, the glyph or its inverse.
    const PlaneFill fill = form_fill(form, p);
    const std::uint8_t keep = fill == kPlaneGlyph || fill == kPlaneInverse ? 0xFF : 0x00;
    const std::uint8_t flip = fill == kPlaneSet || fill == kPlaneInverse ? 0xFF : 0x00;
    for (int k = 0; k < kCellLines; ++k)
      to[k * kLineBytes] = static_cast<std::uint8_t>((glyph[k] & keep) ^ flip);
    to[kCodeLine * kLineBytes] = code;
    to[kAttributeLine * kLineBytes] = d.attribute;
  }
  d.on = false;
  --deferred_count_;
}

void VideoMemory::forget_lines_of(std::uint16_t offset) {
  for (int k = 0; k < kCellLines; ++k) {
    draw_deferred_at(static_cast<std::uint16_t>(offset + k * kLineBytes));
    forget_form(static_cast<std::uint16_t>(offset + k * kLineBytes));
  }
}

void VideoMemory::draw_deferred_cell_at(std::uint16_t offset) const {
  const int cell = form_cell(offset, kAttributeLine);
  if (cell >= 0 && form_deferred(cell)) draw_cell(cell);
}

void VideoMemory::draw_deferred(std::uint16_t offset, std::uint16_t count) const {
  if (deferred_count_ == 0 || count == 0) return;
  const bool covered = each_form_cell(offset, count, kAttributeLine, [this](int cell) {
    if (form_deferred(cell)) draw_cell(cell);
  });
  if (!covered) draw_all_deferred();
}

void VideoMemory::draw_all_deferred() const {
  for (int cell = 0; deferred_count_ > 0 && cell < kFormRows * kFormColumns; ++cell)
    if (form_deferred(cell)) draw_cell(cell);
}

void VideoMemory::store_wrapping_cell_lines(int p, std::uint16_t offset,
                                            const std::uint8_t (&values)[kCellLines]) {
  ++generation_;
  dirty_rows_ = ~0u;
  forget_forms();
  // The nine lines go to distinct bytes, so storing them plane by plane leaves every plane as
  // nine separate stores would.
  unsigned reach = also_mask_ | (1u << p);
  for (int i = 0; i < 3; ++i) {
    if (!(reach & (1u << i))) continue;
    std::uint8_t* plane = planes_[i].data();
    for (int k = 0; k < kCellLines; ++k)
      plane[static_cast<std::uint16_t>(offset + k * kLineBytes)] = values[k];
  }
}

void VideoMemory::fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count,
                       std::uint8_t value) {
  int p = plane_of(segment);
  if (p < 0 || count == 0) return;
  ++generation_;
  dirty_rows_ |= row_bits(offset, count);
  draw_deferred(offset, count);
  forget_forms(offset, count);
  unsigned mask = also_mask_ | (1u << p);
  // Up to the end of the segment, then the part that wrapped round to offset 0.
  std::size_t first = std::min<std::size_t>(count, kPlaneSize - offset);
  for (int i = 0; i < 3; ++i) {
    if (!(mask & (1u << i))) continue;
    std::memset(planes_[i].data() + offset, value, first);
    std::memset(planes_[i].data(), value, count - first);
  }
}

void VideoMemory::move(std::uint16_t segment, std::uint16_t to, std::uint16_t from,
                       std::uint16_t count) {
  int p = plane_of(segment);
  if (p < 0 || count == 0) return;
  ++generation_;
  dirty_rows_ |= row_bits(to, count);
  draw_deferred(from, count);
  draw_deferred(to, count);
  forget_forms(to, count);
  unsigned others = also_mask_ & ~(1u << p);
  std::uint8_t* source = planes_[p].data();
  bool wraps = std::size_t{to} + count > kPlaneSize || std::size_t{from} + count > kPlaneSize;
  // The other planes first: they are written from the addressed plane, whose bytes the move
  // within it may overwrite.
  for (int i = 0; i < 3; ++i) {
    if (!(others & (1u << i))) continue;
    for (std::uint16_t n = 0; n < count; ++n)
      planes_[i][static_cast<std::uint16_t>(to + n)] = source[static_cast<std::uint16_t>(from + n)];
  }
  if (!wraps) {
    std::memmove(source + to, source + from, count);
    return;
  }
  // Wrapping move: copy backwards when the destination starts inside the source.
  bool backwards = static_cast<std::uint16_t>(to - from) < count;
  for (std::uint16_t n = 0; n < count; ++n) {
    std::uint16_t k = backwards ? static_cast<std::uint16_t>(count - 1 - n) : n;
    source[static_cast<std::uint16_t>(to + k)] = source[static_cast<std::uint16_t>(from + k)];
  }
}

}  // namespace platform
