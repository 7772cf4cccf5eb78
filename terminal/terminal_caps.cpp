#include "terminal/terminal_caps.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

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
  del_curterm(cur_term);
  if (c.cup.empty() || (c.clear.empty() && (c.home.empty() || c.ed.empty()))) {
    error = "the terminal cannot place the cursor and clear the screen";
    return std::nullopt;
  }
  return c;
}

}  // namespace terminal
