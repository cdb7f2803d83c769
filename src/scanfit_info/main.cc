// scanfit-info: shows what the timing for one game really does, before it
// reaches the screen, writes it in the forms other display stacks read,
// and checks it, or a whole game table, against a monitor's range. Same
// parsing and calculation as scanfit; runs nothing, and writes no file but
// the one -o names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/file_writes.h"
#include "scanfit/arguments.h"
#include "scanfit/timing_error.h"
#include "scanfit_info/game_table.h"
#include "scanfit_info/hdmi_warnings.h"
#include "scanfit_info/options.h"
#include "scanfit_info/report.h"
#include "scanfit_info/table_check.h"
#include "timing/calculate.h"
#include "timing/command_line.h"
#include "version.h"

namespace {

constexpr char info_usage[] =
    "usage: scanfit-info [-f FORMAT] [-o FILE] [-m MONITOR] <width> <height> <freq> <shift> "
    "<superres>\n"
    "       scanfit-info -m MONITOR -t TABLE\n"
    "Shows the timing scanfit computes for a game: the whole record, the pixel\n"
    "clock and its snapping, the line rate, the refresh and the command line.\n"
    "  -f, --format FORMAT    report (default), config-hdmi, config-dpi, kms-dpi,\n"
    "                         modeline or edid\n"
    "  -o, --output FILE      write it to FILE, replaced as a whole\n"
    "  -m, --monitor MONITOR  check it against a monitor: generic_15, arcade_15,\n"
    "                         arcade_15ex, ntsc, pal, arcade_25, arcade_31, or\n"
    "                         HMIN-HMAX:VMIN-VMAX in kHz and Hz (one figure allows 0.5%)\n"
    "  -t, --table TABLE      check every row of a game table instead (- for stdin)\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n";

// The statuses, from the least to the most important: a failed write
// outweighs a verdict, a usage error outweighs both.
constexpr int status_out_of_range = 3;
constexpr int status_write_failed = 1;
constexpr int status_usage = 2;

// Largest game table read: far more than any game list.
constexpr size_t max_table_size = size_t{1} << 22;

// One "scanfit-info: ..." line on standard error.
template <typename... Args>
void say(const char* format, Args... args) {
  char message[768];
  const int n = std::snprintf(message, sizeof message, format, args...);
  if (n > 0) {
    write_all(STDERR_FILENO, message,
              static_cast<size_t>(n) < sizeof message ? static_cast<size_t>(n) : sizeof message - 1);
  }
}

int write_text(int fd, const char* text, size_t size) {
  const int err = write_all(fd, text, size);
  if (err != 0 && fd == STDOUT_FILENO) {
    say("scanfit-info: standard output: %s\n", std::strerror(err));
  }
  return err;
}

// Writes the bytes to the -o file or standard output; 0 or the status.
int deliver(const info_options& options, const unsigned char* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  if (options.output != nullptr) {
    const int err = replace_file(options.output, text, size);
    if (err != 0) {
      say("scanfit-info: %s: %s\n", options.output, std::strerror(err));
      return status_write_failed;
    }
    return 0;
  }
  return write_text(STDOUT_FILENO, text, size) == 0 ? 0 : status_write_failed;
}

// Reads the whole table (standard input for "-") into a new buffer with
// one spare byte; 0 or errno. Opening never waits, even on a FIFO.
int read_table(const char* path, char** data, size_t* size) {
  int fd = STDIN_FILENO;
  if (std::strcmp(path, "-") != 0) {
    fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      return err;
    }
    // Reading a pipe waits for its writer, as any reader does.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  size_t used = 0;
  size_t room = 4096;
  char* buffer = static_cast<char*>(std::malloc(room + 1));
  int err = buffer == nullptr ? ENOMEM : 0;
  while (err == 0) {
    if (used == room) {
      room *= 2;
      char* bigger = room > max_table_size ? nullptr : static_cast<char*>(std::realloc(buffer, room + 1));
      if (bigger == nullptr) {
        err = room > max_table_size ? EFBIG : ENOMEM;
        break;
      }
      buffer = bigger;
    }
    const ssize_t n = read(fd, buffer + used, room - used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    used += static_cast<size_t>(n);
  }
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  if (err != 0) {
    std::free(buffer);
    return err;
  }
  *data = buffer;
  *size = used;
  return 0;
}

struct row_list {
  game_row* rows;
  size_t count;
  size_t room;
  bool out_of_memory;
};

void keep_row(const game_row& row, void* context) {
  auto* list = static_cast<row_list*>(context);
  if (list->count == list->room) {
    const size_t room = list->room == 0 ? 64 : list->room * 2;
    auto* bigger = static_cast<game_row*>(std::realloc(list->rows, room * sizeof(game_row)));
    if (bigger == nullptr) {
      list->out_of_memory = true;
      return;
    }
    list->rows = bigger;
    list->room = room;
  }
  list->rows[list->count++] = row;
}

// -t: one line per row, then the counts; a malformed row stops everything.
int check_table(const info_options& options) {
  char* text = nullptr;
  size_t size = 0;
  const char* shown = std::strcmp(options.table, "-") == 0 ? "standard input" : options.table;
  int err = read_table(options.table, &text, &size);
  if (err != 0) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(err));
    return status_write_failed;
  }
  row_list list{};
  const table_fault fault = read_game_table(text, size, keep_row, &list);
  int status = 0;
  if (fault.line != 0) {
    say("scanfit-info: %s:%d: %s\n", shown, fault.line, fault.reason);
    status = status_usage;
  } else if (list.out_of_memory) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(ENOMEM));
    status = status_write_failed;
  } else {
    table_counts counts{};
    char line[2048];
    for (size_t i = 0; i < list.count && err == 0; ++i) {
      // Names are at most 255 bytes, so a row's line always fits.
      const size_t n = format_table_row(list.rows[i], options.monitor, &counts, line, sizeof line);
      err = write_text(STDOUT_FILENO, line, n);
    }
    if (err == 0) {
      err = write_text(STDOUT_FILENO, line, format_table_counts(counts, line, sizeof line));
    }
    if (err != 0) {
      status = status_write_failed;
    } else if (counts.in_range != counts.rows) {
      status = status_out_of_range;
    }
  }
  std::free(list.rows);
  std::free(text);
  return status;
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
    return status_usage;
  }
  if (options.help) {
    return write_text(STDOUT_FILENO, info_usage, sizeof info_usage - 1) == 0 ? 0 : 1;
  }
  if (options.version) {
    constexpr char version[] = "scanfit-info " SCANFIT_VERSION "\n";
    return write_text(STDOUT_FILENO, version, sizeof version - 1) == 0 ? 0 : 1;
  }
  if (options.table != nullptr) {
    return check_table(options);
  }
  const info_format& format = *options.format;
  if (format.binary && options.output == nullptr && isatty(STDOUT_FILENO) != 0) {
    say("scanfit-info: %s is binary: give -o FILE or redirect standard output\n", format.name);
    return status_usage;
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
    return status_usage;
  }

  bool in_range = true;
  char verdict[768];
  verdict[0] = '\0';
  if (options.has_monitor) {
    format_monitor_verdict(options.monitor, timing, effect_of(timing, computed), &in_range,
                           verdict, sizeof verdict);
  }
  // An -o file is written only for a timing the monitor can take, so an
  // out-of-range EDID never ends up installed.
  const bool withheld = !in_range && options.output != nullptr;

  format_bytes bytes{};
  if (format.make == nullptr) {
    bytes.size = format_info_report(timing, computed, command.text,
                                    options.has_monitor ? verdict : nullptr,
                                    reinterpret_cast<char*>(bytes.data), sizeof bytes.data);
  } else {
    const format_refusal refused = format.make(timing, &bytes);
    if (refused.what != nullptr) {
      say("scanfit-info: %s cannot carry %s (%lld)\n", format.name, refused.what,
          static_cast<long long>(refused.value));
      return status_usage;
    }
  }
  if (format.hdmi) {
    char warnings[512];
    write_all(STDERR_FILENO, warnings, format_hdmi_warnings(timing, warnings, sizeof warnings));
  }
  // The verdict goes to standard error wherever the output cannot hold it.
  if (options.has_monitor && (format.make != nullptr || withheld)) {
    say("scanfit-info: monitor: %s\n", verdict);
  }
  if (withheld) {
    say("scanfit-info: %s: not written: the timing is out of the monitor's range\n",
        options.output);
    return status_out_of_range;
  }
  const int delivered = deliver(options, bytes.data, bytes.size);
  return delivered != 0 ? delivered : (in_range ? 0 : status_out_of_range);
}
