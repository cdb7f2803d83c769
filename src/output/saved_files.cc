/*
 * Builds the paths and texts of the saved outputs in fixed buffers and writes no file itself. The
 * builders share one check on snprintf's result, so a text that was cut short gives false and must
 * not be used.
 */
#include "output/saved_files.h"

#include <cstdio>

namespace {

// Records the length of a formatted text; false when it was cut short.
bool fits(int n, file_bytes* out) {
  // snprintf returns the length the whole text needs, without its final null: 511 fits in the 512
  // bytes, 512 does not.
  if (n < 0 || static_cast<size_t>(n) >= sizeof out->data) {
    return false;
  }
  out->size = static_cast<size_t>(n);
  return true;
}

bool fits_path(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

}  // namespace

bool saved_output_paths(int32_t mode, const char* root, saved_paths* paths) {
  std::snprintf(paths->log, sizeof paths->log, "%s", "timings.txt");
  if (mode == 0) {
    std::snprintf(paths->fragment, sizeof paths->fragment, "%s", "retroarch_game.cfg");
    std::snprintf(paths->script, sizeof paths->script, "%s", "game_res.sh");
    return true;
  }
  // Both endings are 20 characters long, so a root of up to 299 fits the 320 bytes. A fragment
  // path that is too long leaves the script path unset.
  if (mode == 1) {
    return fits_path(std::snprintf(paths->fragment, sizeof paths->fragment, "%s/resolution/game.cfg",
                                   root),
                     sizeof paths->fragment) &&
           fits_path(std::snprintf(paths->script, sizeof paths->script, "%s/scripts/game_res.sh",
                                   root),
                     sizeof paths->script);
  }
  return false;
}

bool build_log_line(const command_text& command, file_bytes* out) {
  return fits(std::snprintf(out->data, sizeof out->data, "%s\n", command.text), out);
}

bool build_fragment(const CrtTiming& timing, file_bytes* out) {
  return fits(std::snprintf(out->data, sizeof out->data,
                            "custom_viewport_width = \"%i\"\n"
                            "custom_viewport_height = \"%i\"\n"
                            "aspect_ratio_index = \"23\"\n",
                            timing.h_active, timing.v_active),
              out);
}

// The command text goes in unquoted as the first line, so the shell runs it before the mode
// switch. The second fbset runs only if the first succeeds.
bool build_switch_script(const command_text& command, file_bytes* out) {
  // Two blanks after "-e" and the redirection are part of the script as
  // callers know it; the direct path uses a different mode switch text.
  return fits(std::snprintf(out->data, sizeof out->data,
                            "%s\n"
                            "tvservice -e  \"DMT 87\" > /dev/null\n"
                            "sleep 0.3\n"
                            "fbset -depth 8 && fbset -depth 24\n"
                            "sleep 0.3\n",
                            command.text),
              out);
}
