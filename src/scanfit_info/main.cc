// scanfit-info: shows what the timing for one game really does, before it
// reaches the screen, and writes it in the forms other display stacks
// read. Same parsing and calculation as scanfit; runs nothing, and writes
// no file but the one -o names.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "output/file_writes.h"
#include "scanfit/arguments.h"
#include "scanfit/timing_error.h"
#include "scanfit_info/hdmi_warnings.h"
#include "scanfit_info/options.h"
#include "scanfit_info/report.h"
#include "timing/calculate.h"
#include "timing/command_line.h"

namespace {

constexpr char info_usage[] =
    "usage: scanfit-info [-f FORMAT] [-o FILE] <width> <height> <freq> <shift> <superres>\n"
    "Shows the timing scanfit computes for a game: the whole record, the pixel\n"
    "clock and its snapping, the line rate, the refresh and the command line.\n"
    "  -f, --format FORMAT  report (default), config-hdmi, config-dpi, kms-dpi,\n"
    "                       modeline or edid\n"
    "  -o, --output FILE    write it to FILE, replaced as a whole\n"
    "  -h, --help           show this text\n";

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

// One "scanfit-info: ..." line on standard error.
template <typename... Args>
void say(const char* format, Args... args) {
  char message[512];
  const int n = std::snprintf(message, sizeof message, format, args...);
  if (n > 0) {
    write_all(STDERR_FILENO, message, static_cast<size_t>(n) < sizeof message ? n : sizeof message - 1);
  }
}

// Writes the bytes to the -o file or standard output; the exit status.
int deliver(const info_options& options, const unsigned char* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  if (options.output != nullptr) {
    const int err = replace_file(options.output, text, size);
    if (err != 0) {
      say("scanfit-info: %s: %s\n", options.output, std::strerror(err));
      return 1;
    }
    return 0;
  }
  return write_text(STDOUT_FILENO, text, size) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that quits early gives EPIPE, reported with status 1, rather
  // than ending the run by a signal; so does a file past the size limit.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  info_options options{};
  if (!parse_info_options(argc, argv, &options)) {
    say("scanfit-info: %s\n", options.error);
    write_text(STDERR_FILENO, info_usage, sizeof info_usage - 1);
    return 2;
  }
  if (options.help) {
    return write_text(STDOUT_FILENO, info_usage, sizeof info_usage - 1) == 0 ? 0 : 1;
  }
  const info_format& format = *options.format;
  if (format.binary && options.output == nullptr && isatty(STDOUT_FILENO) != 0) {
    say("scanfit-info: %s is binary: give -o FILE or redirect standard output\n", format.name);
    return 2;
  }

  const timing_request request =
      timing_request_for(parse_timing_arguments(argv + options.first_number - 1));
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

  format_bytes bytes{};
  if (format.make == nullptr) {
    bytes.size = format_info_report(timing, computed, command.text,
                                    reinterpret_cast<char*>(bytes.data), sizeof bytes.data);
  } else {
    const format_refusal refused = format.make(timing, &bytes);
    if (refused.what != nullptr) {
      say("scanfit-info: %s cannot carry %s (%lld)\n", format.name, refused.what,
          static_cast<long long>(refused.value));
      return 2;
    }
  }
  if (format.hdmi) {
    char warnings[512];
    write_all(STDERR_FILENO, warnings, format_hdmi_warnings(timing, warnings, sizeof warnings));
  }
  return deliver(options, bytes.data, bytes.size);
}
