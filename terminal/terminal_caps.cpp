#include "terminal/terminal_caps.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/key_codes.h"

namespace terminal {

namespace {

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

}  // namespace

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

// %% %c %i %? %t %e %; and the operators take nothing; %pN a parameter; %Px %gx a variable;
// %'c' and %{n} constants; %[:flags][width[.precision]]{d,o,x,X} a number printed.
bool fits_parameters(std::string_view cap, int count) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  constexpr std::string_view kPlain = "%ci?te;+-*/m&|^=<>AO!~";
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] != '%') continue;
    if (++i == cap.size()) return false;
    const char c = cap[i];
    if (kPlain.find(c) != std::string_view::npos) continue;
    if (c == 'p') {
      if (++i == cap.size() || !is_digit(cap[i]) || cap[i] == '0' || cap[i] - '0' > count)
        return false;
    } else if (c == 'P' || c == 'g') {
      if (++i == cap.size() || !is_letter(cap[i])) return false;
    } else if (c == '\'') {
      if (i + 2 >= cap.size() || cap[i + 2] != '\'') return false;
      i += 2;
    } else if (c == '{') {
      std::size_t end = i + 1;
      while (end < cap.size() && is_digit(cap[end])) ++end;
      if (end == i + 1 || end == cap.size() || cap[end] != '}') return false;
      i = end;
    } else {
      if (cap[i] == ':') ++i;
      while (i < cap.size() && std::string_view("-+# ").find(cap[i]) != std::string_view::npos) ++i;
      while (i < cap.size() && is_digit(cap[i])) ++i;
      if (i < cap.size() && cap[i] == '.') {
        ++i;
        while (i < cap.size() && is_digit(cap[i])) ++i;
      }
      if (i == cap.size() || std::string_view("doxX").find(cap[i]) == std::string_view::npos)
        return false;
    }
  }
  return true;
}

// Literal runs are gathered into text_; each %pN%d closes a piece. A string with a trailing
// literal ends on a piece without a parameter.
std::optional<ParameterForm> ParameterForm::compile(std::string_view cap) {
  ParameterForm form;
  std::size_t text = 0;
  std::uint8_t add = 0;
  Piece piece;
  auto literal = [&](char c) {
    if (text == kMaxText || piece.size == kMaxLiteral) return false;
    form.text_[text++] = c;
    ++piece.size;
    return true;
  };
  auto close = [&]() {
    if (form.count_ == kMaxPieces) return false;
    form.pieces_[form.count_++] = piece;
    piece = Piece{};
    piece.at = static_cast<std::uint8_t>(text);
    return true;
  };
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] != '%') {
      if (!literal(cap[i])) return std::nullopt;
      continue;
    }
    const std::string_view rest = cap.substr(i + 1);
    if (rest.starts_with('%')) {
      if (!literal('%')) return std::nullopt;
      i += 1;
    } else if (rest.starts_with('i')) {
      if (++add > 2) return std::nullopt;
      i += 1;
    } else if (rest.size() >= 4 && rest[0] == 'p' && (rest[1] == '1' || rest[1] == '2') &&
               rest[2] == '%') {
      // %pN%d, %pN%Wd or %pN%0Wd
      std::size_t at = 3;
      const bool zeros = rest[at] == '0';
      if (zeros) ++at;
      int width = 0;
      if (at < rest.size() && rest[at] >= '1' && rest[at] <= '9') width = rest[at++] - '0';
      if (zeros && width == 0) return std::nullopt;
      if (at == rest.size() || rest[at] != 'd') return std::nullopt;
      piece.parameter = static_cast<std::uint8_t>(rest[1] - '0');
      piece.add = add;
      piece.width = static_cast<std::uint8_t>(width);
      piece.zeros = zeros;
      if (!close()) return std::nullopt;
      i += at + 1;
    } else {
      return std::nullopt;
    }
  }
  if (piece.size && !close()) return std::nullopt;
  return form;
}

// Each piece's bytes are copied as one block of kMaxLiteral (the text and the output have room
// for the overrun), and a number's digits written in place from its end: both are a few bytes,
// shorter than a call to memcpy or to_chars costs.
char* ParameterForm::format(int a, int b, char* out) const {
  for (std::uint8_t n = 0; n < count_; ++n) {
    const Piece& p = pieces_[n];
    std::memcpy(out, text_.data() + p.at, kMaxLiteral);
    out += p.size;
    if (!p.parameter) continue;
    const long long value = static_cast<long long>(p.parameter == 1 ? a : b) + p.add;
    std::uint32_t rest = static_cast<std::uint32_t>(value < 0 ? -value : value);
    int digits = 1;
    for (std::uint64_t limit = 10; rest >= limit; limit *= 10) ++digits;
    // Padded as printf pads: zeros after the sign, blanks before it.
    int pad = p.width - digits - (value < 0);
    if (!p.zeros)
      for (; pad > 0; --pad) *out++ = ' ';
    if (value < 0) *out++ = '-';
    for (; pad > 0; --pad) *out++ = '0';
    out += digits;
    char* at = out;
    do {
      *--at = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest);
  }
  return out;
}

std::string ParameterForm::format(int a, int b) const {
  char bytes[kMaxSize];
  return std::string(bytes, format(a, b, bytes));
}

// --- the terminfo library
//
// Its header names every capability as a macro (lines, columns, bell, ...), so it comes last.

}  // namespace terminal

#include <ncursesw/term.h>

namespace terminal {

const char* expand_with_terminfo(const std::string& cap, int a, int b) {
  return tiparm(cap.c_str(), a, b);
}

// 1. Load the description (the terminal itself is not touched).
// 2. Copy out the strings, flags and key strings; then let the library forget the description.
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
  struct Named {
    std::string* field;
    const char* name;
  };
  const Named strings[] = {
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
  // Pastes marked, where the description says the terminal can (its extended names).
  c.paste_on = text("BE");
  c.paste_off = text("BD");
  // The numbers each string is expanded with; the others are sent as they are.
  const std::pair<const std::string*, int> parameters[] = {
      {&c.cup, 2}, {&c.csr, 2}, {&c.cud, 1}, {&c.cuu, 1}, {&c.cuf, 1}, {&c.cub, 1},   {&c.hpa, 1},
      {&c.vpa, 1}, {&c.dl, 1},  {&c.il, 1},  {&c.ich, 1}, {&c.ss, 1},  {&c.setaf, 1}, {&c.setab, 1},
  };
  for (const auto& [field, name] : strings) {
    int count = 0;
    for (const auto& [cap, n] : parameters)
      if (cap == field) count = n;
    if (!fits_parameters(*field, count)) field->clear();
  }
  for (std::string* field : {&c.paste_on, &c.paste_off})
    if (!fits_parameters(*field, 0)) field->clear();
  c.am = flag("am");
  c.xenl = flag("xenl");
  c.bce = flag("bce");
  c.colors = std::max(0, tigetnum(const_cast<char*>("colors")));
  for (const platform::DescribedKey& k : platform::sequences::kDescribedKeys) {
    const char* s = tigetstr(const_cast<char*>(k.name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
    const std::string_view bytes(s);
    if (bytes.size() < 3 || bytes.size() > 16 || bytes[0] != '\x1b' ||
        (bytes[1] != '[' && bytes[1] != 'O'))
      continue;
    c.keys.push_back({std::string(bytes), k.code});
  }
  del_curterm(cur_term);
  if (c.cup.empty() || (c.clear.empty() && (c.home.empty() || c.ed.empty()))) {
    error = "the terminal cannot place the cursor and clear the screen";
    return std::nullopt;
  }
  return c;
}

}  // namespace terminal
