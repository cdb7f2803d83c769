// The KMS screen: libdrm's mode setting on a dumb buffer. The program is
// master only while it calibrates; at the end the CRTC gets its old buffer
// and mode back and master is dropped, so the console takes over again.
#include "output/drm_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

// The mode is kept as raw bytes and copied in and out with memcpy; a larger drmModeModeInfo would
// overrun them, so the build stops instead.
static_assert(sizeof(drmModeModeInfo) <= sizeof(drm_screen{}.saved_mode),
              "the saved mode fits its room");

namespace {

// The result is never 0: a failure that left errno at 0 becomes EIO, so callers cannot take it for
// success.
int fail(int err, char* why, size_t size, const char* what) {
  std::snprintf(why, size, "%s", what);
  return err != 0 ? err : EIO;
}

const char* type_name(uint32_t type) {
  switch (type) {
    case DRM_MODE_CONNECTOR_DPI:
      return "DPI";
    case DRM_MODE_CONNECTOR_HDMIA:
      return "HDMI-A";
    case DRM_MODE_CONNECTOR_HDMIB:
      return "HDMI-B";
    case DRM_MODE_CONNECTOR_VIRTUAL:
      return "Virtual";
    case DRM_MODE_CONNECTOR_Composite:
      return "Composite";
    case DRM_MODE_CONNECTOR_VGA:
      return "VGA";
    default:
      return "connector";
  }
}

// The lower rank wins in drm_screen_open: DPI before HDMI, HDMI before the rest.
int rank_of(uint32_t type) {
  if (type == DRM_MODE_CONNECTOR_DPI) return 0;
  if (type == DRM_MODE_CONNECTOR_HDMIA || type == DRM_MODE_CONNECTOR_HDMIB) return 1;
  return 2;
}

// The CRTC that drives the connector now, or the first its encoders can
// use; 0 for none.
uint32_t crtc_for(int fd, const drmModeRes* res, const drmModeConnector* c) {
  // An encoder without a CRTC is no failure here; the search below then picks one.
  if (c->encoder_id != 0) {
    drmModeEncoder* e = drmModeGetEncoder(fd, c->encoder_id);
    if (e != nullptr) {
      const uint32_t crtc = e->crtc_id;
      drmModeFreeEncoder(e);
      if (crtc != 0) return crtc;
    }
  }
  for (int i = 0; i < c->count_encoders; ++i) {
    drmModeEncoder* e = drmModeGetEncoder(fd, c->encoders[i]);
    if (e == nullptr) continue;
    const uint32_t possible = e->possible_crtcs;
    drmModeFreeEncoder(e);
    // Bit k stands for the entry res->crtcs[k], not for a CRTC id: a mask of 4 picks crtcs[2]. The
    // bound of 32 keeps the shift within the width of the mask.
    for (int k = 0; k < res->count_crtcs && k < 32; ++k) {
      if ((possible & (1u << k)) != 0) return res->crtcs[k];
    }
  }
  return 0;
}

// Undoes make_buffer in reverse order. Each field is tested and then cleared, so a half-made
// buffer can be released and a second call does nothing.
void free_buffer(drm_screen* s) {
  if (s->map != nullptr) {
    munmap(s->map, s->map_size);
    s->map = nullptr;
  }
  if (s->fb_id != 0) {
    drmModeRmFB(s->fd, s->fb_id);
    s->fb_id = 0;
  }
  if (s->handle != 0) {
    drm_mode_destroy_dumb destroy{};
    destroy.handle = s->handle;
    drmIoctl(s->fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
    s->handle = 0;
  }
}

int make_buffer(drm_screen* s, uint32_t width, uint32_t height, char* why, size_t size) {
  drm_mode_create_dumb create{};
  create.width = width;
  create.height = height;
  create.bpp = 32;
  if (drmIoctl(s->fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
    return fail(errno, why, size, "cannot make a buffer for the pattern");
  }
  // Stored before the next step can fail, because free_buffer finds the handle to destroy through
  // s.
  s->handle = create.handle;
  s->pitch = create.pitch;
  s->map_size = create.size;
  s->width = width;
  s->height = height;
  // Depth 24 in 32 bits per pixel is XRGB8888, the layout drm_screen_show writes; the top byte is
  // unused.
  if (drmModeAddFB(s->fd, width, height, 24, 32, create.pitch, create.handle, &s->fb_id) != 0) {
    // Saved first, since the calls in free_buffer may change errno.
    const int err = errno;
    free_buffer(s);
    return fail(err, why, size, "cannot make a framebuffer for the pattern");
  }
  drm_mode_map_dumb map{};
  map.handle = create.handle;
  if (drmIoctl(s->fd, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0) {
    const int err = errno;
    free_buffer(s);
    return fail(err, why, size, "cannot map the pattern's buffer");
  }
  // map.offset is a token the kernel gave out for this handle, not a position in a file.
  void* p = mmap(nullptr, create.size, PROT_READ | PROT_WRITE, MAP_SHARED, s->fd,
                 static_cast<off_t>(map.offset));
  if (p == MAP_FAILED) {
    const int err = errno;
    free_buffer(s);
    return fail(err, why, size, "cannot map the pattern's buffer");
  }
  s->map = static_cast<uint8_t*>(p);
  return 0;
}

}  // namespace

bool drm_mode_of(const display_timing& t, drm_mode_fields* out) {
  // The kernel wants positions, not lengths, so the parts are added up: 320 active, 8 front porch
  // and 32 sync give 320, 328 and 360, followed by the total. The 64-bit sums keep large parts
  // from overflowing before the range check.
  const int64_t h[4] = {t.h_active, int64_t{t.h_active} + t.h_front_porch,
                        int64_t{t.h_active} + t.h_front_porch + t.h_sync, t.h_total};
  const int64_t v[4] = {t.v_active, int64_t{t.v_active} + t.v_front_porch,
                        int64_t{t.v_active} + t.v_front_porch + t.v_sync, t.v_total};
  for (int i = 0; i < 4; ++i) {
    if (h[i] < 1 || h[i] > 65535 || v[i] < 1 || v[i] > 65535) return false;
  }
  // The kernel's clock is in whole kHz, so 6514560 Hz becomes 6515 and the real rate can differ
  // slightly from the timing's.
  const double khz = std::nearbyint(t.pixel_clock / 1000.0);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(khz >= 1.0 && khz <= 4294967295.0)) return false;
  out->clock_khz = static_cast<uint32_t>(khz);
  out->hdisplay = static_cast<uint16_t>(h[0]);
  out->hsync_start = static_cast<uint16_t>(h[1]);
  out->hsync_end = static_cast<uint16_t>(h[2]);
  out->htotal = static_cast<uint16_t>(h[3]);
  out->vdisplay = static_cast<uint16_t>(v[0]);
  out->vsync_start = static_cast<uint16_t>(v[1]);
  out->vsync_end = static_cast<uint16_t>(v[2]);
  out->vtotal = static_cast<uint16_t>(v[3]);
  out->vrefresh = static_cast<uint32_t>(std::lround(t.frame_rate));
  out->flags = (t.h_sync_positive != 0 ? DRM_MODE_FLAG_PHSYNC : DRM_MODE_FLAG_NHSYNC) |
               (t.v_sync_positive != 0 ? DRM_MODE_FLAG_PVSYNC : DRM_MODE_FLAG_NVSYNC) |
               (t.interlaced != 0 ? DRM_MODE_FLAG_INTERLACE : 0u);
  return true;
}

int drm_screen_open(const char* path, drm_screen* out, char* why, size_t why_size) {
  *out = drm_screen{};
  out->fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (out->fd < 0) {
    out->fd = -1;
    return fail(errno, why, why_size, "cannot open the DRM device");
  }
  if (drmSetMaster(out->fd) != 0) {
    const int err = errno;
    close(out->fd);
    out->fd = -1;
    return fail(err, why, why_size, "cannot take the DRM device as master (is a display server using it?)");
  }
  out->master = true;
  drmModeRes* res = drmModeGetResources(out->fd);
  if (res == nullptr) {
    const int err = errno;
    // From here on failures are cleaned up by drm_screen_restore. With crtc_id and fb_id still 0
    // it sets no mode, and only drops master and closes the device.
    drm_screen_restore(out);
    return fail(err, why, why_size, "cannot read the DRM device's connectors");
  }
  drmModeConnector* best = nullptr;
  for (int i = 0; i < res->count_connectors; ++i) {
    drmModeConnector* c = drmModeGetConnector(out->fd, res->connectors[i]);
    if (c == nullptr) continue;
    // The strict "<" keeps the first of equally ranked outputs. best owns the one connector not
    // yet freed; each loser is freed at once.
    if (c->connection == DRM_MODE_CONNECTED &&
        (best == nullptr || rank_of(c->connector_type) < rank_of(best->connector_type))) {
      if (best != nullptr) drmModeFreeConnector(best);
      best = c;
    } else {
      drmModeFreeConnector(c);
    }
  }
  if (best == nullptr) {
    drmModeFreeResources(res);
    drm_screen_restore(out);
    return fail(ENODEV, why, why_size, "no connected output on the DRM device");
  }
  out->connector_id = best->connector_id;
  std::snprintf(out->connector_name, sizeof out->connector_name, "%s-%u",
                type_name(best->connector_type), best->connector_type_id);
  out->crtc_id = crtc_for(out->fd, res, best);
  drmModeFreeConnector(best);
  drmModeFreeResources(res);
  if (out->crtc_id == 0) {
    drm_screen_restore(out);
    return fail(ENODEV, why, why_size, "no CRTC can drive the output");
  }
  // This must be read before the first drm_screen_show changes it. If it cannot be read,
  // saved_mode_valid stays false and the restore turns the CRTC off instead.
  drmModeCrtc* crtc = drmModeGetCrtc(out->fd, out->crtc_id);
  if (crtc != nullptr) {
    out->saved_fb = crtc->buffer_id;
    out->saved_x = crtc->x;
    out->saved_y = crtc->y;
    out->saved_mode_valid = crtc->mode_valid != 0;
    std::memcpy(out->saved_mode, &crtc->mode, sizeof crtc->mode);
    drmModeFreeCrtc(crtc);
  }
  return 0;
}

int drm_screen_show(drm_screen* s, const display_timing& t, const uint8_t* grey, char* why,
                    size_t why_size) {
  drm_mode_fields f{};
  if (!drm_mode_of(t, &f)) {
    return fail(EINVAL, why, why_size, "the mode does not fit the kernel's mode fields");
  }
  const auto width = static_cast<uint32_t>(t.h_active);
  const auto height = static_cast<uint32_t>(t.v_active);
  // A new timing of the same size reuses the buffer and its mapping. After a failed make_buffer
  // fb_id is 0, so the next call tries again.
  if (s->fb_id == 0 || s->width != width || s->height != height) {
    free_buffer(s);
    const int err = make_buffer(s, width, height, why, why_size);
    if (err != 0) return err;
  }
  // Grey to XRGB8888, a line at a time.
  for (uint32_t y = 0; y < height; ++y) {
    // The two strides differ: buffer lines are pitch bytes apart and may be padded, while grey is
    // packed at one byte per pixel.
    auto* line = reinterpret_cast<uint32_t*>(s->map + static_cast<size_t>(y) * s->pitch);
    const uint8_t* from = grey + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = from[x];
      // The same level goes to red, green and blue: 0x80 becomes 0x808080.
      line[x] = v << 16 | v << 8 | v;
    }
  }
  drmModeModeInfo mode{};
  mode.clock = f.clock_khz;
  mode.hdisplay = f.hdisplay;
  mode.hsync_start = f.hsync_start;
  mode.hsync_end = f.hsync_end;
  mode.htotal = f.htotal;
  mode.vdisplay = f.vdisplay;
  mode.vsync_start = f.vsync_start;
  mode.vsync_end = f.vsync_end;
  mode.vtotal = f.vtotal;
  mode.vrefresh = f.vrefresh;
  mode.flags = f.flags;
  mode.type = DRM_MODE_TYPE_USERDEF;
  std::snprintf(mode.name, sizeof mode.name, "%ux%u%s", width, height,
                t.interlaced != 0 ? "i" : "");
  uint32_t connector = s->connector_id;
  if (drmModeSetCrtc(s->fd, s->crtc_id, s->fb_id, 0, 0, &connector, 1, &mode) != 0) {
    return fail(errno, why, why_size, "the kernel refused the mode");
  }
  return 0;
}

void drm_screen_restore(drm_screen* s) {
  // fd is set to -1 at the end, so a second call returns here.
  if (s->fd < 0) {
    return;
  }
  // fb_id stays 0 until a pattern buffer is made, so a screen opened but never shown keeps its
  // mode untouched.
  if (s->crtc_id != 0 && s->fb_id != 0) {
    uint32_t connector = s->connector_id;
    drmModeModeInfo mode{};
    std::memcpy(&mode, s->saved_mode, sizeof mode);
    if (s->saved_fb != 0 && s->saved_mode_valid) {
      drmModeSetCrtc(s->fd, s->crtc_id, s->saved_fb, s->saved_x, s->saved_y, &connector, 1, &mode);
    } else {
      // Without an old buffer and mode to go back to, a call with no framebuffer, connector or
      // mode turns the CRTC off.
      drmModeSetCrtc(s->fd, s->crtc_id, 0, 0, 0, nullptr, 0, nullptr);
    }
  }
  // The order matters: the CRTC is moved off the pattern before its framebuffer is removed, and
  // master is dropped only after the mode is set, which needs it. Closing comes last, as the other
  // steps use fd.
  free_buffer(s);
  if (s->master) {
    drmDropMaster(s->fd);
    s->master = false;
  }
  close(s->fd);
  s->fd = -1;
}
