#ifndef SCANFIT_OUTPUT_DISPLAY_STACK_H
#define SCANFIT_OUTPUT_DISPLAY_STACK_H

/// True when the vc4 DRM driver (KMS, or the firmware's KMS) drives the
/// display, as sysfs_root/module/vc4 shows ("/sys" in use). Under it the
/// firmware's timing, mode-switch and framebuffer commands do nothing.
bool kms_driver_active(const char* sysfs_root);

/// The one line said on standard error when they will do nothing.
constexpr const char kms_warning[] =
    "scanfit: warning: the KMS display driver is active; vcgencmd hdmi_timings, tvservice and "
    "fbset have no effect (see scanfit-info --format)\n";

#endif
