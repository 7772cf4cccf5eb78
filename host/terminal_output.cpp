#include "host/terminal_output.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "console/code_page.h"

namespace host {

namespace {

constexpr int kNever = 1 << 20;  // the cost of what the terminal cannot do

// A packed cell is code | style << 8. Style: fg in bits 0-2 and bg in bits 3-5; a blank has
// kBlank set and fg 0, since its foreground does not show; kUnknown matches nothing that a
// frame wants (a cell erased in the terminal's own default colours, or never drawn).
constexpr int kBlank = 0x40;
constexpr int kUnknown = 0x80;

// The machine's colour numbers (bit 0 blue, bit 1 red, bit 2 green) as ANSI colour numbers
// (bit 0 red, bit 1 green, bit 2 blue).
constexpr int kAnsiColour[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// DECSCUSR shapes: 2 steady block, 4 steady underline.
constexpr int kBlockShape = 2;
constexpr int kUnderlineShape = 4;

// Rows are told apart by a hash of their packed cells, four to a 64-bit word.
constexpr std::uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t hash_step(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

constexpr int style_of(std::uint16_t cell) {
  return cell >> 8;
}
constexpr int bg_of(int style) {
  return (style >> 3) & 7;
}

// A terminfo string without its padding ("$<5>"), to be written straight to the terminal.
std::string without_padding(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      if (const char* close = std::strchr(s, '>')) {
        s = close;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

// A parameterised string expanded by the terminfo library (at the end of this file).
const char* expand_parameters(const std::string& cap, int a, int b);

}  // namespace

// --- the terminal's strings

TerminalCaps xterm_caps() {
  TerminalCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.home = "\x1b[H";
  c.cr = "\r";
  c.cud1 = "\n";
  c.cuu1 = "\x1b[A";
  c.cuf1 = "\x1b[C";
  c.cub1 = "\b";
  c.cud = "\x1b[%p1%dB";
  c.cuu = "\x1b[%p1%dA";
  c.cuf = "\x1b[%p1%dC";
  c.cub = "\x1b[%p1%dD";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.el = "\x1b[K";
  c.clear = "\x1b[H\x1b[2J";
  c.ed = "\x1b[J";
  c.dl1 = "\x1b[M";
  c.il1 = "\x1b[L";
  c.dl = "\x1b[%p1%dM";
  c.il = "\x1b[%p1%dL";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.ich = "\x1b[%p1%d@";
  c.ind = "\n";
  c.sc = "\0337";  // ESC 7
  c.rc = "\0338";  // ESC 8
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.sgr0 = "\x1b(B\x1b[m";
  c.op = "\x1b[39;49m";
  c.rev = "\x1b[7m";
  c.smcup = "\x1b[?1049h\x1b[22;0;0t";
  c.rmcup = "\x1b[?1049l\x1b[23;0;0t";
  c.smkx = "\x1b[?1h\x1b=";
  c.rmkx = "\x1b[?1l\x1b>";
  c.smam = "\x1b[?7h";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?12l\x1b[?25h";
  c.cvvis = "\x1b[?12;25h";
  c.ss = "\x1b[%p1%d q";
  c.se = "\x1b[2 q";
  c.bel = "\a";
  c.am = c.xenl = c.bce = true;
  c.colors = 256;
  return c;
}

TerminalOutput::Seq TerminalOutput::add(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 0xFFFF) return {};
  const Seq s{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint16_t>(bytes.size())};
  pool_.append(bytes);
  return s;
}

bool expand_plain_parameters(std::string_view cap, int a, int b, std::string& out) {
  out.clear();
  int p[2] = {a, b};
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] != '%') {
      out += cap[i];
      continue;
    }
    const std::string_view rest = cap.substr(i + 1);
    if (rest.starts_with('%')) {
      out += '%';
      i += 1;
    } else if (rest.starts_with('i')) {
      ++p[0];
      ++p[1];
      i += 1;
    } else if (rest.starts_with("p1%d") || rest.starts_with("p2%d")) {
      char digits[16];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, p[rest[1] - '1']);
      out.append(digits, end);
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

TerminalOutput::Seq TerminalOutput::expand(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  if (expand_plain_parameters(cap, a, b, expanded_)) return add(expanded_);
  const char* s = expand_parameters(cap, a, b);
  return s ? add(s) : Seq{};
}

void TerminalOutput::put(std::string& out, Seq s) const {
  out.append(pool_.data() + s.at, s.size);
}

void TerminalOutput::put(Writer& w, Seq s) const {
  std::memcpy(w.at, pool_.data() + s.at, s.size);
  w.at += s.size;
}

void TerminalOutput::put_glyph(Writer& w, std::uint16_t cell) const {
  const Glyph& g = glyphs_[cell & 0xFF];
  std::memcpy(w.at, g.bytes, sizeof g.bytes);
  w.at += g.size;
}

int TerminalOutput::size_of(Seq s) const {
  return s.size ? s.size : kNever;
}

TerminalOutput::TerminalOutput(const TerminalCaps& caps, bool utf8) {
  build_tables(caps);
  build_glyphs(utf8);
  am_ = caps.am;
  xenl_ = caps.xenl;
  bce_ = caps.bce;
  csr_cap_ = caps.csr;
  if (caps.colors >= 8 && !caps.setaf.empty() && !caps.setab.empty())
    colour_ = Colour::full;
  else if (!caps.rev.empty() && !caps.sgr0.empty())
    colour_ = Colour::reverse;
  else
    colour_ = Colour::none;
  build_styles();
  set_size(kRows, kColumns);
  const std::size_t capacity = plan_capacity();
  // Not cleared: a frame writes before it reads, and pages never written cost nothing.
  plan_a_ = std::make_unique_for_overwrite<char[]>(capacity);
  plan_b_ = std::make_unique_for_overwrite<char[]>(capacity);
  // No move to the right costs less than this; writing as many bytes again never costs more.
  min_forward_ = kNever;
  for (Seq s : {cuf1_, home_, cr_}) min_forward_ = std::min(min_forward_, size_of(s));
  for (int n = 1; n <= kColumns; ++n) min_forward_ = std::min(min_forward_, size_of(cuf_[n]));
  for (int c = 0; c < kColumns; ++c) min_forward_ = std::min(min_forward_, size_of(hpa_[c]));
  for (const auto& row : cup_)
    for (Seq s : row) min_forward_ = std::min(min_forward_, size_of(s));
}

// The most a frame can take: each cell a run of its own, with a move (never dearer than an
// address) and both colours before it; per row a clear to its end and colours; a band's move
// (two regions, an address, a line step per row); the cursor saved and restored.
std::size_t TerminalOutput::plan_capacity() const {
  std::size_t move = 0, colours = 0, region = 0;
  for (const auto& row : cup_)
    for (Seq s : row) move = std::max<std::size_t>(move, s.size);
  for (int m = 0; m < 8; ++m)
    colours = std::max<std::size_t>(colours, setaf_[m].size + setab_[m].size);
  colours += sgr0_.size + rev_.size;
  for (const auto& top : csr_)
    for (Seq s : top) region = std::max<std::size_t>(region, s.size);
  std::size_t line = std::max({dl1_.size, il1_.size, ind_.size});
  for (int n = 1; n <= kRows; ++n)
    line = std::max<std::size_t>(line, std::max(dl_[n].size, il_[n].size));
  return kCells * (move + colours + sizeof(Glyph::bytes)) + kRows * (el_.size + colours) +
         2 * region + 3 * move + 2 * kRows * line + sc_.size + rc_.size + colours;
}

// Every string a frame may send, expanded once. A cursor address in the ANSI form may leave out
// a parameter that is 1 (ESC [ ; 14 H is row 1, column 14), which saves a byte on the first
// row and column.
void TerminalOutput::build_tables(const TerminalCaps& caps) {
  pool_.reserve(32768);
  const bool ansi_cup = caps.cup == "\x1b[%i%p1%d;%p2%dH";
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (ansi_cup && (r == 0 || c == 0)) {
        const std::string row = r ? std::to_string(r + 1) : "";
        const std::string column = c ? ";" + std::to_string(c + 1) : "";
        cup_[r][c] = add("\x1b[" + row + column + "H");
      } else {
        cup_[r][c] = expand(caps.cup, r, c);
      }
    }
  for (int c = 0; c < kColumns; ++c) hpa_[c] = expand(caps.hpa, c);
  for (int r = 0; r < kRows; ++r) vpa_[r] = expand(caps.vpa, r);
  for (int n = 1; n <= kColumns; ++n) {
    cuf_[n] = expand(caps.cuf, n);
    cub_[n] = expand(caps.cub, n);
  }
  for (int n = 1; n <= kRows; ++n) {
    cud_[n] = expand(caps.cud, n);
    cuu_[n] = expand(caps.cuu, n);
    dl_[n] = expand(caps.dl, n);
    il_[n] = expand(caps.il, n);
  }
  for (int top = 0; top < kRows; ++top)
    for (int bottom = top + 1; bottom < kRows; ++bottom)
      csr_[top][bottom] = expand(caps.csr, top, bottom);
  for (int m = 0; m < 8; ++m) {
    setaf_[m] = expand(caps.setaf, kAnsiColour[m]);
    setab_[m] = expand(caps.setab, kAnsiColour[m]);
  }
  const std::pair<Seq*, const std::string*> plain[] = {
      {&home_, &caps.home},   {&cr_, &caps.cr},       {&cud1_, &caps.cud1}, {&cuu1_, &caps.cuu1},
      {&cuf1_, &caps.cuf1},   {&cub1_, &caps.cub1},   {&el_, &caps.el},     {&clear_, &caps.clear},
      {&ed_, &caps.ed},       {&dl1_, &caps.dl1},     {&il1_, &caps.il1},   {&ind_, &caps.ind},
      {&ich1_, &caps.ich1},   {&smam_, &caps.smam},   {&sc_, &caps.sc},     {&rc_, &caps.rc},
      {&sgr0_, &caps.sgr0},   {&op_, &caps.op},       {&rev_, &caps.rev},   {&smcup_, &caps.smcup},
      {&rmcup_, &caps.rmcup}, {&smkx_, &caps.smkx},   {&rmkx_, &caps.rmkx}, {&civis_, &caps.civis},
      {&cnorm_, &caps.cnorm}, {&cvvis_, &caps.cvvis}, {&se_, &caps.se},     {&bel_, &caps.bel},
  };
  for (const auto& [seq, cap] : plain) *seq = add(*cap);
  for (int n = 1; n <= kMaxInsert; ++n) {
    // In the ANSI form a count of 1 may be left out, as in ESC [ @.
    ich_[n] = n == 1 && caps.ich == "\x1b[%p1%d@" ? add("\x1b[@") : expand(caps.ich, n);
    insert_cost_[n] = std::min(ich1_.size ? n * ich1_.size : kNever, size_of(ich_[n]));
  }
  shape_block_ = expand(caps.ss, kBlockShape);
  shape_underline_ = expand(caps.ss, kUnderlineShape);
}

void TerminalOutput::build_glyphs(bool utf8) {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[static_cast<std::size_t>(code)];
    const auto c = static_cast<std::uint8_t>(code);
    const std::string_view bytes =
        utf8 ? console::code_page_utf8(c) : std::string_view(&console::code_page_ascii[c], 1);
    std::memcpy(g.bytes, bytes.data(), bytes.size());
    g.size = static_cast<std::uint8_t>(bytes.size());
  }
}

// --- taking over and giving back

void TerminalOutput::set_size(int rows, int columns) {
  if (rows != rows_ || columns != columns_) invalidate();
  rows_ = rows;
  columns_ = columns;
  // Writing the bottom right cell of an 80-column terminal that wraps at once would scroll it.
  corner_ = am_ && !xenl_ && columns_ == kColumns;
  wraps_ = am_ && xenl_ && columns_ == kColumns;
}

void TerminalOutput::enter(std::string& out) {
  put(out, smcup_);
  put(out, smkx_);
  invalidate();
}

void TerminalOutput::leave(std::string& out) const {
  out += leave_bytes();
}

std::string TerminalOutput::leave_bytes() const {
  std::string bytes;
  if (!csr_cap_.empty())
    if (const char* s = expand_parameters(csr_cap_, 0, rows_ - 1)) bytes += s;
  for (Seq s : {sgr0_, op_, cnorm_, se_, rmkx_, rmcup_}) put(bytes, s);
  return bytes;
}

void TerminalOutput::invalidate() {
  invalid_ = true;
  pen_ = Pen{};
  look_known_ = false;
}

void TerminalOutput::bell(std::string& out) const {
  put(out, bel_);
}

void TerminalOutput::notice(std::string_view text, std::string& out) {
  put(out, sgr0_);
  if (clear_.size) {
    put(out, clear_);
  } else {
    put(out, home_);
    put(out, ed_);
  }
  out.append(text);
  invalidate();
}

// --- cells

// The style of each kind of cell, in the colours the terminal can show.
void TerminalOutput::build_styles() {
  for (int blank = 0; blank < 2; ++blank)
    for (int fg = 0; fg < 8; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        int style = 0;
        switch (colour_) {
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
}

std::uint16_t TerminalOutput::pack(const console::Cell& cell) const {
  const std::uint16_t kind = codes_[cell.code];  // the code, or 0x20 and 128 for a blank
  return static_cast<std::uint16_t>(
      (kind & 0xFF) |
      styles_[static_cast<std::size_t>((kind >> 8) + (cell.fg & 7) * 8 + (cell.bg & 7))]);
}

// Erasing (a clear, a clear to the end of the row, lines deleted or inserted) leaves blanks in
// the background in force where the terminal does that, else in its own default colours, which
// are not known. Reverse video is switched off before erasing.
std::uint16_t TerminalOutput::erased(int bg) const {
  int style = kBlank;
  if (colour_ == Colour::full) style = bce_ ? kBlank | bg << 3 : kUnknown;
  return static_cast<std::uint16_t>(0x20 | style << 8);
}

// Whether the cell can be written with the colours in force.
bool TerminalOutput::fits_pen(const Pen& pen, std::uint16_t cell) const {
  const int style = style_of(cell);
  if (style & kBlank) return bg_of(style) == pen.bg;
  return pen.fg >= 0 && pen.bg >= 0 && style == (pen.fg | pen.bg << 3);
}

int TerminalOutput::next_changed(int base, int from) const {
  int c = from;
  for (; c < kColumns && (c & 3); ++c)
    if (changed(base + c)) return c;
  for (; c < kColumns; c += 4)  // four cells at a time, to the word that differs
    if (std::memcmp(&want_[static_cast<std::size_t>(base + c)],
                    &shown_[static_cast<std::size_t>(base + c)], 4 * sizeof(std::uint16_t)) != 0)
      break;
  for (; c < kColumns; ++c)
    if (changed(base + c)) return c;
  return kColumns;
}

int TerminalOutput::last_changed(int base) const {
  int c = kColumns;
  while (c > 0 && std::memcmp(&want_[static_cast<std::size_t>(base + c - 4)],
                              &shown_[static_cast<std::size_t>(base + c - 4)],
                              4 * sizeof(std::uint16_t)) == 0)
    c -= 4;
  while (c > 0 && !changed(base + c - 1)) --c;
  return c - 1;
}

bool TerminalOutput::changed(int index) const {
  return want_[static_cast<std::size_t>(index)] != shown_[static_cast<std::size_t>(index)] &&
         !(corner_ && index == kCells - 1);
}

int TerminalOutput::count_differing(const std::uint16_t* a, const std::uint16_t* b) {
  int n = 0;
  for (int c = 0; c < kColumns; ++c) n += a[c] != b[c];
  return n;
}

std::uint64_t TerminalOutput::row_hash(const std::uint16_t* row) {
  std::uint64_t h = kHashSeed;
  for (int i = 0; i < kColumns; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, row + i, sizeof word);
    h = hash_step(h, word);
  }
  return h;
}

// --- a frame

// 1. Take the new cells; pack the rows that differ from the last frame's.
// 2. After invalidate: reset the attributes and scroll region, clear. Else find a band of rows
//    that moved and move it in the terminal, or clear when most cells become blank, whichever
//    saves more.
// 3. Draw what still differs, rows top to bottom with the cursor's row last; in a frame of a few
//    rows also in the other orders; send the shortest. Each leaves the cursor where it must be.
// 4. The cursor's look.
void TerminalOutput::frame(const Cells& cells, const Cursor& wanted, std::string& out,
                           std::uint32_t rows) {
  Cursor cursor = wanted;
  cursor.row = std::clamp(cursor.row, 0, kRows - 1);
  cursor.column = std::clamp(cursor.column, 0, kColumns - 1);
  take_cells(cells, rows);
  Scroll scroll;
  if (invalid_) {
    start_over(out);
    mark_dirty(true);
  } else {
    mark_dirty(false);
    scroll = find_scroll();
    const int clearing = clear_benefit();
    if (clearing > 0 && clearing >= scroll.benefit) {
      scroll = Scroll{};
      clear_screen(out);
      mark_dirty(true);
    } else if (scroll.active) {
      apply_scroll(scroll);
      mark_dirty(true);
    }
  }
  const Pen before = pen_;
  const int dirty_rows = static_cast<int>(std::count(dirty_.begin(), dirty_.end(), true));
  if (dirty_rows > 0 || pen_.row != cursor.row || pen_.column != cursor.column) {
    char* best = plan_a_.get();
    char* spare = plan_b_.get();
    Writer a{best, before};
    plan(a, scroll, cursor, Order::in_order);
    std::size_t size = static_cast<std::size_t>(a.at - best);
    pen_ = a.pen;
    // In a frame of a few rows the moves are most of the bytes: try the other orders.
    if (dirty_rows > 0 && dirty_rows <= 4) {
      for (Order order : {Order::nearest, Order::saving}) {
        if (order == Order::saving && !(sc_.size && rc_.size)) continue;
        Writer b{spare, before};
        plan(b, scroll, cursor, order);
        const auto b_size = static_cast<std::size_t>(b.at - spare);
        if (b_size >= size) continue;
        size = b_size;
        pen_ = b.pen;
        std::swap(best, spare);
      }
    }
    out.append(best, size);
    for (int r = 0; r < kRows; ++r) {
      if (!dirty_[r]) continue;
      std::memcpy(&shown_[r * kColumns], &want_[r * kColumns], kColumns * sizeof(std::uint16_t));
      shown_hash_[r] = want_hash_[r];
    }
    if (corner_ && dirty_[kRows - 1]) {
      // The bottom right cell was not written: what it shows is not known.
      shown_[kCells - 1] = static_cast<std::uint16_t>(0x20 | kUnknown << 8);
      shown_hash_[kRows - 1] = row_hash(&shown_[(kRows - 1) * kColumns]);
    }
  }
  show_look(cursor, out);
}

// 1. Note the rows whose cells differ from the last frame's.
// 2. When several do (a band moved, most likely), keep the last frame's rows: a row that moved
//    by a line or two is then copied packed instead of packed again.
// 3. Pack the others, hashing them as they are packed (as row_hash does), and note the span of
//    cells a cleared row would need drawn.
void TerminalOutput::take_cells(const Cells& cells, std::uint32_t rows) {
  constexpr std::size_t kRowBytes = kColumns * sizeof(console::Cell);
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    taken_[r] = !have_cells_ ||
                ((rows >> r & 1u) &&
                 std::memcmp(&cells[static_cast<std::size_t>(r * kColumns)],
                             &last_cells_[static_cast<std::size_t>(r * kColumns)], kRowBytes) != 0);
    count += taken_[r];
  }
  const bool moved = have_cells_ && count >= 2;
  if (moved) {
    before_cells_ = last_cells_;
    before_want_ = want_;
    before_hash_ = want_hash_;
    before_span_ = span_;
  }
  for (int r = 0; r < kRows; ++r) {
    if (!taken_[r]) continue;
    const console::Cell* row = &cells[static_cast<std::size_t>(r * kColumns)];
    std::memcpy(&last_cells_[static_cast<std::size_t>(r * kColumns)], row, kRowBytes);
    std::uint16_t* packed = &want_[static_cast<std::size_t>(r * kColumns)];
    int from = -1;
    for (int d : {1, -1, 2, -2})
      if (moved && r + d >= 0 && r + d < kRows &&
          std::memcmp(row, &before_cells_[static_cast<std::size_t>((r + d) * kColumns)],
                      kRowBytes) == 0) {
        from = r + d;
        break;
      }
    if (from >= 0) {
      std::memcpy(packed, &before_want_[static_cast<std::size_t>(from * kColumns)],
                  kColumns * sizeof(std::uint16_t));
      want_hash_[r] = before_hash_[from];
      span_[r] = before_span_[from];
      continue;
    }
    const std::uint16_t blank = erased(0);
    std::uint64_t h = kHashSeed;
    int first = kColumns, last = -1;
    for (int c = 0; c < kColumns; c += 4) {
      const std::uint16_t p[4] = {pack(row[c]), pack(row[c + 1]), pack(row[c + 2]),
                                  pack(row[c + 3])};
      const std::uint64_t word =
          p[0] | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 32 | std::uint64_t{p[3]} << 48;
      std::memcpy(packed + c, &word, sizeof word);
      h = hash_step(h, word);
      for (int k = 0; k < 4; ++k)
        if (p[k] != blank) {
          first = std::min(first, c + k);
          last = c + k;
        }
    }
    want_hash_[r] = h;
    span_[r] = {static_cast<std::int8_t>(first), static_cast<std::int8_t>(last)};
  }
  have_cells_ = true;
}

// A row differs from what the terminal shows only when it came new in this frame, or when what
// the terminal shows changed (a clear, a band moved): after a frame it shows every row.
void TerminalOutput::mark_dirty(bool all_rows) {
  for (int r = 0; r < kRows; ++r) {
    const int width = corner_ && r == kRows - 1 ? kColumns - 1 : kColumns;
    dirty_[r] = (all_rows || taken_[r]) &&
                std::memcmp(&want_[r * kColumns], &shown_[r * kColumns],
                            static_cast<std::size_t>(width) * sizeof(std::uint16_t)) != 0;
  }
}

// Plain attributes, wrapping at the margin, and the scroll region over the 25 rows (the whole
// screen, or the top of a taller one, so that moving lines never touches the rows below); then a
// clear.
void TerminalOutput::start_over(std::string& out) {
  pen_ = Pen{};
  if (colour_ != Colour::none) put(out, sgr0_);
  if (colour_ == Colour::reverse) pen_.fg = pen_.bg = 0;
  put(out, smam_);
  put(out, csr_[0][kRows - 1]);
  pen_.region_top = 0;
  clear_screen(out);
  invalid_ = false;
}

// What clearing the screen first saves, in bytes about: per row, the span from the first to the
// last cell to draw and a move to it, without the clear and after it. Worth a look only when
// many rows change.
int TerminalOutput::clear_benefit() const {
  if (std::count(dirty_.begin(), dirty_.end(), true) < kRows / 3) return 0;
  constexpr int kMove = 4;
  int without = 0, with = size_of(clear_.size ? clear_ : ed_);
  for (int r = 0; r < kRows; ++r) {
    if (dirty_[r])
      without += last_changed(r * kColumns) - next_changed(r * kColumns, 0) + 1 + kMove;
    if (span_[r].last >= 0) with += span_[r].last - span_[r].first + 1 + kMove;
  }
  return without - with;
}

void TerminalOutput::clear_screen(std::string& out) {
  Writer w{plan_a_.get(), pen_};
  set_erase_bg(w, 0);
  if (clear_.size) {
    put(w, clear_);
  } else {
    put(w, home_);
    put(w, ed_);
  }
  out.append(plan_a_.get(), static_cast<std::size_t>(w.at - plan_a_.get()));
  w.pen.row = w.pen.column = 0;
  pen_ = w.pen;
  shown_.fill(erased(0));
  shown_hash_.fill(row_hash(&shown_[0]));
}

// A band of rows that shows, shifted, what the terminal shows. For each shift up and down, the
// runs of changed rows whose hash matches their source row, each as a band of its own and
// stretched to the last row (where moving lines costs least, and a row that differs in a cell
// or two is cheap to mend). A band is worth moving when the cells it saves drawing outweigh the
// rows it clears and the cost of the move. The best one's matching rows are checked cell by
// cell.
TerminalOutput::Scroll TerminalOutput::find_scroll() const {
  Scroll best;
  if (std::count(dirty_.begin(), dirty_.end(), true) < 2) return best;
  // Per row, the cells to draw over what is shown, and over a cleared row (when needed).
  int diff[kRows], fresh[kRows], changed_rows[kRows], count = 0;
  for (int r = 0; r < kRows; ++r) {
    diff[r] = 0;
    fresh[r] = -1;
    if (!dirty_[r]) continue;
    diff[r] = count_differing(&want_[r * kColumns], &shown_[r * kColumns]);
    changed_rows[count++] = r;
  }
  auto over_cleared = [&](int r) {
    if (fresh[r] < 0) {
      std::uint16_t cleared[kColumns];
      std::fill_n(cleared, kColumns, erased(0));
      fresh[r] = count_differing(&want_[r * kColumns], cleared);
    }
    return fresh[r];
  };
  auto consider = [&](int top, int bottom, int shift, bool up) {
    if (!can_scroll(top, bottom, up)) return;
    int benefit = -band_cost(top, bottom, up);
    const int from = up ? shift : -shift;
    const int moved_top = up ? top : top + shift, moved_bottom = up ? bottom - shift : bottom;
    for (int r = moved_top; r <= moved_bottom; ++r) {
      benefit += diff[r];
      if (want_hash_[r] != shown_hash_[r + from])
        benefit -= count_differing(&want_[r * kColumns], &shown_[(r + from) * kColumns]);
    }
    const int first_new = up ? bottom - shift + 1 : top;
    for (int r = first_new; r < first_new + shift; ++r) benefit += diff[r] - over_cleared(r);
    if (benefit > best.benefit) best = {true, up, top, bottom, shift, 0, benefit};
  };
  // The shifts worth a look: those by which some changed row could have come from a row shown
  // with its hash (bit shift for up, bit 32 + shift for down).
  std::uint64_t shifts = 0;
  for (int k = 0; k < count; ++k) {
    const int r = changed_rows[k];
    for (int s = 0; s < kRows; ++s)
      if (s != r && shown_hash_[s] == want_hash_[r])
        shifts |= s > r ? std::uint64_t{1} << (s - r) : std::uint64_t{1} << (32 + r - s);
  }
  for (int shift = 1; shift < kRows; ++shift) {
    for (bool up : {true, false}) {
      if (!(shifts >> (up ? shift : 32 + shift) & 1u)) continue;
      const int from = up ? shift : -shift;  // a row's source, relative to it
      const int first = up ? 0 : shift, last = up ? kRows - 1 - shift : kRows - 1;
      auto matches = [&](int r) { return want_hash_[r] == shown_hash_[r + from]; };
      int b = -1;  // the end of the last run
      for (int k = 0; k < count; ++k) {
        // A run through a changed row that matches; the rows around it that match too.
        const int i = changed_rows[k];
        if (i <= b || i < first || i > last || !matches(i)) continue;
        int a = i;
        while (a > first && matches(a - 1)) --a;
        for (b = i; b < last && matches(b + 1);) ++b;
        const int top = up ? a : a - shift, bottom = up ? b + shift : b;
        consider(top, bottom, shift, up);
        if (bottom < kRows - 1) consider(top, kRows - 1, shift, up);
      }
    }
  }
  if (!best.active) return best;
  const int from = best.up ? best.shift : -best.shift;
  const int moved_top = best.up ? best.top : best.top + best.shift;
  const int moved_bottom = best.up ? best.bottom - best.shift : best.bottom;
  for (int r = moved_top; r <= moved_bottom; ++r)
    if (want_hash_[r] == shown_hash_[r + from] &&
        std::memcmp(&want_[r * kColumns], &shown_[(r + from) * kColumns],
                    kColumns * sizeof(std::uint16_t)) != 0)
      return Scroll{};  // two rows with the same hash: no move this time
  if (colour_ == Colour::full) {
    // Clear in the background that the first row coming in wants, when it ends in a blank.
    const int first_new = best.up ? best.bottom - best.shift + 1 : best.top;
    const std::uint16_t last = want_[static_cast<std::size_t>(first_new * kColumns + kColumns - 1)];
    if (style_of(last) & kBlank) best.erase_bg = bg_of(style_of(last));
  }
  return best;
}

// About what moving the band costs: least for a band to the last row from the top of the scroll
// region (line feeds on the last row), more where the region must be set or lines deleted.
int TerminalOutput::band_cost(int top, int bottom, bool up) const {
  if (bottom != kRows - 1) return 24;
  if (up && top == pen_.region_top && ind_.size) return 4;
  return 10;
}

// Lines move within the scroll region (which the engine keeps from some row to the last): a
// band must lie in it, or the terminal must be able to set it. A taller terminal needs a region
// over the screen's rows, so that the rows below never move.
bool TerminalOutput::can_scroll(int top, int bottom, bool up) const {
  if (rows_ != kRows && !csr_[0][kRows - 1].size) return false;
  if (top < std::max(pen_.region_top, 0) && !csr_[top][kRows - 1].size) return false;
  const bool remove = dl1_.size || dl_[1].size, insert = il1_.size || il_[1].size;
  if (bottom == kRows - 1) return up ? remove || (ind_.size && csr_[top][kRows - 1].size) : insert;
  return (csr_[top][bottom].size && (up ? remove : insert)) || (remove && insert);
}

void TerminalOutput::apply_scroll(const Scroll& s) {
  auto copy_row = [this](int to, int from) {
    std::memcpy(&shown_[to * kColumns], &shown_[from * kColumns], kColumns * sizeof(std::uint16_t));
    shown_hash_[to] = shown_hash_[from];
  };
  auto clear_row = [this, &s](int r) {
    std::fill_n(&shown_[r * kColumns], kColumns, erased(s.erase_bg));
    shown_hash_[r] = row_hash(&shown_[r * kColumns]);
  };
  if (s.up) {
    for (int r = s.top; r <= s.bottom - s.shift; ++r) copy_row(r, r + s.shift);
    for (int r = s.bottom - s.shift + 1; r <= s.bottom; ++r) clear_row(r);
  } else {
    for (int r = s.bottom; r >= s.top + s.shift; --r) copy_row(r, r - s.shift);
    for (int r = s.top; r < s.top + s.shift; ++r) clear_row(r);
  }
}

// 1. in_order: the rows above a moved band first (moving lines does not touch them), the band's
//    move, the rows below; nearest and saving: the band's move first.
// 2. saving: the cursor's row, with the cursor saved where it must end.
// 3. The other rows: in order, or nearest first.
// 4. The cursor's row and the cursor to its place; or the cursor restored.
void TerminalOutput::plan(Writer& w, const Scroll& s, const Cursor& cursor, Order order) const {
  std::array<bool, kRows> left = dirty_;
  left[cursor.row] = false;
  if (order == Order::in_order) {
    const int split = s.active ? s.top : kRows;
    for (int r = 0; r < split; ++r)
      if (left[r]) draw_row(w, r, -1);
    if (s.active) draw_scroll(w, s);
    for (int r = split; r < kRows; ++r)
      if (left[r]) draw_row(w, r, -1);
  } else {
    if (s.active) draw_scroll(w, s);
    if (order == Order::saving) draw_row(w, cursor.row, cursor.column);
    draw_nearest_first(w, left);
  }
  if (order == Order::saving) {
    restore(w, cursor);
    return;
  }
  if (dirty_[cursor.row]) draw_row(w, cursor.row, -1);
  move(w, cursor.row, cursor.column);
}

// The rows marked in left, each time the one whose first changed cell is the cheapest to reach.
void TerminalOutput::draw_nearest_first(Writer& w, std::array<bool, kRows>& left) const {
  for (;;) {
    int next = -1, cheapest = kNever + 1;
    for (int r = 0; r < kRows; ++r) {
      if (!left[r]) continue;
      const int column = std::min(next_changed(r * kColumns, 0), kColumns - 1);
      const int cost =
          w.pen.row == r && w.pen.column == column ? 0 : plan_motion(w.pen, r, column).cost;
      if (cost < cheapest) {
        cheapest = cost;
        next = r;
      }
    }
    if (next < 0) return;
    draw_row(w, next, -1);
    left[next] = false;
  }
}

void TerminalOutput::show_look(const Cursor& cursor, std::string& out) {
  if (look_known_ && look_.visible == cursor.visible &&
      (!cursor.visible || look_.shape == cursor.shape))
    return;
  const bool block = cursor.shape == platform::CursorShape::block;
  if (!cursor.visible) {
    put(out, civis_);
  } else if (shape_block_.size) {
    if (!look_known_ || !look_.visible) put(out, cnorm_);
    put(out, block ? shape_block_ : shape_underline_);
  } else {
    // Without shapes: the "very visible" cursor (often a block) and the normal one.
    put(out, block && cvvis_.size ? cvvis_ : cnorm_);
  }
  look_known_ = true;
  look_ = cursor;
}

// --- drawing

// 1. The row's blank tail: the cells from the last one leftwards that are blanks like it.
// 2. Each run of changed cells in turn: move to it and write it. From where a run reaches the
//    tail, the row is cleared to its end instead when that is shorter. At the first run, cells
//    inserted there may cost less (insert_pays).
// 3. With waypoint >= 0, the pen stops at (row, waypoint) on the way and saves the cursor.
void TerminalOutput::draw_row(Writer& w, int row, int waypoint) const {
  const int base = row * kColumns;
  const std::uint16_t last = want_[static_cast<std::size_t>(base + kColumns - 1)];
  int tail = kColumns;
  if (style_of(last) & kBlank) {
    tail = kColumns - 1;
    while (tail > 0 && want_[static_cast<std::size_t>(base + tail - 1)] == last) --tail;
  }
  const int tail_bg = bg_of(style_of(last));
  const int last_change = last_changed(base);  // the row's cells stay as they are meanwhile
  // Cells are inserted only where the row's first change begins, as where a line is typed
  // into: a row that changed in many places would try it at every run.
  bool first_run = true;
  for (int column = 0;;) {
    const int start = next_changed(base, column);
    if (waypoint >= 0 && waypoint <= start) {
      move(w, row, waypoint);
      save(w);
      waypoint = -1;
    }
    if (start == kColumns) break;
    // In the tail, erase from where the pen stands if it stands there already.
    const int at =
        w.pen.row == row && w.pen.column >= tail && w.pen.column <= start ? w.pen.column : start;
    if (start >= tail && erase_pays(w, row, at, tail_bg)) {
      move(w, row, at);
      set_erase_bg(w, tail_bg);
      put(w, el_);
      if (waypoint >= 0) {
        move(w, row, waypoint);
        save(w);
      }
      break;
    }
    const int k = first_run ? insert_pays(row, start, last_change) : 0;
    if (w.pen.row == row && w.pen.column < start &&
        rewrite_cost(w.pen, row, w.pen.column, start, min_forward_) <= min_forward_) {
      // A short gap of cells that show right: no move is cheaper than writing them again.
      put_horizontal(w, Step::rewrite, row, w.pen.column, start);
      w.pen.column = start;
    } else {
      // The late wrap holds only when a character comes next, not an insertion; and it may be
      // lost to a colour change (some terminals forget it): only in colour.
      move(w, row, start, k == 0 && fits_pen(w.pen, want_[static_cast<std::size_t>(base + start)]));
    }
    if (k > 0) {
      draw_insertion(w, row, start, k, waypoint);
      return;
    }
    first_run = false;
    int end = start;
    for (; end < kColumns && changed(base + end); ++end) {
      if (end == tail && end > start && erase_pays(w, row, end, tail_bg)) break;
      if (end == waypoint) {
        w.pen.column = end;
        save(w);
        waypoint = -1;
      }
      put_cell(w, want_[static_cast<std::size_t>(base + end)]);
    }
    end_run(w, end);
    column = end;
  }
}

void TerminalOutput::put_cell(Writer& w, std::uint16_t cell) const {
  if (!fits_pen(w.pen, cell)) set_colours(w, cell);
  put_glyph(w, cell);
}

void TerminalOutput::end_run(Writer& w, int end) const {
  w.pen.column = end;
  if (end == kColumns && columns_ == kColumns && am_ && !xenl_) {
    ++w.pen.row;  // it wrapped at once (never on the last row: that cell is not written)
    w.pen.column = 0;
  }
}

// The row from start on, with k cells inserted there: the rest of the row moves right by k
// cells in the terminal, the k cells are written, then the cells that the shift leaves wrong
// (a mark in the last column, say). The cursor is saved at waypoint (>= 0) on the way.
void TerminalOutput::draw_insertion(Writer& w, int row, int start, int k, int waypoint) const {
  const std::uint16_t* want = &want_[static_cast<std::size_t>(row * kColumns)];
  const std::uint16_t* shown = &shown_[static_cast<std::size_t>(row * kColumns)];
  if (ich1_.size && k * ich1_.size <= size_of(ich_[k]))
    for (int i = 0; i < k; ++i) put(w, ich1_);
  else
    put(w, ich_[k]);
  for (int c = start; c <= start + k; ++c) {
    if (c == waypoint) {
      w.pen.column = c;
      save(w);
      waypoint = -1;
    }
    if (c < start + k) put_cell(w, want[c]);
  }
  w.pen.column = start + k;
  for (int c = start + k; c < kColumns;) {
    if (want[c] == shown[c - k]) {
      ++c;
      continue;
    }
    move(w, row, c, fits_pen(w.pen, want[c]));
    for (; c < kColumns && want[c] != shown[c - k]; ++c) put_cell(w, want[c]);
    end_run(w, c);
  }
  if (waypoint >= 0) {
    move(w, row, waypoint);
    save(w);
  }
}

// The cells k (1..kMaxInsert) that, inserted at column start, leave most of the rest of the
// row showing right (the terminal then shows from start + k on what it shows now k cells to
// the left), when inserting them, writing them and mending the cells the shift leaves wrong
// (each run with a move to it) costs less than writing the cells from start to the last
// changed one (last, the row's last changed cell); else 0. Typing into a line is the case.
// Not on a terminal wider than the screen (the cells pushed past the last column would show),
// nor on the last row where its last cell is never written.
int TerminalOutput::insert_pays(int row, int start, int last) const {
  if (columns_ != kColumns || (corner_ && row == kRows - 1)) return 0;
  const int base = row * kColumns;
  const int plain = last - start + 1;
  const std::uint16_t* want = &want_[static_cast<std::size_t>(base)];
  const std::uint16_t* shown = &shown_[static_cast<std::size_t>(base)];
  int best = 0, best_cost = plain;
  for (int k = 1; k <= kMaxInsert && start + k <= last; ++k) {
    // The cells right after the inserted ones must be the first ones moved: a quick no for
    // rows that changed otherwise.
    if (want[start + k] != shown[start] ||
        (start + k + 1 < kColumns && want[start + k + 1] != shown[start + 1]))
      continue;
    int cost = insert_cost_[k] + k;
    for (int c = start + k; c < kColumns && cost < best_cost; ++c) {
      if (want[c] == shown[c - k]) continue;
      cost += std::min(size_of(hpa_[c]), size_of(cup_[row][c]));
      for (; c < kColumns && want[c] != shown[c - k]; ++c) ++cost;
    }
    if (cost < best_cost) {
      best = k;
      best_cost = cost;
    }
  }
  return best;
}

// Clearing the rest of the row from column from (all of it blanks in bg) beats writing the
// blanks up to the last changed cell.
bool TerminalOutput::erase_pays(const Writer& w, int row, int from, int bg) const {
  if (!el_.size || erased(bg) != want_[static_cast<std::size_t>(row * kColumns + kColumns - 1)])
    return false;
  int last = kColumns - 1;
  while (last > from && !changed(row * kColumns + last)) --last;
  int cost = el_.size;
  if (colour_ == Colour::full && w.pen.bg != bg) cost += setab_[bg].size;
  if (colour_ == Colour::reverse && w.pen.bg != 0) cost += sgr0_.size;
  return cost < last - from + 1;
}

// The band's rows moved.
// 1. A band above the scroll region: the region from the band's top.
// 2. A band to the last row: moving up from the region's top (set there if need be), line feeds
//    on the last row; else lines deleted or inserted at the band's top.
// 3. A band above the last row: within a scroll region over the band, or as lines deleted at one
//    end of the band and inserted at the other, whichever is shorter.
void TerminalOutput::draw_scroll(Writer& w, const Scroll& s) const {
  const int n = s.shift;
  if (s.top < std::max(w.pen.region_top, 0)) set_region(w, s.top);
  if (s.bottom == kRows - 1) {
    if (s.up && ind_.size && csr_[s.top][kRows - 1].size) {
      if (w.pen.region_top != s.top) set_region(w, s.top);
      // On the last row, in whichever column is the cheapest to reach.
      int column = 0;
      if (w.pen.row == kRows - 1 && w.pen.column < kColumns)
        column = w.pen.column;
      else if (w.pen.column >= 0 && w.pen.column < kColumns &&
               plan_motion(w.pen, kRows - 1, w.pen.column).cost <
                   plan_motion(w.pen, kRows - 1, 0).cost)
        column = w.pen.column;
      move(w, kRows - 1, column);
      set_erase_bg(w, s.erase_bg);
      for (int i = 0; i < n; ++i) put(w, ind_);
      return;
    }
    move(w, s.top, 0);
    set_erase_bg(w, s.erase_bg);
    put_lines(w, s.up, n);
    return;
  }
  auto lines_cost = [this, n](bool remove) {
    const Seq many = remove ? dl_[n] : il_[n];
    const Seq one = remove ? dl1_ : il1_;
    return std::min(size_of(many), one.size ? one.size * n : kNever);
  };
  const int inner = s.bottom - n + 1;  // where the second step acts, for a move up
  const int first = s.up ? s.top : inner, second = s.up ? inner : s.top;
  int pair = kNever;
  if (lines_cost(true) < kNever && lines_cost(false) < kNever) {
    Pen at_first = w.pen;
    pair = plan_motion(w.pen, first, 0).cost + lines_cost(true) + lines_cost(false);
    at_first.row = first;
    at_first.column = 0;
    pair += plan_motion(at_first, second, 0).cost;
  }
  int region = kNever;
  if (csr_[s.top][s.bottom].size)
    region = csr_[s.top][s.bottom].size + size_of(cup_[s.top][0]) + lines_cost(s.up) +
             csr_[std::max(w.pen.region_top, 0)][kRows - 1].size;
  if (region < pair) {
    const int kept_top = std::max(w.pen.region_top, 0);
    put(w, csr_[s.top][s.bottom]);
    w.pen.row = w.pen.column = -1;  // where a new region leaves the cursor is not defined
    move(w, s.top, 0);
    set_erase_bg(w, s.erase_bg);
    put_lines(w, s.up, n);
    set_region(w, kept_top);
    return;
  }
  move(w, first, 0);
  set_erase_bg(w, s.erase_bg);
  put_lines(w, true, n);
  move(w, second, 0);
  put_lines(w, false, n);
}

// The scroll region from top to the last row.
void TerminalOutput::set_region(Writer& w, int top) const {
  put(w, csr_[top][kRows - 1]);
  w.pen.row = w.pen.column = -1;  // where a new region leaves the cursor is not defined
  w.pen.region_top = top;
}

void TerminalOutput::put_lines(Writer& w, bool remove, int count) const {
  const Seq many = remove ? dl_[count] : il_[count];
  const Seq one = remove ? dl1_ : il1_;
  if (!one.size || (many.size && many.size < one.size * count)) {
    put(w, many);
    return;
  }
  for (int i = 0; i < count; ++i) put(w, one);
}

void TerminalOutput::set_colours(Writer& w, std::uint16_t cell) const {
  const int style = style_of(cell);
  const int fg = style & 7, bg = bg_of(style);
  switch (colour_) {
    case Colour::full:
      if (!(style & kBlank) && w.pen.fg != fg) {
        put(w, setaf_[fg]);
        w.pen.fg = fg;
      }
      if (w.pen.bg != bg) {
        put(w, setab_[bg]);
        w.pen.bg = bg;
      }
      break;
    case Colour::reverse:
      if (w.pen.bg != bg) {
        if (bg == 0 || w.pen.bg < 0) put(w, sgr0_);
        if (bg != 0) put(w, rev_);
        w.pen.fg = 0;
        w.pen.bg = bg;
      }
      break;
    case Colour::none:
      w.pen.fg = w.pen.bg = 0;
      break;
  }
}

void TerminalOutput::set_erase_bg(Writer& w, int bg) const {
  switch (colour_) {
    case Colour::full:
      if (w.pen.bg != bg) {
        put(w, setab_[bg]);
        w.pen.bg = bg;
      }
      break;
    case Colour::reverse:
      if (w.pen.bg != 0) put(w, sgr0_);
      w.pen.fg = w.pen.bg = 0;
      break;
    case Colour::none:
      w.pen.fg = w.pen.bg = 0;
      break;
  }
}

// Some terminals restore the colours with the cursor and some do not: when they changed in
// between, they are not known after the restore.
void TerminalOutput::save(Writer& w) const {
  put(w, sc_);
  w.saved_fg = w.pen.fg;
  w.saved_bg = w.pen.bg;
}

void TerminalOutput::restore(Writer& w, const Cursor& cursor) const {
  put(w, rc_);
  w.pen.row = cursor.row;
  w.pen.column = cursor.column;
  if (w.pen.fg != w.saved_fg || w.pen.bg != w.saved_bg) w.pen.fg = w.pen.bg = -1;
}

// --- cursor motion

// The cheapest way to (row, column): an address; or from home, from a carriage return, or from
// where the pen is, a vertical step and a horizontal one.
TerminalOutput::Motion TerminalOutput::plan_motion(const Pen& pen, int row, int column) const {
  Motion best{Start::cup, Step::none, Step::none, size_of(cup_[row][column])};
  auto consider = [&](Start start, int lead, int from_row, int from_column) {
    if (lead >= best.cost) return;
    const auto [v_cost, v_step] = vertical(pen, from_row, row);
    if (lead + v_cost >= best.cost) return;
    const auto [h_cost, h_step] =
        horizontal(pen, row, from_column, column, best.cost - lead - v_cost);
    if (lead + v_cost + h_cost < best.cost) best = {start, v_step, h_step, lead + v_cost + h_cost};
  };
  if (pen.row >= 0 && pen.column >= 0 && pen.column < kColumns)
    consider(Start::here, 0, pen.row, pen.column);
  if (pen.row >= 0 && cr_.size) consider(Start::cr, cr_.size, pen.row, 0);
  if (home_.size) consider(Start::home, home_.size, 0, 0);
  return best;
}

// then_write: a character in the colours in force is written next, so after the last column the
// next row's start costs nothing where the terminal wraps late.
void TerminalOutput::move(Writer& w, int row, int column, bool then_write) const {
  if (w.pen.row == row && w.pen.column == column) return;
  if (then_write && wraps_ && w.pen.column == kColumns && w.pen.row >= 0 && row == w.pen.row + 1 &&
      column == 0) {
    w.pen.row = row;
    w.pen.column = 0;
    return;
  }
  const Motion m = plan_motion(w.pen, row, column);
  switch (m.start) {
    case Start::cup:
      put(w, cup_[row][column]);
      break;
    case Start::home:
      put(w, home_);
      put_vertical(w, m.vertical, 0, row);
      put_horizontal(w, m.horizontal, row, 0, column);
      break;
    case Start::cr:
      put(w, cr_);
      put_vertical(w, m.vertical, w.pen.row, row);
      put_horizontal(w, m.horizontal, row, 0, column);
      break;
    case Start::here:
      put_vertical(w, m.vertical, w.pen.row, row);
      put_horizontal(w, m.horizontal, row, w.pen.column, column);
      break;
  }
  w.pen.row = row;
  w.pen.column = column;
}

// Relative moves up stop at the top of the scroll region: across it only an absolute move.
std::pair<int, TerminalOutput::Step> TerminalOutput::vertical(const Pen& pen, int from,
                                                              int to) const {
  if (from == to) return {0, Step::none};
  std::pair<int, Step> best{size_of(vpa_[to]), Step::absolute};
  if (to < from && from >= pen.region_top && to < pen.region_top) return best;
  const int n = std::abs(to - from);
  const Seq many = to > from ? cud_[n] : cuu_[n];
  const Seq one = to > from ? cud1_ : cuu1_;
  if (size_of(many) < best.first) best = {size_of(many), Step::parameter};
  if (one.size && one.size * n < best.first) best = {one.size * n, Step::single};
  return best;
}

// On row, from one column to another; limit: what the step must cost less than to be of use.
std::pair<int, TerminalOutput::Step> TerminalOutput::horizontal(const Pen& pen, int row, int from,
                                                                int to, int limit) const {
  if (from == to) return {0, Step::none};
  std::pair<int, Step> best{size_of(hpa_[to]), Step::absolute};
  const int n = std::abs(to - from);
  const Seq many = to > from ? cuf_[n] : cub_[n];
  const Seq one = to > from ? cuf1_ : cub1_;
  if (size_of(many) < best.first) best = {size_of(many), Step::parameter};
  if (one.size && one.size * n < best.first) best = {one.size * n, Step::single};
  if (to > from) {
    const int rewrite = rewrite_cost(pen, row, from, to, std::min(best.first, limit) - 1);
    if (rewrite < best.first) best = {rewrite, Step::rewrite};
  }
  return best;
}

// The bytes of writing cells [from, to) of row again in the colours in force, or kNever when one
// needs other colours or the bytes pass limit. The cells show right already: they are either
// unchanged or drawn earlier in the frame (a row is drawn left to right, whole, before the next).
int TerminalOutput::rewrite_cost(const Pen& pen, int row, int from, int to, int limit) const {
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const std::uint16_t cell = want_[static_cast<std::size_t>(row * kColumns + c)];
    if (!fits_pen(pen, cell)) return kNever;
    cost += glyphs_[cell & 0xFF].size;
    if (cost > limit) return kNever;
  }
  return cost;
}

void TerminalOutput::put_vertical(Writer& w, Step step, int from, int to) const {
  const int n = std::abs(to - from);
  switch (step) {
    case Step::absolute:
      put(w, vpa_[to]);
      break;
    case Step::parameter:
      put(w, to > from ? cud_[n] : cuu_[n]);
      break;
    case Step::single:
      for (int i = 0; i < n; ++i) put(w, to > from ? cud1_ : cuu1_);
      break;
    case Step::none:
    case Step::rewrite:
      break;
  }
}

void TerminalOutput::put_horizontal(Writer& w, Step step, int row, int from, int to) const {
  const int n = std::abs(to - from);
  switch (step) {
    case Step::absolute:
      put(w, hpa_[to]);
      break;
    case Step::parameter:
      put(w, to > from ? cuf_[n] : cub_[n]);
      break;
    case Step::single:
      for (int i = 0; i < n; ++i) put(w, to > from ? cuf1_ : cub1_);
      break;
    case Step::rewrite:
      for (int c = from; c < to; ++c)
        put_glyph(w, want_[static_cast<std::size_t>(row * kColumns + c)]);
      break;
    case Step::none:
      break;
  }
}

// --- the terminfo library
//
// Its header names every capability as a macro (lines, columns, bell, ...), so it comes last.

}  // namespace host

#include <ncursesw/term.h>

namespace host {

namespace {

const char* expand_parameters(const std::string& cap, int a, int b) {
  return tiparm(cap.c_str(), a, b);
}

}  // namespace

// 1. Load the description (the terminal itself is not touched).
// 2. Copy out the strings and flags; then let the library forget the description.
// 3. Without a cursor address and a way to clear there is nothing to show the screen on.
std::optional<TerminalCaps> read_terminal_caps(const char* term, std::string& error) {
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != 0) {
    const char* name = term ? term : std::getenv("TERM");
    error = std::string("unknown terminal type ") + (name ? name : "(none)");
    return std::nullopt;
  }
  auto text = [](const char* name) -> std::string {
    const char* s = tigetstr(const_cast<char*>(name));
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? "" : without_padding(s);
  };
  auto flag = [](const char* name) { return tigetflag(const_cast<char*>(name)) > 0; };
  TerminalCaps c;
  const std::pair<std::string*, const char*> strings[] = {
      {&c.cup, "cup"},     {&c.home, "home"},   {&c.cr, "cr"},       {&c.cud1, "cud1"},
      {&c.cuu1, "cuu1"},   {&c.cuf1, "cuf1"},   {&c.cub1, "cub1"},   {&c.cud, "cud"},
      {&c.cuu, "cuu"},     {&c.cuf, "cuf"},     {&c.cub, "cub"},     {&c.hpa, "hpa"},
      {&c.vpa, "vpa"},     {&c.el, "el"},       {&c.clear, "clear"}, {&c.ed, "ed"},
      {&c.dl1, "dl1"},     {&c.il1, "il1"},     {&c.dl, "dl"},       {&c.il, "il"},
      {&c.csr, "csr"},     {&c.ind, "ind"},     {&c.smam, "smam"},   {&c.sc, "sc"},
      {&c.rc, "rc"},       {&c.setaf, "setaf"}, {&c.setab, "setab"}, {&c.sgr0, "sgr0"},
      {&c.op, "op"},       {&c.rev, "rev"},     {&c.smcup, "smcup"}, {&c.rmcup, "rmcup"},
      {&c.smkx, "smkx"},   {&c.rmkx, "rmkx"},   {&c.civis, "civis"}, {&c.cnorm, "cnorm"},
      {&c.cvvis, "cvvis"}, {&c.ss, "Ss"},       {&c.se, "Se"},       {&c.bel, "bel"},
      {&c.ich1, "ich1"},   {&c.ich, "ich"},
  };
  for (const auto& [field, name] : strings) *field = text(name);
  c.am = flag("am");
  c.xenl = flag("xenl");
  c.bce = flag("bce");
  c.colors = std::max(0, tigetnum(const_cast<char*>("colors")));
  del_curterm(cur_term);
  if (c.cup.empty() || (c.clear.empty() && (c.home.empty() || c.ed.empty()))) {
    error = "the terminal cannot place the cursor and clear the screen";
    return std::nullopt;
  }
  return c;
}

}  // namespace host
