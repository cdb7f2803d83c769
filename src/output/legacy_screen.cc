// The legacy stack has no mode to read back and hand over as KMS has: the
// firmware is told the timing, the output is switched to it and the
// framebuffer is resized, as scanfit's direct mode does, and the pattern
// goes into the framebuffer device.
#include "output/legacy_screen.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/display_commands.h"
#include "output/file_writes.h"
#include "timing/command_line.h"

namespace {

int fail(int err, char* why, size_t size, const char* what) {
  std::snprintf(why, size, "%s", what);
  return err != 0 ? err : EIO;
}

// The timing as the firmware's command line and fbset take it.
CrtTiming single_of(const display_timing& t) {
  CrtTiming c{};
  c.h_active = t.h_active;
  c.h_front_porch = t.h_front_porch;
  c.h_sync = t.h_sync;
  c.h_back_porch = t.h_back_porch;
  c.h_total = t.h_total;
  c.v_active = t.v_active;
  c.v_front_porch = t.v_front_porch;
  c.v_sync = t.v_sync;
  c.v_back_porch = t.v_back_porch;
  c.v_total = t.v_total;
  c.frame_rate = static_cast<float>(t.frame_rate);
  c.interlaced = t.interlaced;
  c.pixel_clock = static_cast<float>(t.pixel_clock);
  return c;
}

int set_mode(const legacy_screen* s, const display_timing& t) {
  command_text timing{};
  command_text fbset{};
  if (!format_hdmi_timings(t, &timing) || !format_fbset_command(single_of(t), &fbset)) {
    return EOVERFLOW;
  }
  const char* const commands[] = {timing.text, mode_switch_command, fbset.text};
  return run_commands_waiting(*s->ops, commands, 3);
}

}  // namespace

int run_commands_waiting(const process_ops& ops, const char* const* commands, size_t count) {
  const pid_t child = ops.fork_process();
  if (child < 0) {
    return errno;
  }
  if (child == 0) {
    for (size_t i = 0; i < count; ++i) {
      ops.run_shell(commands[i]);
    }
    ops.end_process(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int legacy_screen_show(legacy_screen* s, const display_timing& t, const uint8_t* grey, char* why,
                       size_t why_size) {
  const int err = set_mode(s, t);
  if (err != 0) {
    return fail(err, why, why_size, "cannot run the display commands");
  }
  s->shown = true;
  // Never through a link, never waiting on a FIFO; a device or a file
  // that is already there, never made.
  const int fd = open(s->fb_path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return fail(errno, why, why_size, "cannot open the framebuffer");
  }
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  uint32_t bpp = 32;
  size_t line = static_cast<size_t>(t.h_active) * 4;
  if (ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0 && ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0) {
    bpp = var.bits_per_pixel;
    line = fix.line_length;
  }
  if ((bpp != 32 && bpp != 16) || line < static_cast<size_t>(t.h_active) * (bpp / 8)) {
    close(fd);
    return fail(EINVAL, why, why_size, "the framebuffer is neither 16 nor 32 bits a pixel");
  }
  auto* row = static_cast<uint8_t*>(std::calloc(line, 1));
  if (row == nullptr) {
    close(fd);
    return fail(ENOMEM, why, why_size, "no memory for a line of the framebuffer");
  }
  int result = 0;
  for (int32_t y = 0; y < t.v_active && result == 0; ++y) {
    const uint8_t* from = grey + static_cast<size_t>(y) * t.h_active;
    for (int32_t x = 0; x < t.h_active; ++x) {
      const uint32_t v = from[x];
      if (bpp == 32) {
        const uint32_t pixel = v << 16 | v << 8 | v;
        std::memcpy(row + static_cast<size_t>(x) * 4, &pixel, 4);
      } else {
        // RGB565: the grey's top bits in each field.
        const auto pixel = static_cast<uint16_t>((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
        std::memcpy(row + static_cast<size_t>(x) * 2, &pixel, 2);
      }
    }
    const off_t at = static_cast<off_t>(y) * static_cast<off_t>(line);
    const int werr = lseek(fd, at, SEEK_SET) < 0
                         ? errno
                         : write_all(fd, reinterpret_cast<const char*>(row), line);
    if (werr != 0) {
      result = fail(werr, why, why_size, "cannot write the framebuffer");
    }
  }
  std::free(row);
  if (close(fd) != 0 && result == 0) {
    result = fail(errno, why, why_size, "cannot write the framebuffer");
  }
  return result;
}

void legacy_screen_restore(legacy_screen* s) {
  if (!s->shown) {
    return;
  }
  s->shown = false;
  if (s->has_restore && set_mode(s, s->restore_timing) == 0) {
    return;
  }
  const char* const preferred[] = {"tvservice -p"};
  run_commands_waiting(*s->ops, preferred, 1);
}
