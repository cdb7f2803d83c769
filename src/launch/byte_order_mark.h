#ifndef SCANFIT_LAUNCH_BYTE_ORDER_MARK_H
#define SCANFIT_LAUNCH_BYTE_ORDER_MARK_H

#include <cstddef>
#include <cstring>

/// The UTF-8 byte-order mark some editors put at the start of a file.
constexpr const char utf8_bom[] = "\xEF\xBB\xBF";

/// How many bytes at the start of text are a byte-order mark: 3 or 0. The
/// readers of settings and tables skip them, so that the first key or name
/// is the one the user sees.
inline size_t byte_order_mark_size(const char* text, size_t size) {
  return size >= 3 && std::memcmp(text, utf8_bom, 3) == 0 ? 3 : 0;
}

#endif
