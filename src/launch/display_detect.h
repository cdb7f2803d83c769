#ifndef SCANFIT_LAUNCH_DISPLAY_DETECT_H
#define SCANFIT_LAUNCH_DISPLAY_DETECT_H

#include "output/system_tree.h"
#include "timing/fit_stack.h"

/// The display stack and the board the running system has, as the hooks
/// and scanfit-info's "auto" find them.
struct display_system {
  bool kms;         ///< the vc4 DRM driver drives the display
  fit_stack stack;  ///< legacy, or the KMS output the kernel drives
  pi_board board;
};

/// The board a device tree's model names: a Pi 5 (the 500 and Compute
/// Module 5 too), a Pi 4 (the 400 and Compute Module 4 too), else a Pi 0-3.
pi_board board_of_model(const char* model);

/// True when a DRM connector's name is a DPI one ("card1-DPI-1").
bool is_dpi_connector(const char* name);

/// KMS when /sys/module/vc4 is a directory; then DPI when the status of a
/// DPI connector in /sys/class/drm reads "connected", else HDMI; the
/// legacy stack otherwise. The board from /proc/device-tree/model, a Pi
/// 0-3 where it cannot be read.
display_system detect_display(const system_tree& tree);

#endif
