// Random editing sessions for the differential tests of the terminal back end: a file like the
// one where rows once went wrong (short lines, and every fifth one longer than the screen), and
// keys of an editing person (typing, deleting, lines inserted and deleted, cursor and page
// keys, scrolling), each key in the key-script notation and as tmux send-keys arguments.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace test {

struct SessionKey {
  const char* notation;  // key-script notation
  const char* tmux;      // send-keys arguments; "-l x" sends x literally
};

// The file: 139 numbered lines of lorem ipsum, lines ended by CR LF.
inline std::string session_file() {
  std::string text;
  for (int n = 1; n <= 139; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d ", n);
    std::string line = number;
    for (int k = 0; k < n % 5; ++k) line += "lorem ipsum dolor sit amet ";
    text += line + "\r\n";
  }
  return text;
}

// Keys drawn with their weights: mostly typing and moving about.
inline std::vector<SessionKey> session_keys(unsigned seed, int count) {
  static const SessionKey typed[] = {{"a", "-l a"}, {"x", "-l x"}, {"Z", "-l Z"}, {"4", "-l 4"},
                                     {".", "-l ."}, {",", "-l ,"}, {" ", "-l  "}, {"7", "-l 7"}};
  static const SessionKey commands[] = {
      {"<CR>", "Enter"},  {"<BS>", "BSpace"}, {"<Del>", "DC"},        {"<Ins>", "IC"},
      {"<Up>", "Up"},     {"<Down>", "Down"}, {"<Left>", "Left"},     {"<Right>", "Right"},
      {"<Home>", "Home"}, {"<End>", "End"},   {"<PageUp>", "PPage"},  {"<PageDown>", "NPage"},
      {"<C-y>", "C-y"},   {"<C-n>", "C-n"},   {"<C-z>", "C-z"},       {"<C-w>", "C-w"},
      {"<C-x>", "C-x"},   {"<C-e>", "C-e"},   {"<C-q>c", "C-q -l c"}, {"<C-q>r", "C-q -l r"},
  };
  std::mt19937 random(seed);
  std::vector<SessionKey> keys;
  for (int i = 0; i < count; ++i) {
    if (random() % 2 == 0)
      keys.push_back(typed[random() % std::size(typed)]);
    else
      keys.push_back(commands[random() % std::size(commands)]);
  }
  return keys;
}

// Batch sizes from 1 to 30 that add up to count: as fast as a person types, or a paste.
inline std::vector<int> session_batches(unsigned seed, int count) {
  std::mt19937 random(seed * 7919u + 1u);
  std::vector<int> sizes;
  for (int left = count; left > 0;) {
    const int n = std::min(left, 1 + static_cast<int>(random() % 30));
    sizes.push_back(n);
    left -= n;
  }
  return sizes;
}

inline std::string notation_of(const std::vector<SessionKey>& keys, std::size_t from,
                               std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += keys[i].notation;
  return text;
}

}  // namespace test
