#ifndef SCANFIT_TIMING_FIND_BY_NAME_H
#define SCANFIT_TIMING_FIND_BY_NAME_H

#include <algorithm>
#include <cstddef>
#include <cstring>

/// Sets out to the one of `all` whose name (by name_of) is text; false,
/// out untouched, when none is.
template <typename T, size_t N>
bool find_by_name(const char* text, const T (&all)[N], const char* (*name_of)(T), T* out) {
  const T* found =
      std::find_if(all, all + N, [&](T v) { return std::strcmp(text, name_of(v)) == 0; });
  if (found == all + N) {
    return false;
  }
  *out = *found;
  return true;
}

#endif
