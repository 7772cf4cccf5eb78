// Checks that every cell form video memory has noted says what the cell's bytes are: each
// plane's nine lines the fill of the glyph of the forms' font (no font needed for all 0 or all
// 1), and the code byte below.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/video_memory.h"

namespace test {

// The number of cells with a form, or a failure naming the first cell whose bytes differ.
inline ::testing::AssertionResult forms_match_bytes(const platform::VideoMemory& video,
                                                    int* formed = nullptr) {
  using platform::VideoMemory;
  int count = 0;
  for (int row = 0; row < VideoMemory::kFormRows; ++row) {
    for (int col = 0; col < VideoMemory::kFormColumns; ++col) {
      const platform::CellForm form = video.forms()[row * VideoMemory::kFormColumns + col];
      if (form == platform::kNoForm) continue;
      ++count;
      const auto at = static_cast<std::uint16_t>(row * 2048 + col);
      const std::string cell = "row " + std::to_string(row) + ", column " + std::to_string(col);
      for (int p = 0; p < 3; ++p) {
        const platform::PlaneFill fill = platform::form_fill(form, p);
        const bool solid = fill == platform::kPlaneClear || fill == platform::kPlaneSet;
        if (!solid && video.forms_font() == nullptr)
          return ::testing::AssertionFailure() << cell << ": a glyph form without a font";
        const std::uint8_t* glyph =
            solid ? nullptr : video.forms_font() + platform::form_code(form) * platform::kCellLines;
        for (int k = 0; k < platform::kCellLines; ++k) {
          std::uint8_t want = 0;
          switch (fill) {
            case platform::kPlaneClear:
              want = 0x00;
              break;
            case platform::kPlaneSet:
              want = 0xFF;
              break;
            case platform::kPlaneGlyph:
              want = glyph[k];
              break;
            case platform::kPlaneInverse:
              want = static_cast<std::uint8_t>(~glyph[k]);
              break;
          }
          const std::uint8_t got = video.plane(p)[at + k * platform::kLineBytes];
          if (got != want)
            return ::testing::AssertionFailure()
                   << cell << ", plane " << p << ", line " << k << ": " << int{got}
                   << " where the form says " << int{want};
        }
      }
      if (video.plane(2)[at + platform::kCodeLine * platform::kLineBytes] !=
          platform::form_code_byte(form))
        return ::testing::AssertionFailure() << cell << ": the code byte differs from the form";
    }
  }
  if (formed) *formed += count;
  return ::testing::AssertionSuccess();
}

}  // namespace test
