#ifndef SCANFIT_OUTPUT_LEGACY_SCREEN_H
#define SCANFIT_OUTPUT_LEGACY_SCREEN_H

#include <cstddef>
#include <cstdint>

#include "output/process_start.h"
#include "timing/display_timing.h"

/// The legacy firmware's screen: the mode set with the display tools as
/// scanfit's mode 2 runs them, the picture written into the framebuffer.
struct legacy_screen {
  const char* fb_path;     ///< /dev/fb0, or a file in tests
  const process_ops* ops;  ///< how the tools are run
  /// The mode to put back: the front end's, which the end hook also
  /// brings back; without one the display's preferred mode.
  display_timing restore_timing;
  bool has_restore;
  bool shown;
};

/// Runs the commands through the shell one after the other in a child and
/// waits for it. Returns 0, or the errno value when no child could be made.
int run_commands_waiting(const process_ops& ops, const char* const* commands, size_t count);

/// Sets the mode (hdmi_timings, the mode switch, fbset at 32 bits) and
/// writes the picture of grey bytes into the framebuffer: at its own depth
/// and line length where it is a framebuffer device, else (a file) at 32
/// bits a pixel, a line after the other. Returns 0 or the errno value,
/// with what failed in why.
int legacy_screen_show(legacy_screen* s, const display_timing& t, const uint8_t* grey, char* why,
                       size_t why_size);

/// Puts the front end's mode back the same way, or, without one, the
/// display's preferred mode ("tvservice -p"); safe to call once more.
void legacy_screen_restore(legacy_screen* s);

#endif
