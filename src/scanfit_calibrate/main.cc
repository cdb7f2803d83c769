// scanfit-calibrate: the picture's size and place found on the screen
// itself, saved as the geometry every fit then takes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/drm_screen.h"
#include "output/legacy_screen.h"
#include "output/png_file.h"
#include "output/raw_terminal.h"
#include "scanfit_calibrate/calibrate_options.h"
#include "scanfit_calibrate/calibrate_pattern.h"
#include "scanfit_calibrate/calibrate_run.h"
#include "scanfit_calibrate/calibrate_setup.h"
#include "scanfit_calibrate/geometry_save.h"
#include "version.h"

namespace {

constexpr const char program[] = "scanfit-calibrate";

constexpr const char usage[] =
    "usage: scanfit-calibrate [options] [WIDTH HEIGHT REFRESH | --lookup NAME [--system SYSTEM]]\n"
    "  -m, --monitor MONITOR   the monitor (default: the settings', else generic_15)\n"
    "      --config FILE       the settings to read and save to (default: the user's)\n"
    "      --geometry G        start from H_SIZE:H_SHIFT:V_SHIFT (default: the settings')\n"
    "      --pattern FILE.png  write the pattern as a PNG and touch no screen\n"
    "      --device PATH       the DRM card to use (default: the first with a connected\n"
    "                          output under KMS)\n"
    "      --fb PATH           the framebuffer of the legacy stack (default /dev/fb0)\n"
    "  -h, --help              this text\n"
    "      --version           the version\n"
    "keys: arrows move the picture, [ and ] (- and +) narrow and widen it,\n"
    "      Enter saves the geometry, Escape or q leaves without saving\n";

// Draws the starting geometry's pattern into a PNG, with no terminal or screen involved. The
// statuses match run_calibration's: 2 when the mode cannot be fitted, 1 when drawing or writing
// fails.
int write_pattern(const calibrate_setup& setup, const char* path) {
  const fit_result f = fit_with_geometry(setup, setup.geometry);
  if (f.status != fit_status::fitted && f.status != fit_status::off_target) {
    std::fprintf(stderr, "%s: cannot fit: %s\n", program, f.reason);
    return 2;
  }
  const size_t count = static_cast<size_t>(f.timing.h_active) * static_cast<size_t>(f.timing.v_active);
  auto* pixels = static_cast<uint8_t*>(std::malloc(count));
  if (pixels == nullptr || !draw_mode_pattern(f, setup.geometry, pixels)) {
    // Serves both failures: free accepts the null pointer of a failed malloc.
    std::free(pixels);
    std::fprintf(stderr, "%s: cannot draw the pattern\n", program);
    return 1;
  }
  char why[160] = "";
  const int err = write_png_file(path, f.timing.h_active, f.timing.v_active, pixels, why, sizeof why);
  std::free(pixels);
  if (err != 0) {
    // The writer's own reason is preferred; when it left why empty, the errno text stands in.
    std::fprintf(stderr, "%s: %s: %s\n", program, path, why[0] != '\0' ? why : std::strerror(err));
    return 1;
  }
  return 0;
}

// These adapters give the screen functions the shape calibrate_screen wants. The context is cast
// back unchecked, so the drm pair must be given a drm_screen and the legacy pair a legacy_screen.
int show_on_drm(void* context, const display_timing& t, const uint8_t* pixels, char* why,
                size_t size) {
  return drm_screen_show(static_cast<drm_screen*>(context), t, pixels, why, size);
}

void restore_drm(void* context) { drm_screen_restore(static_cast<drm_screen*>(context)); }

int show_on_legacy(void* context, const display_timing& t, const uint8_t* pixels, char* why,
                   size_t size) {
  return legacy_screen_show(static_cast<legacy_screen*>(context), t, pixels, why, size);
}

void restore_legacy(void* context) { legacy_screen_restore(static_cast<legacy_screen*>(context)); }

// The context is the raw_terminal that calibrate_on_screen set up; reading needs just its
// descriptor.
key_read read_terminal(void* context, char* bytes, size_t size, int timeout_ms, size_t* got) {
  return read_keys(static_cast<raw_terminal*>(context)->fd, bytes, size, timeout_ms, got);
}

// Owns the terminal and the screen around one calibration. Once the terminal is raw, each way out
// has to call terminal_restore, or the user's shell would be left in raw mode.
int calibrate_on_screen(const calibrate_options& options, const calibrate_setup& setup) {
  // Comes before raw mode, so that a stop signal arriving from then on is caught and the run can
  // end through the normal path that restores the terminal.
  catch_stop_signals();
  raw_terminal terminal{};
  const int terr = terminal_enter_raw(STDIN_FILENO, &terminal);
  if (terr != 0) {
    std::fprintf(stderr, "%s: standard input: %s (the keys come from a terminal)\n", program,
                 std::strerror(terr));
    return 1;
  }
  const key_source keys{read_terminal, &terminal};
  if (!setup.kms) {
    // The front end's mode is put back as the end hook puts it, with the
    // geometry the calibration started from.
    legacy_screen legacy{};
    legacy.fb_path = options.fb != nullptr ? options.fb : "/dev/fb0";
    legacy.ops = &real_process_ops;
    // The front end's mode is fitted through a copy of the setup with the request swapped, so the
    // monitor stays the same and the game's request is untouched. It is worked out now, before the
    // game's mode is shown.
    if (setup.has_front_end) {
      calibrate_setup front = setup;
      front.request = setup.front_end;
      const fit_result f = fit_with_geometry(front, setup.geometry);
      // restore_timing counts only when this is true. It stays false when the tables have no
      // usable "default" row or its fit fails.
      legacy.has_restore = f.status == fit_status::fitted || f.status == fit_status::off_target;
      legacy.restore_timing = f.timing;
    }
    const calibrate_screen screen{show_on_legacy, restore_legacy, &legacy};
    const int status = run_calibration(setup, screen, keys, save_geometry, stderr);
    terminal_restore(&terminal);
    return status;
  }
  static drm_screen drm;
  char why[200] = "";
  // The card that drives the display: the one asked for, else the first
  // of card0 to card7 with a connected output (a Pi 4 or 5 also has a
  // render-only card, v3d, which may come first).
  const char* device = options.device != nullptr ? options.device : "/dev/dri/card0";
  // Without --device this tries card0; the loop below goes on to card1 to card7 only if that
  // failed.
  int err = drm_screen_open(device, &drm, why, sizeof why);
  static char next[32];
  for (int card = 1; err != 0 && options.device == nullptr && card < 8; ++card) {
    std::snprintf(next, sizeof next, "/dev/dri/card%d", card);
    // A later card's failure goes into its own buffer and err is left alone, so when no card opens
    // the message names card0 with card0's reason and error, not a mix with card7's.
    char next_why[200];
    if (drm_screen_open(next, &drm, next_why, sizeof next_why) == 0) {
      device = next;
      err = 0;
    }
  }
  if (err != 0) {
    // Back to the normal terminal first, so that the message is printed with ordinary line
    // handling.
    terminal_restore(&terminal);
    std::fprintf(stderr, "%s: %s: %s: %s\n", program, device, why, std::strerror(err));
    return 1;
  }
  const calibrate_screen screen{show_on_drm, restore_drm, &drm};
  const int status = run_calibration(setup, screen, keys, save_geometry, stderr);
  // run_calibration has already called the screen's restore by now, so the terminal comes last.
  terminal_restore(&terminal);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  calibrate_options options{};
  // Bad options, --help and --version are dealt with before the set-up, so they work without HOME,
  // settings or tables.
  if (!parse_calibrate_options(argc, argv, &options)) {
    std::fprintf(stderr, "%s: %s\n", program, options.error);
    return 2;
  }
  if (options.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", program, SCANFIT_VERSION);
    return 0;
  }
  // Static, as it holds a 4096-byte path among its fields; it lives as long as the program.
  static calibrate_setup setup;
  // Large enough for a long settings path with its line number, up to 4200 bytes, and a reason
  // after it.
  char why[4400];
  if (!set_up_calibration(options, &setup, why, sizeof why)) {
    std::fprintf(stderr, "%s: %s\n", program, why);
    return 2;
  }
  // Decided before calibrate_on_screen, so writing a PNG needs neither a terminal nor a display.
  if (options.pattern != nullptr) {
    return write_pattern(setup, options.pattern);
  }
  return calibrate_on_screen(options, setup);
}
