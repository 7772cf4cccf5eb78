// A plain model of what the editor holds after each key, for the keys whose effect is simple
// to state: typing in insert mode, Enter, Backspace, Del, ^Y, ^N, the cursor, Home and End
// keys, the page keys and the two scroll keys, with word wrap off and the left margin at 1.
// The text is a vector of lines; the cursor and the view follow the per-loop update.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test {

// A text as a save writes it: every line followed by 13 10.
inline std::string as_written(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class TextModel {
 public:
  static constexpr int kMaxLine = 132;
  static constexpr int kPage = 22;  // lines per page; also the last text row less the first

  // lines: at least one. max_lines: how many lines the heap holds; a key that needs a new
  // line beyond that, or beyond 2,730 lines, rings the bell and changes nothing.
  static constexpr std::size_t kMaxLines = 2730;
  TextModel(std::vector<std::string> lines, std::size_t max_lines)
      : lines_(std::move(lines)), max_lines_(std::min(max_lines, kMaxLines)) {}

  // Applies one key and then the per-loop update. False for a key the model does not know.
  bool apply(std::uint8_t raw) {
    Action a = action(raw);
    switch (a) {
      case Action::unknown:
        return false;
      case Action::type:
        type(typed_char(raw));
        break;
      case Action::enter:
        enter();
        break;
      case Action::backspace:
        backspace();
        break;
      case Action::del:
        del();
        break;
      case Action::delete_line:
        delete_line();
        break;
      case Action::insert_line:
        insert_line();
        break;
      case Action::up:
        if (cur_line > 1) --cur_line;
        break;
      case Action::down:
        if (cur_line < line_count()) ++cur_line;
        break;
      case Action::left:
        if (cur_col > 1) --cur_col;
        break;
      case Action::right:
        ++cur_col;
        break;
      case Action::home:
        cur_col = 1;
        break;
      case Action::end:
        cur_col = static_cast<int>(line().size()) + 1;
        break;
      case Action::page_down:
        page_down();
        break;
      case Action::page_up:
        page_up();
        break;
      case Action::scroll_up:
        if (top_line > 1) --top_line, --cur_line;
        break;
      case Action::scroll_down:
        ++top_line, ++cur_line;
        break;
      case Action::nothing:
        break;
    }
    update();
    counts.highest_line = std::max(counts.highest_line, cur_line);
    return true;
  }

  // The per-loop update: the cursor back into the text and the view onto the cursor.
  void update() {
    cur_line = std::clamp(cur_line, 1, line_count());
    cur_col = std::clamp(cur_col, 1, kMaxLine);
    if (cur_col > left_col + 77) left_col = cur_col / 10 * 10 - 59;
    if (cur_col < left_col) left_col = (cur_col - 10) / 10 * 10 + 1;
    if (cur_line < top_line) top_line = cur_line;
    if (cur_line > top_line + kPage) top_line = cur_line - kPage;
  }

  const std::vector<std::string>& lines() const { return lines_; }
  int line_count() const { return static_cast<int>(lines_.size()); }
  const std::string& line() const { return lines_[static_cast<std::size_t>(cur_line - 1)]; }

  int cur_line = 1, cur_col = 1, top_line = 1, left_col = 1;
  int bells = 0;  // keys refused

  // How often the edge cases came up, so that a long run can show that it reached them.
  struct Counts {
    long padded = 0;             // typed past the end of the line
    long refused_full = 0;       // typed into a full line (refused)
    long splits = 0, joins = 0;  // Enter; Backspace at column 1
    long refused_joins = 0;      // joins that would pass column 132 (refused)
    int highest_line = 1;        // the furthest line the cursor went to
  };
  Counts counts;

 private:
  enum class Action {
    unknown,
    type,
    enter,
    backspace,
    del,
    delete_line,
    insert_line,
    up,
    down,
    left,
    right,
    home,
    end,
    page_down,
    page_up,
    scroll_up,
    scroll_down,
    nothing
  };

  // Raw codes by what they do: control codes as themselves, the machine's special keys by
  // their translation (an extended code acts as the command of the same value).
  static Action action(std::uint8_t raw) {
    // clang-format off
    switch (raw) {
      case 13: case 0x8D: case 0xCC: return Action::enter;
      case 8: return Action::backspace;
      case 7: case 0xE3: case 0xE4: return Action::del;
      case 25: return Action::delete_line;
      case 14: return Action::insert_line;
      case 5: case 0xA5: return Action::up;
      case 24: case 0xA6: return Action::down;
      case 19: case 0xA8: return Action::left;
      case 4: case 0xA7: return Action::right;
      case 0xA9: return Action::home;
      case 0xAA: case 0x96: case 0xEE: return Action::end;
      case 3: case 0xE6: case 0xF3: return Action::page_down;
      case 18: case 0xE5: case 0xF9: return Action::page_up;
      case 23: return Action::scroll_up;
      case 26: return Action::scroll_down;
      // Codes no command takes: control codes without a command, keys translated to codes
      // without one (function keys, keypad digits behind a 0), keys whose entry is 0.
      case 1: case 2: case 6: case 9: case 10: case 12: case 20: case 21:
      case 28: case 29: case 30: case 31:
      case 0x8E: case 0x97: case 0xA0: case 0xA1: case 0xAB: case 0xBA: case 0xD7: case 0xE1:
      case 0xE8: case 0xEF: case 0xF1: case 0xF7:
        return Action::nothing;
      case 0xAD: case 0xAE: case 0xED: return Action::type;
      default:
        if ((raw >= 32 && raw <= 127) || (raw >= 0xB0 && raw <= 0xB9)) return Action::type;
        return Action::unknown;
    }
    // clang-format on
  }

  // The character a typing key delivers: itself, or the keypad's digit, '-' or '.'.
  static char typed_char(std::uint8_t raw) {
    if (raw >= 0xB0 && raw <= 0xB9) return static_cast<char>('0' + raw - 0xB0);
    if (raw == 0xAD || raw == 0xED) return '-';
    if (raw == 0xAE) return '.';
    return static_cast<char>(raw);
  }

  std::string& cursor_line() { return lines_[static_cast<std::size_t>(cur_line - 1)]; }
  bool room_for_a_line() {
    if (lines_.size() < max_lines_) return true;
    ++bells;
    return false;
  }

  // Insert mode: the line is padded with blanks up to the cursor; a character that would go
  // into a full line is refused.
  void type(char c) {
    std::string& s = cursor_line();
    std::size_t at = static_cast<std::size_t>(cur_col - 1);
    if (std::max(s.size(), at) + 1 > kMaxLine) {
      ++counts.refused_full;
      ++bells;
      return;
    }
    if (s.size() < at) {
      s.resize(at, ' ');
      ++counts.padded;
    }
    s.insert(at, 1, c);
    ++cur_col;
  }

  // Splits at the cursor; the rest goes to a new line below, the cursor to its column 1.
  void enter() {
    if (!room_for_a_line()) return;
    std::string& s = cursor_line();
    std::size_t at = static_cast<std::size_t>(cur_col - 1);
    std::string rest = at < s.size() ? s.substr(at) : std::string();
    if (at < s.size()) s.resize(at);
    lines_.insert(lines_.begin() + cur_line, rest);
    ++counts.splits;
    ++cur_line;
    cur_col = 1;
  }

  // At column 1 below line 1 the line joins the one above, unless that would pass 132;
  // otherwise the character left of the cursor goes, when there is one.
  void backspace() {
    if (cur_col == 1 && cur_line != 1) {
      std::string& above = lines_[static_cast<std::size_t>(cur_line - 2)];
      if (above.size() + cursor_line().size() > kMaxLine) {
        ++counts.refused_joins;
        ++bells;
        return;
      }
      cur_col = static_cast<int>(above.size()) + 1;
      above += cursor_line();
      ++counts.joins;
      lines_.erase(lines_.begin() + (cur_line - 1));
      --cur_line;
      return;
    }
    --cur_col;
    if (cur_col >= 1 && cur_col <= static_cast<int>(cursor_line().size()))
      cursor_line().erase(static_cast<std::size_t>(cur_col - 1), 1);
    update();
  }

  void del() {
    if (cur_col <= static_cast<int>(cursor_line().size()))
      cursor_line().erase(static_cast<std::size_t>(cur_col - 1), 1);
  }

  // The line goes; the only line is emptied. The cursor stays on the same line number.
  void delete_line() {
    if (line_count() > 1)
      lines_.erase(lines_.begin() + (cur_line - 1));
    else
      cursor_line().clear();
  }

  // A new empty line above the cursor line; the cursor stays on its line number, now that
  // empty line.
  void insert_line() {
    if (!room_for_a_line()) return;
    lines_.insert(lines_.begin() + (cur_line - 1), std::string());
  }

  void page_down() {
    if (line_count() - 2 * kPage >= top_line) {
      top_line += kPage;
      cur_line += kPage;
    } else if (line_count() > kPage) {
      cur_line += line_count() - top_line - kPage;
      top_line = line_count() - kPage;
    }
  }

  void page_up() {
    if (top_line > kPage) {
      top_line -= kPage;
      cur_line -= kPage;
    } else {
      cur_line = cur_line - top_line + 1;
      top_line = 1;
    }
  }

  std::vector<std::string> lines_;
  std::size_t max_lines_;
};

}  // namespace test
