// scanfit-info: shows what the timing for one game really does, before it
// reaches the screen. Same parsing and calculation as scanfit; writes no
// file and runs nothing.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "output/file_writes.h"
#include "scanfit/arguments.h"
#include "scanfit/timing_error.h"
#include "scanfit_info/report.h"
#include "timing/calculate.h"
#include "timing/command_line.h"

namespace {

constexpr char info_usage[] =
    "usage: scanfit-info <width> <height> <freq> <shift> <superres>\n"
    "Shows the timing scanfit computes for a game: the whole record, the pixel\n"
    "clock and its snapping, the line rate, the refresh and the command line.\n";

int write_text(int fd, const char* text, size_t size) {
  const int err = write_all(fd, text, size);
  if (err != 0 && fd == STDOUT_FILENO) {
    char message[128];
    const int n = std::snprintf(message, sizeof message, "scanfit-info: standard output: %s\n",
                                std::strerror(err));
    write_all(STDERR_FILENO, message, static_cast<size_t>(n));
  }
  return err;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that quits early gives EPIPE, reported with status 1, rather
  // than ending the run by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 6) {
    write_text(STDERR_FILENO, info_usage, sizeof info_usage - 1);
    return 2;
  }
  const timing_request request = timing_request_for(parse_timing_arguments(argv));

  CrtTiming timing{};
  float computed = 0.0f;
  const timing_status status = calculate_timing(request, &timing, &computed);
  command_text command{};
  if (status != timing_status::ok || !format_hdmi_timings(timing, &command)) {
    char message[256];
    // A command line that does not fit can only come from out-of-range values.
    const timing_status refused = status == timing_status::ok ? timing_status::out_of_range : status;
    const size_t n = format_timing_error("scanfit-info", refused, request, message, sizeof message);
    write_text(STDERR_FILENO, message, n);
    return 2;
  }

  char report[2048];
  const size_t n = format_info_report(timing, computed, command.text, report, sizeof report);
  return write_text(STDOUT_FILENO, report, n) == 0 ? 0 : 1;
}
