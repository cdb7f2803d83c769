/*
 * Turns the command line into an arguments record and supplies the two texts a run prints first,
 * the usage text and the echo. Nothing here checks the argument count: the caller compares argc
 * with argument_count before parsing.
 */
#include "scanfit/arguments.h"

#include <cstdio>

// Reads argv[6] without a check, so argv must hold seven entries. The mode is stored whatever its
// value.
arguments parse_arguments(const char* const* argv) {
  arguments args = parse_timing_arguments(argv);
  args.mode = parse_int32(argv[6]);
  return args;
}

const char usage_text[] =
    "Usage : scanfit <width> <heigth> <freq> <shift> <superres> <mode>\n"
    "width      : width of game\n"
    "height     : heigth of game\n"
    "freq       : freq of game\n"
    "shift      : shift in x\n"
    "superres   : 1 (on) or 0 (off) for superres\n"
    "mode      :  0, 1, 2 for modes\n"
    " mode = 0 write results in files retroarch_game.cfg, game_res.sh\n"
    " mode = 1 write results in files for playcrate\n"
    " mode = 2 execute timings directly\n"
    "scanfit 320 224 60 30 1 1\n"
    "\n"
    "\n"
    "This app is made for vexaport and vexadock from example.com only\n";

// Leaves out the terminating NUL, which sizeof counts and which must not reach the output.
const size_t usage_text_size = sizeof usage_text - 1;

size_t format_echo(const arguments& args, char* out, size_t size) {
  // The echo shows the width as given, not the active width, and the frame
  // rate as held: single precision widened to double.
  const int n = std::snprintf(out, size,
                              "width : %i\nheight : %i\nfreq : %f\nshift : %i\n"
                              "super res : %i\nmode : %i\n",
                              args.width, args.height, static_cast<double>(args.freq), args.shift,
                              args.superres, args.mode);
  // snprintf returns the length the whole text needs, so n equal to size already means a cut text
  // and gives 0.
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}
