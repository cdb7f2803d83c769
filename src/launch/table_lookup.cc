#include "launch/table_lookup.h"

#include <cstring>
#include <initializer_list>

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first n bytes of a and b are the same, in case or not; b may be
// shorter (its end then differs).
bool same_prefix(const char* a, const char* b, size_t n, bool caseless) {
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == '\0' || (caseless ? fold(a[i]) != fold(b[i]) : a[i] != b[i])) {
      return false;
    }
  }
  return true;
}

// The row's name is "PREFIX/NAME" with no prefix, or "PREFIX/" then NAME.
bool names_match(const char* row_name, const char* prefix, const char* name, bool caseless) {
  if (prefix != nullptr) {
    const size_t n = std::strlen(prefix);
    if (!same_prefix(prefix, row_name, n, caseless) || row_name[n] != '/') {
      return false;
    }
    row_name += n + 1;
  }
  const size_t n = std::strlen(name);
  return same_prefix(name, row_name, n, caseless) && row_name[n] == '\0';
}

}  // namespace

row_match look_up_game(const row_span* tables, int table_count, const char* name,
                       const char* system) {
  const bool has_system = system != nullptr && system[0] != '\0';
  struct kind {
    const char* prefix;
    const char* name;
    bool needs_system;
  };
  const kind kinds[] = {{system, name, true}, {nullptr, name, false}, {system, "default", true}};
  for (const kind& k : kinds) {
    if (k.needs_system && !has_system) {
      continue;
    }
    for (const bool caseless : {false, true}) {
      for (int t = 0; t < table_count; ++t) {
        for (size_t i = 0; i < tables[t].count; ++i) {
          if (names_match(tables[t].rows[i].name, k.prefix, k.name, caseless)) {
            return row_match{&tables[t].rows[i], t};
          }
        }
      }
    }
  }
  return row_match{nullptr, 0};
}
