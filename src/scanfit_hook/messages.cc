/*
 * Writes the hook's messages to standard error as single lines, each prefixed by say_line and made
 * printable by escape_controls.
 */
#include "scanfit_hook/messages.h"

#include <unistd.h>

#include <cstring>

#include "output/file_writes.h"

size_t escape_controls(const char* text, char* out, size_t size) {
  static const char hex[] = "0123456789abcdef";
  size_t n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte != 0x7f && byte != '\\') {
      if (n + 1 >= size) {
        break;
      }
      out[n++] = *c;
      continue;
    }
    // The four characters and the final NUL must fit, or the escape is left out whole; a line feed
    // becomes \x0a.
    if (n + 4 >= size) {
      break;
    }
    out[n++] = '\\';
    out[n++] = 'x';
    out[n++] = hex[byte >> 4];
    out[n++] = hex[byte & 0xf];
  }
  out[n] = '\0';
  return n;
}

void say_line(const char* text) {
  char line[4200];
  constexpr char prefix[] = "scanfit-hook: ";
  std::memcpy(line, prefix, sizeof prefix - 1);
  size_t n = sizeof prefix - 1;
  // The byte held back is for the newline, which takes the place of the NUL.
  n += escape_controls(text, line + n, sizeof line - n - 1);
  line[n++] = '\n';
  write_all(STDERR_FILENO, line, n);
}
