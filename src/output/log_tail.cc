#include "output/log_tail.h"

#include <cstring>

namespace {

bool is_figure_byte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ' ';
}

}  // namespace

bool is_cut_line_of(const char* tail, size_t tail_size, const char* line, size_t line_size) {
  // The line's own words: everything before its first digit, its newline
  // left out.
  size_t words = 0;
  while (words < line_size && line[words] != '\n' && !(line[words] >= '0' && line[words] <= '9')) {
    ++words;
  }
  const size_t shared = tail_size < words ? tail_size : words;
  if (tail_size == 0 || std::memcmp(tail, line, shared) != 0) {
    return false;
  }
  for (size_t i = shared; i < tail_size; ++i) {
    if (!is_figure_byte(tail[i])) {
      return false;
    }
  }
  return true;
}
