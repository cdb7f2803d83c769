/*
 * Interprets key presses for adjusting a picture's geometry and works out the geometry that
 * follows. read_key decodes one key from raw terminal bytes, and stepped_geometry applies it with
 * a step that game_pixel_width can supply. No state is kept between calls.
 */
#include "scanfit_calibrate/calibrate_keys.h"

#include <cmath>

#include "timing/fit_geometry.h"

calibrate_key read_key(const char* bytes, size_t size, size_t* used) {
  *used = size > 0 ? 1 : 0;
  if (size == 0) {
    return calibrate_key::none;
  }
  switch (bytes[0]) {
    case '\x1b':
      // An arrow counts only when its three bytes are all present. A cut sequence is taken as
      // Escape with one byte used, leaving the rest to be read as keys of their own.
      if (size >= 3 && (bytes[1] == '[' || bytes[1] == 'O')) {
        const calibrate_key arrows[4] = {calibrate_key::up, calibrate_key::down,
                                         calibrate_key::right, calibrate_key::left};
        if (bytes[2] >= 'A' && bytes[2] <= 'D') {
          *used = 3;
          // The table follows the final letters A to D: 'C' is index 2, right.
          return arrows[bytes[2] - 'A'];
        }
      }
      return calibrate_key::quit;
    case '[':
    case '-':
      return calibrate_key::narrower;
    case ']':
    case '+':
    case '=':
      return calibrate_key::wider;
    case '\r':
    case '\n':
      return calibrate_key::save;
    case 'q':
    case 'Q':
      return calibrate_key::quit;
    default:
      return calibrate_key::none;
  }
}

picture_geometry stepped_geometry(const picture_geometry& g, calibrate_key key,
                                  int32_t pixel_width) {
  picture_geometry next = g;
  // In hundredths, so that 0.9 plus ten steps is 1.0 exactly.
  long hundredths = std::lround(g.h_size * 100.0);
  const long least = std::lround(min_h_size * 100.0);
  const long most = std::lround(max_h_size * 100.0);
  const int32_t max_shift = 16384;
  switch (key) {
    case calibrate_key::left:
      // A step past the limit is dropped whole, not shortened: at -16380 with a pixel width of 8
      // the shift stays, as -16388 would pass -16384.
      next.h_shift = g.h_shift - pixel_width < -max_shift ? g.h_shift : g.h_shift - pixel_width;
      break;
    case calibrate_key::right:
      next.h_shift = g.h_shift + pixel_width > max_shift ? g.h_shift : g.h_shift + pixel_width;
      break;
    case calibrate_key::up:
      next.v_shift = g.v_shift > -max_shift ? g.v_shift - 1 : g.v_shift;
      break;
    case calibrate_key::down:
      next.v_shift = g.v_shift < max_shift ? g.v_shift + 1 : g.v_shift;
      break;
    case calibrate_key::narrower:
      hundredths = hundredths - 1 < least ? least : hundredths - 1;
      next.h_size = static_cast<double>(hundredths) / 100.0;
      break;
    case calibrate_key::wider:
      hundredths = hundredths + 1 > most ? most : hundredths + 1;
      next.h_size = static_cast<double>(hundredths) / 100.0;
      break;
    default:
      break;
  }
  return next;
}

int32_t game_pixel_width(int32_t h_active, int32_t game_width, bool even) {
  // The division rounds down: 1920 / 256 gives 7, which becomes 8 when even is set. A game width
  // of 0 or less gives 1 before that rounding.
  int32_t w = game_width > 0 ? h_active / game_width : 1;
  if (w < 1) w = 1;
  if (even && w % 2 != 0) ++w;
  return w;
}
