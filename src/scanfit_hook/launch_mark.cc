/*
 * Writes and reads the short text that carries a launch from its start hook to its end hook.
 * format_mark and parse_mark must keep to the same two-line layout, in which the path comes last
 * so that it may hold blanks.
 */
#include "scanfit_hook/launch_mark.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

size_t format_mark(const launch_mark& mark, char* out, size_t size) {
  int n = 0;
  if (mark.placed) {
    n = std::snprintf(out, size, "%s\n%llu %llu %llu %llu %s\n", mark.token,
                      static_cast<unsigned long long>(mark.cfg.dev),
                      static_cast<unsigned long long>(mark.cfg.ino),
                      static_cast<unsigned long long>(mark.cfg.dir_dev),
                      static_cast<unsigned long long>(mark.cfg.dir_ino), mark.cfg_path);
  } else {
    n = std::snprintf(out, size, "%s\n\n", mark.token);
  }
  return n >= 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

launch_mark parse_mark(char* text) {
  launch_mark mark{};
  char* second = std::strchr(text, '\n');
  if (second == nullptr) {
    return mark;
  }
  *second++ = '\0';
  char* end = std::strchr(second, '\n');
  // The difference counts the token and its NUL, so 159 characters just fill the 160 bytes.
  if (end == nullptr || static_cast<size_t>(second - text) > sizeof mark.token) {
    return mark;
  }
  *end = '\0';
  std::memcpy(mark.token, text, static_cast<size_t>(second - text));
  if (*second == '\0') {
    return mark;
  }
  unsigned long long figures[4] = {};
  char* p = second;
  for (unsigned long long& figure : figures) {
    char* after = nullptr;
    figure = std::strtoull(p, &after, 10);
    if (after == p || *after != ' ') {
      // A second line that cannot be read drops the token too, so that half a mark is never acted
      // on.
      return launch_mark{};
    }
    p = after + 1;
  }
  if (*p != '/' || std::strlen(p) >= sizeof mark.cfg_path) {
    return launch_mark{};
  }
  mark.placed = true;
  mark.cfg = file_identity{static_cast<dev_t>(figures[0]), static_cast<ino_t>(figures[1]),
                           static_cast<dev_t>(figures[2]), static_cast<ino_t>(figures[3])};
  std::snprintf(mark.cfg_path, sizeof mark.cfg_path, "%s", p);
  return mark;
}
