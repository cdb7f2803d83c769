/*
 * Copies a path of up to 400 bytes as it is, and joins two pieces of a longer one around a gap.
 */
#include "common/shown_path.h"

#include <cstring>

namespace {

// Every byte of a UTF-8 character after its first has the form 10xxxxxx.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

shown_path::shown_path(const char* path) {
  const size_t len = std::strlen(path);
  if (len <= max_shown) {
    std::memcpy(text_, path, len + 1);
    return;
  }
  // Both ends matter: the start says where, the end names the file.
  constexpr char gap[] = "...";
  // (400 - 3) / 2 = 198, so 198 + 3 + 198 = 399 bytes and the NUL fit in text_; the loops below
  // only shrink the pieces.
  constexpr size_t half = (max_shown - (sizeof gap - 1)) / 2;
  size_t head = half;
  while (head > 0 && continues_character(path[head])) --head;
  size_t tail_start = len - half;
  while (tail_start < len && continues_character(path[tail_start])) ++tail_start;
  char* out = text_;
  std::memcpy(out, path, head);
  out += head;
  std::memcpy(out, gap, sizeof gap - 1);
  out += sizeof gap - 1;
  std::memcpy(out, path + tail_start, len - tail_start);
  out[len - tail_start] = '\0';
}
