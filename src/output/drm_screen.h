#ifndef SCANFIT_OUTPUT_DRM_SCREEN_H
#define SCANFIT_OUTPUT_DRM_SCREEN_H

#include <cstddef>
#include <cstdint>

#include "timing/display_timing.h"

/// The DRM device a calibration draws on, taken as master, with the mode
/// it had and the buffer the pattern is in. Only the functions below look
/// inside.
struct drm_screen {
  int fd;
  uint32_t connector_id;
  uint32_t crtc_id;
  char connector_name[32];
  // The CRTC as it was: its buffer, place and mode, put back by
  // drm_screen_restore.
  uint32_t saved_fb;
  uint32_t saved_x;
  uint32_t saved_y;
  bool saved_mode_valid;
  unsigned char saved_mode[68];  ///< a drmModeModeInfo, kept opaque here
  // The dumb buffer the pattern is drawn into.
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  uint32_t handle;
  uint32_t fb_id;
  uint8_t* map;
  size_t map_size;
  bool master;
};

/// The connector a hook's fit is for: a connected DPI one, else a
/// connected HDMI one, else the first connected one of any kind.
/// Opens the card at path, takes it as master, finds that connector and
/// its CRTC and remembers the CRTC's state. Returns 0 or the errno value,
/// with what failed in why.
int drm_screen_open(const char* path, drm_screen* out, char* why, size_t why_size);

/// Shows the picture of width x height grey bytes (white or black) in the
/// mode: a buffer that size made once and reused, the mode set on the
/// connector. Returns 0 or the errno value, with what failed in why.
int drm_screen_show(drm_screen* s, const display_timing& t, const uint8_t* grey, char* why,
                    size_t why_size);

/// Puts the CRTC back as it was, frees the buffer, drops master and
/// closes the card. Safe to call once more after it has run.
void drm_screen_restore(drm_screen* s);

/// The mode as the kernel takes it, in the fields of a drmModeModeInfo:
/// the clock in whole kHz, the sync ends from the porches, vertical
/// values in frame lines, the sync polarities and interlace as flags.
struct drm_mode_fields {
  uint32_t clock_khz;
  uint16_t hdisplay, hsync_start, hsync_end, htotal;
  uint16_t vdisplay, vsync_start, vsync_end, vtotal;
  uint32_t vrefresh;
  uint32_t flags;
};

/// False when a value does not fit the kernel's 16-bit fields.
bool drm_mode_of(const display_timing& t, drm_mode_fields* out);

#endif
