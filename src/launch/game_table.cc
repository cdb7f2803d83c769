#include "launch/game_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_chars.h"
#include "launch/byte_order_mark.h"
#include "timing/refresh_limits.h"

namespace {

constexpr int max_fields = 6;
constexpr int min_fields = 4;
// A name is a file name without its extension.
constexpr size_t max_name = 255;
const char* const field_names[] = {"name", "width", "height", "freq", "shift", "superres"};

// "-"? digits
bool is_whole_number(const char* s) {
  s += *s == '-' ? 1 : 0;
  if (!is_digit(*s)) {
    return false;
  }
  while (is_digit(*s)) {
    ++s;
  }
  return *s == '\0';
}

// "-"? digits, or digits "." digits with digits on at least one side
bool is_decimal(const char* s) {
  s += *s == '-' ? 1 : 0;
  int digits = 0;
  while (is_digit(*s)) {
    ++s;
    ++digits;
  }
  if (*s == '.') {
    ++s;
    while (is_digit(*s)) {
      ++s;
      ++digits;
    }
  }
  return digits > 0 && *s == '\0';
}

table_fault fault(int line, const char* format, const char* what) {
  table_fault f{};
  f.line = line;
  std::snprintf(f.reason, sizeof f.reason, format, what);
  return f;
}

// Checks the fields of one line and fills the row; a fault otherwise.
table_fault make_row(char** fields, int count, int line, game_row* row) {
  if (count < min_fields || count > max_fields) {
    table_fault f{};
    f.line = line;
    std::snprintf(f.reason, sizeof f.reason, "%d fields, 4 to 6 are needed", count);
    return f;
  }
  if (std::strlen(fields[0]) > max_name) {
    return fault(line, "the %s is longer than 255 bytes", field_names[0]);
  }
  for (int i = 1; i < count; ++i) {
    const bool good = i == 3 ? is_decimal(fields[i]) : is_whole_number(fields[i]);
    // A blank beside a tab, or at the end of the row, is invisible in most
    // editors: named as such, not as a bad figure.
    const size_t length = std::strlen(fields[i]);
    if (!good && length > 0 && fields[i][length - 1] == ' ') {
      return fault(line, "the %s ends with a blank: the fields are separated by tabs alone",
                   field_names[i]);
    }
    if (!good && fields[i][0] == ' ') {
      return fault(line, "the %s starts with a blank: the fields are separated by tabs alone",
                   field_names[i]);
    }
    if (!good) {
      return fault(line, i == 3 ? "the %s is not a number" : "the %s is not a whole number",
                   field_names[i]);
    }
  }
  // No game runs at a refresh outside these; every reader refuses it.
  if (!refresh_in_bounds(std::strtod(fields[3], nullptr))) {
    return fault(line, "the %s is outside 1-1000 Hz", field_names[3]);
  }
  static const char zero[] = "0";
  row->name = fields[0];
  for (int i = 0; i < 5; ++i) {
    row->numbers[i] = i + 1 < count ? fields[i + 1] : zero;
  }
  row->line = line;
  return table_fault{};
}

// Whether the line would be a good row with every run of blanks a field
// separator: a row typed with spaces for tabs (asked only when the tabs
// give too few fields).
bool parses_with_blanks(const char* line, size_t length) {
  char copy[512];
  if (length >= sizeof copy) {
    return false;
  }
  std::memcpy(copy, line, length);
  copy[length] = '\0';
  char* fields[max_fields + 1];
  int count = 0;
  for (char* c = copy; *c != '\0';) {
    while (is_space_or_tab(*c)) {
      *c++ = '\0';
    }
    if (*c == '\0' || (count > 0 && *c == '#')) {
      break;
    }
    if (count > max_fields) {
      return false;
    }
    fields[count++] = c;
    while (*c != '\0' && !is_space_or_tab(*c)) {
      ++c;
    }
  }
  game_row row{};
  return make_row(fields, count, 1, &row).line == 0;
}

}  // namespace

table_fault read_game_table(char* text, size_t size, void (*row_found)(const game_row&, void*),
                            void* context) {
  text[size] = '\0';
  char* p = text;
  char* const end = text + size;
  // A byte-order mark at the start is no part of the first row's name.
  p += byte_order_mark_size(text, size);
  for (int line = 1; p < end; ++line) {
    char* line_end = p;
    while (line_end < end && *line_end != '\n') {
      ++line_end;
    }
    char* const next = line_end + 1;
    // A NUL would end a field early for one reader and not for another.
    if (std::memchr(p, '\0', static_cast<size_t>(line_end - p)) != nullptr) {
      return fault(line, "the line holds a NUL byte%s", "");
    }
    // A CRLF line end is a line end.
    if (line_end > p && line_end[-1] == '\r') {
      --line_end;
    }
    *line_end = '\0';
    const char* first = p;
    while (first < line_end && is_space_tab_or_cr(*first)) {
      ++first;
    }
    // Lines of blanks only, and comments, blanks before the "#" or not.
    if (first < line_end && *first != '#') {
      // Cut at tabs; runs of tabs and tabs at either end make no field,
      // and a field that starts with "#" is a comment to the line's end.
      char original[512];
      const auto length = static_cast<size_t>(line_end - p);
      if (length < sizeof original) {
        std::memcpy(original, p, length);
      }
      char* fields[max_fields + 1];
      int count = 0;
      for (char* c = p; c < line_end;) {
        while (c < line_end && *c == '\t') {
          *c++ = '\0';
        }
        if (c == line_end || (count > 0 && *c == '#')) {
          break;
        }
        if (count <= max_fields) {
          fields[count] = c;
        }
        ++count;
        while (c < line_end && *c != '\t') {
          ++c;
        }
      }
      if (count > 0) {
        game_row row{};
        const table_fault f = make_row(fields, count, line, &row);
        if (f.line != 0) {
          if (count < min_fields && length < sizeof original &&
              parses_with_blanks(original, length)) {
            return fault(line, "the fields are separated by blanks: tabs are needed%s", "");
          }
          return f;
        }
        row_found(row, context);
      }
    }
    p = next;
  }
  return table_fault{};
}
