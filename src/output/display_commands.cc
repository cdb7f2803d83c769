/*
 * Builds the fbset command from a timing's active size, returning false if the text would be cut.
 */
#include "output/display_commands.h"

#include <cstdio>

bool format_fbset_command(const CrtTiming& timing, command_text* out) {
  const int n = std::snprintf(out->text, sizeof out->text, "fbset -g %d %d %d %d 32",
                              timing.h_active, timing.v_active, timing.h_active, timing.v_active);
  return n >= 0 && static_cast<size_t>(n) < sizeof out->text;
}
