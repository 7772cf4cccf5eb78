#include "terminal/terminal_strings.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/code_page.h"

namespace terminal {

namespace {

// The machine's colour numbers (bit 0 blue, bit 1 red, bit 2 green) as ANSI colour numbers
// (bit 0 red, bit 1 green, bit 2 blue).
constexpr int kAnsiColour[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// DECSCUSR shapes: 2 steady block, 4 steady underline.
constexpr int kBlockShape = 2;
constexpr int kUnderlineShape = 4;

}  // namespace

TerminalStrings::TerminalStrings(const TerminalCaps& caps, bool utf8) {
  build_tables(caps);
  build_glyphs(utf8);
  am = caps.am;
  xenl = caps.xenl;
  bce = caps.bce;
  csr_cap = caps.csr;
  if (caps.colors >= 8 && !caps.setaf.empty() && !caps.setab.empty())
    colour = Colour::full;
  else if (!caps.rev.empty() && !caps.sgr0.empty())
    colour = Colour::reverse;
  else
    colour = Colour::none;
  set_size(kRows, kColumns);
  // No move to the right costs less than this; writing as many bytes again never costs more.
  min_forward = kNever;
  for (Seq s : {cuf1, home, cr}) min_forward = std::min(min_forward, size_of(s));
  for (int n = 1; n <= kColumns; ++n) min_forward = std::min(min_forward, size_of(cuf[n]));
  for (int c = 0; c < kColumns; ++c) min_forward = std::min(min_forward, size_of(hpa[c]));
  for (const auto& row : cup)
    for (Seq s : row) min_forward = std::min(min_forward, size_of(s));
  build_relative();
}

void TerminalStrings::build_relative() {
  auto relative = [](Seq many, Seq one, int n) {
    Relative r{size_of(many), false};
    if (one.size && one.size * n < r.cost) r = {one.size * n, true};
    return r;
  };
  for (int n = 1; n <= kRows; ++n) {
    down[n] = relative(cud[n], cud1, n);
    up[n] = relative(cuu[n], cuu1, n);
  }
  for (int n = 1; n <= kColumns; ++n) {
    right[n] = relative(cuf[n], cuf1, n);
    left[n] = relative(cub[n], cub1, n);
  }
  // The steps as the writer weighs them: an address unless the relative step is shorter.
  auto step = [](Seq address, const Relative& r) {
    if (r.cost < size_of(address))
      return StepCost{r.cost, r.single ? Step::single : Step::parameter};
    return StepCost{size_of(address), Step::absolute};
  };
  for (int from = 0; from < kRows; ++from)
    for (int to = 0; to < kRows; ++to)
      row_steps[from][to] = from == to ? StepCost{0, Step::none}
                                       : step(vpa[to], to > from ? down[to - from] : up[from - to]);
  // From home: the step from row 0, after the home string.
  for (int r = 0; r < kRows; ++r)
    from_home[r] = {home.size ? home.size + row_steps[0][r].cost : kNever, row_steps[0][r].step};
  for (int c = 0; c < kColumns; ++c)
    from_left[c] = c == 0 ? StepCost{0, Step::none} : step(hpa[c], right[c]);
}

void TerminalStrings::set_size(int terminal_rows, int terminal_columns) {
  rows = terminal_rows;
  columns = terminal_columns;
  view_rows = std::min(rows, kRows);
  view_columns = std::min(columns, kColumns);
  // Writing the bottom right cell of an 80-column terminal that wraps at once would scroll it.
  // On a smaller one that wraps so, the last column stays unused instead.
  const bool full = rows >= kRows && columns >= kColumns;
  corner = am && !xenl && columns == kColumns && full;
  if (am && !xenl && !full && columns <= kColumns) view_columns = columns - 1;
  wraps = am && xenl && columns == kColumns;
}

Seq TerminalStrings::add(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 0xFFFF) return {};
  const Seq s{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint16_t>(bytes.size())};
  pool.append(bytes);
  return s;
}

// Formatted directly when the string compiled (the tables 797,730 instructions at start-up instead
// of 1,132,682 through an expansion into a string: docs/performance.md), else by the terminfo
// library.
Seq TerminalStrings::expand(const Parametrised& p, int a, int b) {
  if (p.cap.empty()) return {};
  if (p.form) {
    char bytes[ParameterForm::kMaxSize];
    return add(std::string_view(bytes, p.form->format(a, b, bytes)));
  }
  const char* s = expand_with_terminfo(p.cap, a, b);
  return s ? add(s) : Seq{};
}

// The most a frame can take: each cell a run of its own, with a move (never dearer than an
// address) and both colours before it; per row a clear to its end and colours; a band's move
// (two regions, an address, a line step per row); the cursor saved and restored.
std::size_t TerminalStrings::plan_capacity() const {
  std::size_t move = 0, colours = 0, region = 0;
  for (const auto& row : cup)
    for (Seq s : row) move = std::max<std::size_t>(move, s.size);
  for (int m = 0; m < 8; ++m)
    colours = std::max<std::size_t>(colours, setaf[m].size + setab[m].size);
  colours += sgr0.size + rev.size;
  for (const auto& top : csr)
    for (Seq s : top) region = std::max<std::size_t>(region, s.size);
  std::size_t line = std::max({dl1.size, il1.size, ind.size});
  for (int n = 1; n <= kRows; ++n)
    line = std::max<std::size_t>(line, std::max(dl[n].size, il[n].size));
  return kCells * (move + colours + sizeof(Glyph::bytes)) + kRows * (el.size + colours) +
         2 * region + 3 * move + 2 * kRows * line + sc.size + rc.size + colours;
}

// Every string a frame may send, expanded once. A cursor address in the ANSI form may leave out
// a parameter that is 1 (ESC [ ; 14 H is row 1, column 14), which saves a byte on the first
// row and column.
void TerminalStrings::build_tables(const TerminalCaps& caps) {
  pool.reserve(32768);
  const bool ansi_cup = caps.cup == "\x1b[%i%p1%d;%p2%dH";
  const Parametrised cup_cap(caps.cup);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (ansi_cup && (r == 0 || c == 0)) {
        char bytes[16] = "\x1b[";
        char* at = bytes + 2;
        if (r) at = std::to_chars(at, bytes + sizeof bytes, r + 1).ptr;
        if (c) {
          *at++ = ';';
          at = std::to_chars(at, bytes + sizeof bytes, c + 1).ptr;
        }
        *at++ = 'H';
        cup[r][c] = add(std::string_view(bytes, static_cast<std::size_t>(at - bytes)));
      } else {
        cup[r][c] = expand(cup_cap, r, c);
      }
    }
  const Parametrised hpa_cap(caps.hpa), vpa_cap(caps.vpa), cuf_cap(caps.cuf), cub_cap(caps.cub);
  for (int c = 0; c < kColumns; ++c) hpa[c] = expand(hpa_cap, c);
  for (int r = 0; r < kRows; ++r) vpa[r] = expand(vpa_cap, r);
  for (int n = 1; n <= kColumns; ++n) {
    cuf[n] = expand(cuf_cap, n);
    cub[n] = expand(cub_cap, n);
  }
  const Parametrised cud_cap(caps.cud), cuu_cap(caps.cuu), dl_cap(caps.dl), il_cap(caps.il);
  for (int n = 1; n <= kRows; ++n) {
    cud[n] = expand(cud_cap, n);
    cuu[n] = expand(cuu_cap, n);
    dl[n] = expand(dl_cap, n);
    il[n] = expand(il_cap, n);
  }
  const Parametrised csr_form(caps.csr);
  for (int top = 0; top < kRows; ++top)
    for (int bottom = top + 1; bottom < kRows; ++bottom)
      csr[top][bottom] = expand(csr_form, top, bottom);
  const Parametrised setaf_cap(caps.setaf), setab_cap(caps.setab);
  for (int m = 0; m < 8; ++m) {
    setaf[m] = expand(setaf_cap, kAnsiColour[m]);
    setab[m] = expand(setab_cap, kAnsiColour[m]);
  }
  const std::pair<Seq*, const std::string*> plain[] = {
      {&home, &caps.home},   {&cr, &caps.cr},       {&cud1, &caps.cud1}, {&cuu1, &caps.cuu1},
      {&cuf1, &caps.cuf1},   {&cub1, &caps.cub1},   {&el, &caps.el},     {&clear, &caps.clear},
      {&ed, &caps.ed},       {&dl1, &caps.dl1},     {&il1, &caps.il1},   {&ind, &caps.ind},
      {&ich1, &caps.ich1},   {&smam, &caps.smam},   {&sc, &caps.sc},     {&rc, &caps.rc},
      {&sgr0, &caps.sgr0},   {&op, &caps.op},       {&rev, &caps.rev},   {&smcup, &caps.smcup},
      {&rmcup, &caps.rmcup}, {&smkx, &caps.smkx},   {&rmkx, &caps.rmkx}, {&civis, &caps.civis},
      {&cnorm, &caps.cnorm}, {&cvvis, &caps.cvvis}, {&se, &caps.se},     {&bel, &caps.bel},
  };
  for (const auto& [seq, cap] : plain) *seq = add(*cap);
  paste_on = add(caps.paste_on);
  paste_off = add(caps.paste_off);
  const Parametrised ich_cap(caps.ich);
  min_insert = kNever;
  for (int n = 1; n <= kMaxInsert; ++n) {
    // In the ANSI form a count of 1 may be left out, as in ESC [ @.
    ich[n] = n == 1 && caps.ich == "\x1b[%p1%d@" ? add("\x1b[@") : expand(ich_cap, n);
    insert_cost[n] = std::min(ich1.size ? n * ich1.size : kNever, size_of(ich[n]));
    min_insert = std::min(min_insert, insert_cost[n] + n);
  }
  const Parametrised ss_cap(caps.ss);
  shape_block = expand(ss_cap, kBlockShape);
  shape_underline = expand(ss_cap, kUnderlineShape);
  // On leaving, the shape the terminal's user chose (shape 0), not Se's fixed one.
  if (shape_block.size) se = expand(ss_cap, 0);
}

void TerminalStrings::build_glyphs(bool utf8) {
  min_glyph = 4;
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs[static_cast<std::size_t>(code)];
    const auto c = static_cast<std::uint8_t>(code);
    const std::string_view bytes =
        utf8 ? console::code_page_utf8(c) : std::string_view(&console::code_page_ascii[c], 1);
    std::memcpy(g.bytes, bytes.data(), bytes.size());
    g.size = static_cast<std::uint8_t>(bytes.size());
    min_glyph = std::min(min_glyph, static_cast<int>(g.size));
  }
}

}  // namespace terminal
