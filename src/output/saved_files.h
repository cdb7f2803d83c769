#ifndef SCANFIT_OUTPUT_SAVED_FILES_H
#define SCANFIT_OUTPUT_SAVED_FILES_H

#include <cstddef>
#include <cstdint>

#include "timing/command_line.h"
#include "timing/crt_timing.h"

/// The exact bytes of one saved file or line.
struct file_bytes {
  char data[512];
  size_t size;
};

/// Where the saved outputs of a mode go. The log is always in the current
/// directory; mode 1 puts the fragment and the script under the system's
/// root directory ("/root" in use, a scratch directory in tests).
struct saved_paths {
  char log[32];
  char fragment[320];
  char script[320];
};

/// Fills in the paths for mode 0 or 1; false for any other mode, and for a
/// root so long that the paths would not fit.
bool saved_output_paths(int32_t mode, const char* root, saved_paths* paths);

/// The log line: the command line and a newline.
bool build_log_line(const command_text& command, file_bytes* out);

/// The front end's configuration fragment: viewport size and aspect index.
bool build_fragment(const CrtTiming& timing, file_bytes* out);

/// The switch script: define the timing, switch to it, reset the depth.
bool build_switch_script(const command_text& command, file_bytes* out);

#endif
