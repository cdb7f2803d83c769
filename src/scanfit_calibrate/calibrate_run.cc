/*
 * Lets the user move and resize the picture with keys while a test pattern shows the result.
 * run_calibration fits the starting geometry, draws the pattern and shows it, then loops: read
 * bytes, decode keys, step the geometry, refit, redraw, show. The accepted geometry and its fit
 * change together, once the new picture is on the screen. Screen, keys and saving come in as
 * function pointers, so the loop knows no device.
 */
#include "scanfit_calibrate/calibrate_run.h"

#include <cstdlib>
#include <cstring>

#include "scanfit_calibrate/calibrate_keys.h"
#include "scanfit_calibrate/calibrate_pattern.h"
#include "timing/clock_model.h"

namespace {

constexpr const char program[] = "scanfit-calibrate";

// How long the bytes after an Escape may take to come, in milliseconds:
// an arrow's arrive together, a lone Escape has none.
constexpr int escape_wait_ms = 60;

// A fit that misses its target still carries a usable timing, so off_target passes too.
bool has_timing(const fit_result& f) {
  return f.status == fit_status::fitted || f.status == fit_status::off_target;
}

void tell_geometry(FILE* messages, const fit_result& f, const picture_geometry& g) {
  char text[48];
  format_geometry(g, text, sizeof text);
  const display_timing& t = f.timing;
  std::fprintf(messages, "geometry %s: %d %d %d %d, %.6f MHz\n", text, t.h_front_porch, t.h_sync,
               t.h_back_porch, t.h_total, t.pixel_clock / 1e6);
  std::fflush(messages);
}

}  // namespace

// The request is copied, so setup keeps the game's own figures and each step is fitted from them
// afresh, not from the last fit.
fit_result fit_with_geometry(const calibrate_setup& setup, const picture_geometry& g) {
  fit_request r = setup.request;
  r.h_size = g.h_size;
  r.h_shift = g.h_shift;
  r.v_shift = g.v_shift;
  return fit_timing(r, setup.monitor);
}

int run_calibration(const calibrate_setup& setup, const calibrate_screen& screen,
                    const key_source& keys, geometry_saver save, FILE* messages) {
  picture_geometry g = setup.geometry;
  fit_result f = fit_with_geometry(setup, g);
  if (!has_timing(f)) {
    std::fprintf(messages, "%s: cannot fit: %s\n", program, f.reason);
    return 2;
  }
  const size_t count = static_cast<size_t>(f.timing.h_active) * static_cast<size_t>(f.timing.v_active);
  auto* pixels = static_cast<uint8_t*>(std::malloc(count));
  if (pixels == nullptr) {
    std::fprintf(messages, "%s: no memory for the pattern\n", program);
    return 1;
  }
  char why[200] = "cannot draw the pattern";
  // Below zero means keep going; zero or more is the exit status and ends both loops.
  int status = -1;
  if (!draw_mode_pattern(f, g, pixels) ||
      screen.show(screen.context, f.timing, pixels, why, sizeof why) != 0) {
    std::fprintf(messages, "%s: %s\n", program, why);
    status = 1;
  } else {
    std::fprintf(messages,
                 "arrows move the picture, [ and ] (or - and +) narrow and widen it, Enter saves, "
                 "Escape or q leaves\n");
    tell_geometry(messages, f, g);
  }
  const bool even = needs_even_horizontal(setup.request.clock);
  const int32_t pixel = game_pixel_width(f.timing.h_active, f.game_width, even);
  while (status < 0) {
    char bytes[64];
    size_t got = 0;
    const key_read r = keys.read(keys.context, bytes, sizeof bytes - 8, -1, &got);
    if (r == key_read::interrupted) {
      // The shell's convention for a signal: SIGINT, 2, gives 130.
      status = 128 + stop_signal_caught();
      break;
    }
    if (r == key_read::closed) {
      std::fprintf(messages, "%s: the terminal is gone; the screen is put back\n", program);
      status = 1;
      break;
    }
    if (r != key_read::bytes) continue;
    // An arrow is several bytes, such as Escape [ A, and a read may return just the first. Without
    // the second read that Escape would pass for a lone one and quit; with it, got goes from 1 to
    // 3.
    if (got == 1 && bytes[0] == '\x1b') {
      size_t more = 0;
      if (keys.read(keys.context, bytes + 1, 7, escape_wait_ms, &more) == key_read::bytes) {
        got += more;
      }
    }
    // One read can hold several keys; those left after a quit, a save or a failure are dropped.
    for (size_t at = 0; at < got && status < 0;) {
      size_t used = 0;
      const calibrate_key key = read_key(bytes + at, got - at, &used);
      at += used;
      if (key == calibrate_key::quit) {
        status = 0;
      } else if (key == calibrate_key::save) {
        char text[48];
        format_geometry(g, text, sizeof text);
        const int err = save(setup.settings_path, g);
        if (err != 0) {
          std::fprintf(messages, "%s: %s: %s\n", program, setup.settings_path, std::strerror(err));
          status = 1;
        } else {
          std::fprintf(messages, "geometry = %s saved to %s\n", text, setup.settings_path);
          status = 0;
        }
      } else if (key != calibrate_key::none) {
        // A trial: g keeps its value until the trial is fitted, drawn and shown, so a refusal
        // leaves picture and figures in step.
        const picture_geometry next = stepped_geometry(g, key, pixel);
        const fit_result nf = fit_with_geometry(setup, next);
        if (!has_timing(nf)) {
          std::fprintf(messages, "refused: %s\n", nf.reason);
          std::fflush(messages);
          continue;
        }
        // An earlier show may have written to why, and draw_mode_pattern gives no reason of its
        // own.
        std::snprintf(why, sizeof why, "%s", "cannot draw the pattern");
        if (!draw_mode_pattern(nf, next, pixels) ||
            screen.show(screen.context, nf.timing, pixels, why, sizeof why) != 0) {
          std::fprintf(messages, "%s: %s\n", program, why);
          status = 1;
          break;
        }
        g = next;
        f = nf;
        tell_geometry(messages, f, g);
      }
    }
  }
  // Also reached when the first show failed, so restore must cope with a screen that was not
  // switched.
  screen.restore(screen.context);
  std::free(pixels);
  return status;
}
