// Video memory, port 0xD8's simultaneous writes, the memory map and the port log.
#include "platform/video_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "cell_forms.h"
#include "platform/machine.h"
#include "test_host.h"

namespace {

using platform::kPlaneSegments;

// Which planes hold value at offset, as bits 0..2.
unsigned planes_holding(const platform::VideoMemory& video, std::uint16_t offset,
                        std::uint8_t value) {
  unsigned planes = 0;
  for (int p = 0; p < 3; ++p)
    if (video.plane(p)[offset] == value) planes |= 1u << p;
  return planes;
}

TEST(VideoMemory, StoreReachesAddressedPlaneAndThoseEnabledByPort) {
  struct Case {
    std::uint8_t control;
    int plane;         // addressed
    unsigned reached;  // planes written, bit p for plane p
  };
  const Case cases[] = {
      {0x70, 0, 0b001}, {0x70, 2, 0b100}, {0x78, 1, 0b010},  // low bits change nothing
      {0x60, 2, 0b101}, {0x50, 0, 0b011}, {0x30, 1, 0b110},  // one extra plane
      {0x00, 1, 0b111}, {0x0F, 0, 0b111}, {0x8F, 2, 0b111},  // all three
      {0x20, 1, 0b111},                                      // 0 and 2 enabled, 1 addressed
  };
  for (const Case& c : cases) {
    test::TestMachine t;
    auto& m = t.machine;
    m.out(0xD8, c.control);
    EXPECT_EQ(m.in(0xD8), c.control);
    m.write8(kPlaneSegments[c.plane], 0x1234, 0xA5);
    EXPECT_EQ(planes_holding(m.video(), 0x1234, 0xA5), c.reached)
        << "control " << int(c.control) << " plane " << c.plane;
    EXPECT_EQ(planes_holding(m.video(), 0x1235, 0x00), 0b111u) << "neighbour touched";
  }
}

TEST(VideoMemory, FillAndMoveObeyPortAndWrapAtSegmentEnd) {
  platform::VideoMemory video;
  video.set_control(0x10);  // planes 1 and 2 also written
  video.fill(kPlaneSegments[0], 0xFFFE, 4, 0x5A);
  for (std::uint16_t o : {0xFFFE, 0xFFFF, 0x0000, 0x0001})
    EXPECT_EQ(planes_holding(video, o, 0x5A), 0b111u) << o;
  EXPECT_EQ(planes_holding(video, 0x0002, 0x00), 0b111u);

  video.set_control(0x70);
  auto* p0 = video.plane(0);
  for (int i = 0; i < 8; ++i) p0[0x100 + i] = static_cast<std::uint8_t>(i + 1);
  video.move(kPlaneSegments[0], 0x102, 0x100, 6);  // overlapping, forwards
  const std::uint8_t expected[] = {1, 2, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p0[0x100 + i], expected[i]) << i;
  EXPECT_EQ(video.plane(1)[0x102], 0x00) << "only the addressed plane";

  video.set_control(0x60);  // plane 0 also written while plane 2 is addressed
  video.plane(2)[0x200] = 0x11;
  video.plane(2)[0x201] = 0x22;
  video.move(kPlaneSegments[2], 0x201, 0x200, 2);
  EXPECT_EQ(video.plane(2)[0x202], 0x22);
  EXPECT_EQ(video.plane(2)[0x201], 0x11);
  EXPECT_EQ(video.plane(0)[0x201], 0x11) << "other planes get the addressed plane's bytes";
  EXPECT_EQ(video.plane(0)[0x202], 0x22);
}

TEST(VideoMemory, GenerationCountsEveryChange) {
  platform::VideoMemory video;
  auto g = video.generation();
  video.store(kPlaneSegments[0], 0, 1);
  video.fill(kPlaneSegments[1], 0, 10, 1);
  video.move(kPlaneSegments[2], 10, 0, 10);
  video.store(0xB000, 0, 1);  // not video memory
  EXPECT_EQ(video.generation(), g + 3);
  EXPECT_EQ(platform::plane_of(0xB000), -1);
  EXPECT_EQ(video.load(0xB000, 0), 0);
}

TEST(Machine, MemoryMap) {
  test::TestMachine t;
  auto& m = t.machine;
  std::uint16_t monitor = m.read16(0, platform::monitor::kSegmentPointer);
  EXPECT_EQ(monitor, platform::monitor::kSegment);
  m.write16(monitor, platform::monitor::kGlyphMask, 0x1234);
  EXPECT_EQ(m.monitor_data().read8(platform::monitor::kGlyphMask), 0x34) << "low byte first";
  EXPECT_EQ(m.read16(monitor, platform::monitor::kGlyphMask), 0x1234);
  m.write16(0xC000, 0x4000, 0xBEEF);
  EXPECT_EQ(m.video().plane(0)[0x4000], 0xEF);
  EXPECT_EQ(m.read8(0xC000, 0x4001), 0xBE);
  m.write8(0x2000, 5, 9);  // nothing there
  EXPECT_EQ(m.read8(0x2000, 5), 0);
  EXPECT_EQ(m.read8(monitor, 0x500), 0) << "beyond the monitor data";
}

TEST(Machine, PortsAndPortLog) {
  test::TestMachine t;
  auto& m = t.machine;
  EXPECT_EQ(m.in(0xD8), 0x70) << "power-on: each store reaches only its plane";
  EXPECT_EQ(m.in(0x40), 0xFF);
  m.out(0xDA, 0x3C);
  EXPECT_EQ(m.in(0xDA), 0x3C);
  m.out(0x40, 1);
  ASSERT_EQ(m.port_write_count(), 2u);
  EXPECT_EQ(m.port_write(0).port, 0xDA);
  EXPECT_EQ(m.port_write(0).value, 0x3C);
  EXPECT_EQ(m.port_write(1).port, 0x40);

  m.clear_port_log();
  constexpr std::size_t kExtra = 5;
  for (std::size_t i = 0; i < platform::Machine::kPortLogSize + kExtra; ++i)
    m.out(0xD8, static_cast<std::uint8_t>(i));
  EXPECT_EQ(m.port_write_count(), platform::Machine::kPortLogSize + kExtra);
  EXPECT_EQ(m.port_write(0).value, kExtra) << "oldest kept";
  EXPECT_EQ(m.port_write(platform::Machine::kPortLogSize - 1).value,
            static_cast<std::uint8_t>(platform::Machine::kPortLogSize + kExtra - 1));
}

}  // namespace

// The front end asks which character rows were reached since it last looked.
TEST(VideoMemoryRows, StoresFillsAndMovesMarkTheRowsTheyReach) {
  platform::VideoMemory video;
  video.take_dirty_rows();  // everything is dirty at power-on
  EXPECT_EQ(video.take_dirty_rows(), 0u);
  video.store(0xD000, 3 * 2048 + 5 * 128 + 7, 1);
  video.store(0xC000, 24 * 2048 + 8 * 128 + 79, 1);
  EXPECT_EQ(video.take_dirty_rows(), (1u << 3) | (1u << 24));
  video.fill(0xE000, 2 * 2048 + 2000, 100, 0xFF);  // runs into row 3
  EXPECT_EQ(video.take_dirty_rows(), (1u << 2) | (1u << 3));
  video.move(0xC000, 10 * 2048, 11 * 2048, 80);
  EXPECT_EQ(video.take_dirty_rows(), 1u << 10);
  video.fill(0xC000, 0xFFF0, 0x20, 0);  // wraps round 64 KiB
  EXPECT_EQ(video.take_dirty_rows(), ~0u);
  video.store(0x1234, 0, 1);  // not video memory
  EXPECT_EQ(video.take_dirty_rows(), 0u);
}

// Filling a row's glyph lines at once leaves the planes, the count of changes and the changed
// rows as the fills of each line of each plane do, whatever the port (each store reaching only
// its own plane, or others as well) and the fills. Where each store reaches only its own plane
// and each fill is 0 or 0xFF, the cells filled take forms, which say what their bytes are (the
// code byte as it was); nothing else has a form.
TEST(VideoMemoryRows, GlyphLinesFilledAsFillByFill) {
  struct Case {
    std::uint8_t control;
    std::uint8_t fill[3];
    bool formed;
  };
  const Case cases[] = {
      {0x70, {0xFF, 0x00, 0xFF}, true},  {0x70, {0x00, 0x00, 0x00}, true},
      {0x70, {0xFF, 0x5A, 0x00}, false}, {0x7F, {0xFF, 0x00, 0xFF}, true},
      {0x60, {0xFF, 0x00, 0xFF}, false}, {0x00, {0x00, 0xFF, 0x00}, false},
  };
  for (const Case& c : cases) {
    const std::uint8_t control = c.control;
    const std::uint8_t(&fill)[3] = c.fill;
    SCOPED_TRACE("port " + std::to_string(control) + ", fills " + std::to_string(fill[0]) + " " +
                 std::to_string(fill[1]) + " " + std::to_string(fill[2]));
    platform::VideoMemory at_once, by_fills;
    for (platform::VideoMemory* v : {&at_once, &by_fills}) {
      for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < platform::kPlaneSize; ++i)
          v->plane(p)[i] = static_cast<std::uint8_t>(i * 7 + p);
      v->take_dirty_rows();
      v->set_control(control);
    }
    const std::uint64_t before = by_fills.generation();
    at_once.fill_glyph_lines(7, 30, 50, fill);
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 9; ++k)
        by_fills.fill(kPlaneSegments[p], static_cast<std::uint16_t>(7 * 2048 + k * 128 + 30), 50,
                      fill[p]);
    EXPECT_EQ(at_once.generation() - before, by_fills.generation() - before);
    EXPECT_EQ(at_once.take_dirty_rows(), by_fills.take_dirty_rows());
    for (int cell = 0; cell < platform::kScreenCells; ++cell) {
      const bool filled = cell >= 7 * 80 + 30 && cell < 8 * 80;
      EXPECT_EQ(at_once.forms()[cell] != platform::kNoForm, c.formed && filled) << "cell " << cell;
    }
    EXPECT_TRUE(test::forms_match_bytes(at_once));
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(
          std::memcmp(std::as_const(at_once).plane(p), by_fills.plane(p), platform::kPlaneSize), 0)
          << "plane " << p;
  }
}

// A new font forgets the forms that name its glyphs and keeps those of cells all 0 or all 1 in
// each plane (the ROM's erase), which name none; every form kept says what the bytes are.
TEST(GlyphCells, ANewFontKeepsOnlyTheFormsOfSolidCells) {
  platform::VideoMemory video;
  std::vector<std::uint8_t> font_a(256 * 9), font_b(256 * 9);
  for (std::size_t i = 0; i < font_a.size(); ++i) {
    font_a[i] = static_cast<std::uint8_t>(i * 13 + 1);
    font_b[i] = static_cast<std::uint8_t>(i * 29 + 5);
  }
  video.set_control(0x70);
  const std::uint8_t fill[3] = {0x00, 0xFF, 0x00};
  video.fill_glyph_lines(3, 0, 80, fill);
  platform::GlyphStyle style;  // the glyph pass alone, into every plane
  style.passes[platform::GlyphStyle::kGlyph] = {true, 0x00, 0xC000};
  style.entry = 0x70;
  const std::uint8_t codes[] = {'A', 'B'};
  video.draw_glyphs(5, 0, codes, 2, style, font_a.data());
  video.draw_glyphs(6, 0, codes, 2, style, font_b.data());
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    const bool kept = cell / 80 == 3 || cell == 6 * 80 || cell == 6 * 80 + 1;
    EXPECT_EQ(video.forms()[cell] != platform::kNoForm, kept) << "cell " << cell;
  }
  EXPECT_TRUE(test::forms_match_bytes(video));
}

// A deferred run's forms are made sixteen cells at a time, with AVX2 where the processor has
// it: random runs drawn both ways leave the same forms, flags and, once stored, planes.
TEST(GlyphCells, WideAndPlainDeferredRunsAgree) {
  auto planes = std::make_unique<std::array<platform::PlaneBytes, 2>>();
  platform::GlyphCells wide((*planes)[0], true);
  platform::GlyphCells plain((*planes)[1], false);
  std::uint8_t font[256 * platform::kCellLines];
  std::mt19937 random(7);
  for (std::uint8_t& b : font) b = static_cast<std::uint8_t>(random());
  platform::GlyphStyle style;  // the glyph in every plane: each cell deferred
  style.passes[platform::GlyphStyle::kGlyph] = {true, 0x00, kPlaneSegments[0]};
  for (int step = 0; step < 400; ++step) {
    const auto row = static_cast<std::uint8_t>(random() % platform::kScreenRows);
    const auto column = static_cast<std::uint8_t>(random() % platform::kScreenColumns);
    const std::size_t count = 1 + random() % (platform::kScreenColumns - column);
    std::uint8_t codes[platform::kScreenColumns];
    for (std::size_t i = 0; i < count; ++i) codes[i] = static_cast<std::uint8_t>(random());
    style.attribute = static_cast<std::uint8_t>(random());
    wide.draw_glyphs(row, column, codes, count, style, font);
    plain.draw_glyphs(row, column, codes, count, style, font);
  }
  for (int cell = 0; cell < platform::kScreenCells; ++cell) {
    ASSERT_EQ(wide.forms()[cell], plain.forms()[cell]) << cell;
    ASSERT_EQ(wide.deferred(cell), plain.deferred(cell)) << cell;
  }
  EXPECT_NE(wide.forms()[0] | wide.forms()[1999], platform::kNoForm);
  wide.store_all();
  plain.store_all();
  EXPECT_EQ((*planes)[0], (*planes)[1]);
}

// The deferred cells of a row are noted as a mask of columns, in two words (columns 0-63 and
// 64-79). Reads, stores, fills and moves that reach part of a row's deferred cells, on both
// sides of the words' edge and across it, in random order between runs in a few attributes,
// leave every read, the forms and at last the planes as they are where each run is stored at
// once. Whole rows, partial runs and attributes mixed in a row all come up.
TEST(GlyphCells, PartsOfARowsDeferredCellsAreStoredBeforeTheyAreReached) {
  std::mt19937 random(64);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Columns near the words' edge more often than elsewhere.
  auto column = [&] { return pick(2) ? 60 + pick(8) : pick(80); };
  auto offset = [&] {
    return static_cast<std::uint16_t>(pick(platform::kScreenRows) * 2048 + pick(12) * 128 +
                                      column());
  };
  std::uint8_t font[256 * platform::kCellLines];
  for (std::uint8_t& b : font) b = static_cast<std::uint8_t>(random());
  platform::VideoMemory lazy, eager;
  platform::VideoMemory* both[] = {&lazy, &eager};
  platform::GlyphStyle style;  // the glyph in every plane: each cell deferred
  style.passes[platform::GlyphStyle::kGlyph] = {true, 0x00, kPlaneSegments[0]};
  style.entry = 0x70;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int kind = pick(8);
    const auto segment = kPlaneSegments[pick(3)];
    if (kind < 3) {  // a run, stored at once in eager
      const auto row = static_cast<std::uint8_t>(pick(platform::kScreenRows));
      const bool whole = pick(4) == 0;  // as the program redraws rows
      const auto first = static_cast<std::uint8_t>(whole ? 0 : column());
      const std::size_t count =
          whole ? 80 : 1 + static_cast<std::size_t>(pick(platform::kScreenColumns - first));
      std::uint8_t codes[platform::kScreenColumns];
      for (std::size_t i = 0; i < count; ++i) codes[i] = static_cast<std::uint8_t>(random());
      style.attribute = static_cast<std::uint8_t>(0x40 + pick(3));
      for (platform::VideoMemory* v : both) v->draw_glyphs(row, first, codes, count, style, font);
      eager.planes();
    } else if (kind == 3) {  // a load
      const std::uint16_t at = offset();
      ASSERT_EQ(lazy.load(segment, at), eager.load(segment, at)) << at;
    } else if (kind == 4) {  // a store or a fill across lines, in one plane or all three
      const std::uint16_t at = offset();
      const auto count = static_cast<std::uint16_t>(pick(3) ? 1 + pick(20) : 1 + pick(400));
      const auto value = static_cast<std::uint8_t>(random());
      const auto control = static_cast<std::uint8_t>(pick(2) ? 0x70 : 0x00);
      for (platform::VideoMemory* v : both) {
        v->set_control(control);
        if (count == 1)
          v->store(segment, at, value);
        else
          v->fill(segment, at, count, value);
      }
    } else if (kind == 5) {  // a move, from one part of the screen to another
      const std::uint16_t to = offset(), from = offset();
      const auto count = static_cast<std::uint16_t>(1 + pick(200));
      for (platform::VideoMemory* v : both) v->move(segment, to, from, count);
    } else {  // the ROM's fills of part of a row, solid or not, with the port either way
      const auto row = static_cast<std::uint8_t>(pick(platform::kScreenRows));
      const auto first = static_cast<std::uint8_t>(column());
      const auto count = static_cast<std::uint8_t>(1 + pick(platform::kScreenColumns - first));
      const std::uint8_t solid[3] = {0x00, 0xFF, 0x00}, patterned[3] = {0x00, 0x5A, 0xFF};
      const auto control = static_cast<std::uint8_t>(pick(4) ? 0x70 : 0x00);
      const std::uint8_t(&fill)[3] = pick(3) ? solid : patterned;
      for (platform::VideoMemory* v : both) {
        v->set_control(control);
        v->fill_glyph_lines(row, first, count, fill);
      }
    }
    for (int cell = 0; cell < platform::kScreenCells; ++cell)
      ASSERT_EQ(lazy.forms()[cell], eager.forms()[cell]) << "cell " << cell;
  }
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(std::memcmp(std::as_const(lazy).plane(p), std::as_const(eager).plane(p),
                          platform::kPlaneSize),
              0)
        << "plane " << p;
  EXPECT_TRUE(test::forms_match_bytes(lazy));
}
