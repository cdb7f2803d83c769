#ifndef SCANFIT_LAUNCH_BOOT_MODE_H
#define SCANFIT_LAUNCH_BOOT_MODE_H

#include "output/system_tree.h"
#include "timing/display_timing.h"

/// The values of the mode the legacy firmware boots with, from the text of
/// a config.txt: the last "dpi_timings=" line (a GPIO board is set up),
/// else the last "hdmi_timings=" line; blanks before a key, comment lines
/// and a "#" comment after the values are allowed. Cuts text in place;
/// nullptr when it holds neither.
const char* boot_timing_values(char* text);

/// The boot mode found, or why there is none.
struct boot_mode {
  bool found;
  display_timing timing;
  const char* from;  ///< the config.txt it came from, as named in the tree
  char error[200];   ///< a line that holds no timing; empty otherwise
};

/// The boot mode of /boot/firmware/config.txt, else of /boot/config.txt.
boot_mode read_boot_mode(const system_tree& tree);

#endif
