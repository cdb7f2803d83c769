/*
 * Switches the legacy display by running external tools one after another through a
 * program_runner. display_tools_ready only locates the tools, so a caller can learn of a missing
 * one before anything on the screen changes. run_display_switch then runs the commands in order
 * and stops at the first failure, without undoing the earlier ones. Both turn a failed outcome
 * into text with describe_outcome.
 */
#include "scanfit_hook/display_switch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The start error is tested first, then the signal, then the status, as a tool that did not start
// has no meaningful signal or status. The length is snprintf's: that of the whole line, even where
// size cut it.
size_t describe_outcome(const char* tool, const program_outcome& outcome, char* out,
                        size_t size) {
  int n = 0;
  if (outcome.start_err == ENOENT) {
    n = std::snprintf(out, size,
                      "%s: not found; install it, or run the hook where the display tools are",
                      tool);
  } else if (outcome.start_err == EPERM) {
    n = std::snprintf(out, size,
                      "%s: not run, as %s may be changed by others than root and this user",
                      tool, outcome.where);
  } else if (outcome.start_err != 0) {
    n = std::snprintf(out, size, "%s: cannot be run: %s", tool, std::strerror(outcome.start_err));
  } else if (outcome.signal != 0) {
    n = std::snprintf(out, size, "%s was ended by signal %d", tool, outcome.signal);
  } else {
    n = std::snprintf(out, size, "%s failed (status %d): %s", tool, outcome.status,
                      outcome.said[0] != '\0' ? outcome.said : "it gave no reason");
  }
  return n > 0 ? static_cast<size_t>(n) : 0;
}

bool display_tools_ready(program_runner& runner, char* why, size_t size) {
  for (const char* tool : display_tools) {
    program_outcome outcome{};
    runner.locate(tool, &outcome);
    if (outcome.start_err != 0) {
      describe_outcome(tool, outcome, why, size);
      return false;
    }
  }
  return true;
}

namespace {

// Success means started, not ended by a signal, and status 0. why is written on failure alone.
bool run_one(program_runner& runner, const char* const* argv, char* why, size_t size) {
  program_outcome outcome{};
  runner.run(argv, &outcome);
  if (outcome.start_err != 0 || outcome.signal != 0 || outcome.status != 0) {
    describe_outcome(argv[0], outcome, why, size);
    return false;
  }
  return true;
}

}  // namespace

bool run_display_switch(program_runner& runner, const command_text& timing_line,
                        pause_function pause, char* why, size_t size) {
  // The timing line's words: the tool, its verb and seventeen values.
  command_text words = timing_line;
  const char* argv[24] = {};
  int count = 0;
  // strtok cuts the text in place, hence the copy, and argv points into it, so words must outlive
  // the run. Stopping at 23 keeps the last slot null as the list's end; the nineteen words
  // expected fit.
  for (char* p = std::strtok(words.text, " "); p != nullptr && count < 23;
       p = std::strtok(nullptr, " ")) {
    argv[count++] = p;
  }
  // "DMT 87" is a single argument with a space in it, so this command cannot be split at spaces as
  // the timing line is.
  static const char* const mode_switch[] = {"tvservice", "-e", "DMT 87", nullptr};
  static const char* const depth_8[] = {"fbset", "-depth", "8", nullptr};
  static const char* const depth_24[] = {"fbset", "-depth", "24", nullptr};
  if (!run_one(runner, argv, why, size) || !run_one(runner, mode_switch, why, size)) {
    return false;
  }
  pause(300);
  // Going to 8 first makes the return to 24 a real change even where the depth was 24 already.
  if (!run_one(runner, depth_8, why, size) || !run_one(runner, depth_24, why, size)) {
    return false;
  }
  pause(300);
  return true;
}
