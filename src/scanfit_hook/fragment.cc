/*
 * Works on small configuration texts in memory, one line at a time. For a legacy switch,
 * refresh_of_command first cuts the refresh out of the timing command, and legacy_fragment then
 * writes that same text into a filtered copy of RetroArch's fragment. includes_fragment stands
 * apart: it only tells whether a configuration already pulls the fragment in.
 */
#include "scanfit_hook/fragment.h"

#include <cstdio>
#include <cstring>

namespace {

bool starts_with(const char* line, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // Lines are slices without a terminator, so the length is tested before memcmp may read n bytes.
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

}  // namespace

bool legacy_fragment(const format_bytes& retroarch, const char* refresh, format_bytes* out) {
  out->size = 0;
  const auto* text = reinterpret_cast<const char*>(retroarch.data);
  for (size_t at = 0; at < retroarch.size;) {
    const void* found = std::memchr(text + at, '\n', retroarch.size - at);
    const size_t end = found != nullptr
                           ? static_cast<size_t>(static_cast<const char*>(found) - text) + 1
                           : retroarch.size;
    const char* line = text + at;
    const size_t length = end - at;
    if (starts_with(line, length, "video_refresh_rate = ")) {
      if (!append_text(out, "video_refresh_rate = \"%s\"\n", refresh)) {
        return false;
      }
    } else if (!starts_with(line, length, "crt_switch_timings ")) {
      // On false, out still holds the lines copied so far and must not be used.
      if (out->size + length > sizeof out->data) {
        return false;
      }
      std::memcpy(out->data + out->size, line, length);
      out->size += length;
    }
    at = end;
  }
  return true;
}

void refresh_of_command(const command_text& command, char* out, size_t size) {
  // "vcgencmd hdmi_timings" and thirteen values before it.
  const char* p = command.text;
  // Fifteen spaces passed leave p at word sixteen, value fourteen after the two command words;
  // with fewer, p is null and out stays empty.
  for (int word = 0; word < 15 && p != nullptr; ++word) {
    p = std::strchr(p, ' ');
    p = p != nullptr ? p + 1 : nullptr;
  }
  out[0] = '\0';
  if (p != nullptr) {
    const size_t length = std::strcspn(p, " ");
    if (length < size) {
      std::memcpy(out, p, length);
      out[length] = '\0';
    }
  }
}

bool includes_fragment(const char* text, size_t size, const char* fragment) {
  char wanted[4200];
  const int n = std::snprintf(wanted, sizeof wanted, "#include \"%s\"", fragment);
  if (n < 0 || static_cast<size_t>(n) >= sizeof wanted) {
    return false;
  }
  const auto want = static_cast<size_t>(n);
  for (size_t at = 0; at < size;) {
    const void* found = std::memchr(text + at, '\n', size - at);
    const size_t end =
        found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
    size_t length = end - at;
    if (length > 0 && text[at + length - 1] == '\r') {
      --length;
    }
    // The whole line must match, so leading blanks or a trailing remark make it differ.
    if (length == want && std::memcmp(text + at, wanted, want) == 0) {
      return true;
    }
    at = end + 1;
  }
  return false;
}
