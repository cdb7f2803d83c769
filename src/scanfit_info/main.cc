// scanfit-info: shows what the timing for one game really does, before it
// reaches the screen, writes it in the forms other display stacks read,
// and checks it, or a whole game table, against a monitor's range. Same
// parsing and calculation as scanfit; runs nothing, and writes no file but
// the one -o names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "common/shown_path.h"
#include "common/timing_arguments.h"
#include "common/timing_error.h"
#include "output/file_reads.h"
#include "output/file_writes.h"
#include "scanfit_info/fit_report.h"
#include "scanfit_info/game_table.h"
#include "scanfit_info/hdmi_warnings.h"
#include "scanfit_info/list_convert.h"
#include "scanfit_info/options.h"
#include "scanfit_info/report.h"
#include "scanfit_info/table_check.h"
#include "timing/calculate.h"
#include "timing/command_line.h"
#include "timing/edid.h"
#include "timing/fit.h"
#include "version.h"

namespace {

constexpr char info_usage[] =
    "usage: scanfit-info [-f FORMAT] [-o FILE] [-m MONITOR] <width> <height> <freq> <shift> "
    "<superres>\n"
    "       scanfit-info -m MONITOR --fit [--clock MODEL] [--native] [--rotate]\n"
    "                    [--tolerance PCT] [-f FORMAT] [-o FILE] <width> <height> <refresh> "
    "[<shift>]\n"
    "       scanfit-info -m MONITOR [--fit ...] -t TABLE\n"
    "       scanfit-info -m MONITOR --fit [...] -f edid -o FILE -t TABLE\n"
    "       scanfit-info --listxml LIST [--rotate] [-o FILE]\n"
    "Shows the timing scanfit computes for a game: the whole record, the pixel\n"
    "clock and its snapping, the line rate, the refresh and the command line;\n"
    "or, with --fit, a timing fitted to the monitor at the game's own refresh.\n"
    "  -f, --format FORMAT    report (default), config-hdmi, config-dpi, kms-dpi,\n"
    "                         modeline, script or edid\n"
    "  -o, --output FILE      write it to FILE, replaced as a whole\n"
    "  -m, --monitor MONITOR  check it against a monitor: generic_15, arcade_15,\n"
    "                         arcade_15ex, ntsc, pal, arcade_25, arcade_31, a full\n"
    "                         range of 16 values, or HMIN-HMAX:VMIN-VMAX (a line rate\n"
    "                         below 1000 in kHz, else Hz; one figure allows 0.5%)\n"
    "  -t, --table TABLE      check or fit every row of a game table instead (- for stdin);\n"
    "                         with --fit -f edid -o FILE, one EDID with every mode\n"
    "      --listxml LIST     write a game table from MAME's -listxml output (- for stdin)\n"
    "      --fit              fit a timing to the monitor instead of checking scanfit's\n"
    "      --clock MODEL      the clocks the output makes: legacy (default), pi4-hdmi,\n"
    "                         exact\n"
    "      --native           keep the game's width, never 1920 (super-resolution)\n"
    "      --rotate           swap width and height first: a vertical game upright\n"
    "                         (with --listxml, of each vertical game)\n"
    "      --tolerance PCT    refresh deviation that still fits (default 0.5)\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n";

// The statuses, from the least to the most important: a failed write
// outweighs a verdict, a usage error outweighs both.
constexpr int status_out_of_range = 3;
constexpr int status_write_failed = 1;
constexpr int status_usage = 2;

// Largest game table read: far more than any game list.
constexpr size_t max_table_size = size_t{1} << 22;

// One "scanfit-info: ..." line on standard error; paths in it go through
// shown_path, so that the reason at its end always fits. Whatever is cut
// off, the line still ends, so the next output starts on a line of its own.
template <typename... Args>
void say(const char* format, Args... args) {
  char message[768];
  const int n = std::snprintf(message, sizeof message, format, args...);
  if (n <= 0) {
    return;
  }
  auto size = static_cast<size_t>(n);
  if (size >= sizeof message) {
    size = sizeof message - 1;
    message[size - 1] = '\n';
  }
  write_all(STDERR_FILENO, message, size);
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
      say("scanfit-info: %s: %s\n", shown_path(options.output).c_str(), std::strerror(err));
      return status_write_failed;
    }
    return 0;
  }
  return write_text(STDOUT_FILENO, text, size) == 0 ? 0 : status_write_failed;
}

// Reads the whole table (standard input for "-") into a new buffer with
// one spare byte, as cat reads a file; 0 or errno.
int read_table(const char* path, char** data, size_t* size) {
  int fd = STDIN_FILENO;
  if (std::strcmp(path, "-") != 0) {
    const int err = open_to_read(path, &fd);
    if (err != 0) {
      return err;
    }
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

// Lines for standard output, gathered so that a long table costs a few
// writes rather than one a row.
struct line_output {
  char data[1 << 16];
  size_t used;
  int err;

  // Room for one more line: flushes when the rest is smaller than a line.
  char* room(size_t line_size) {
    if (sizeof data - used < line_size) {
      flush();
    }
    return data + used;
  }
  void flush() {
    if (err == 0 && used > 0) {
      err = write_text(STDOUT_FILENO, data, used);
    }
    used = 0;
  }
};

// Names are at most 255 bytes, so a row's line always fits.
constexpr size_t row_line_size = 2048;

int check_rows(const info_options& options, const row_list& list) {
  static line_output out;
  table_counts counts{};
  for (size_t i = 0; i < list.count; ++i) {
    out.used += format_table_row(list.rows[i], options.monitor, &counts, out.room(row_line_size),
                                 row_line_size);
  }
  out.used += format_table_counts(counts, out.room(row_line_size), row_line_size);
  out.flush();
  if (out.err != 0) {
    return status_write_failed;
  }
  return counts.in_range != counts.rows ? status_out_of_range : 0;
}

fit_request fit_request_of(const info_options& options) {
  fit_request request{};
  request.rotate = options.rotate;
  request.native = options.native;
  request.clock = options.clock;
  // An EDID holds the clock in 10 kHz steps: fit for that rounding.
  request.clock_step = options.format->make == format_edid ? 10000 : 1;
  request.tolerance = options.tolerance;
  return request;
}

int fit_rows(const info_options& options, const row_list& list) {
  static line_output out;
  const fit_request request = fit_request_of(options);
  bool all_fit = true;
  for (size_t i = 0; i < list.count; ++i) {
    const fit_result fit = fit_table_row(list.rows[i], request, options.monitor);
    out.used += format_table_fit_row(list.rows[i], fit, out.room(row_line_size), row_line_size);
    all_fit = all_fit && fit.status == fit_status::fitted;
  }
  out.flush();
  if (out.err != 0) {
    return status_write_failed;
  }
  return all_fit ? 0 : status_out_of_range;
}

// Adds the mode unless the same detailed timing is there already; false
// when it is new and there is no room left.
bool add_mode(const edid_mode& mode, edid_mode* modes, size_t* count) {
  for (size_t i = 0; i < *count; ++i) {
    if (std::memcmp(modes[i].dtd, mode.dtd, sizeof mode.dtd) == 0) {
      return true;
    }
  }
  if (*count == max_edid_modes) {
    return false;
  }
  modes[(*count)++] = mode;
  return true;
}

// Rows an EDID could not carry, by reason: a count and the first row.
struct left_out {
  const char* what;
  const char* first;
  long long value;
  size_t rows;
};

void note_left_out(left_out* reasons, size_t room, size_t* used, const char* what,
                   const char* name, long long value) {
  for (size_t i = 0; i < *used; ++i) {
    if (std::strcmp(reasons[i].what, what) == 0) {
      ++reasons[i].rows;
      return;
    }
  }
  if (*used < room) {
    reasons[(*used)++] = left_out{what, name, value, 1};
  }
}

// -t --fit -f edid -o FILE: one EDID with every distinct fitted mode of the
// table, the first row's preferred; each row's line as -t --fit gives it.
// Rows the EDID cannot carry are left out, one line per reason.
int edid_table(const info_options& options, const row_list& list) {
  static line_output out;
  static edid_mode modes[max_edid_modes];
  static unsigned char edid[max_edid_blocks * edid_block_size];
  const fit_request request = fit_request_of(options);
  size_t count = 0;
  bool all_in = true;
  left_out reasons[16];
  size_t reason_count = 0;
  for (size_t i = 0; i < list.count; ++i) {
    const game_row& row = list.rows[i];
    const fit_result fit = fit_table_row(row, request, options.monitor);
    out.used += format_table_fit_row(row, fit, out.room(row_line_size), row_line_size);
    if (fit.status != fit_status::fitted) {
      all_in = false;
      continue;
    }
    edid_mode mode{};
    const format_refusal refused = edid_mode_of(fit.timing, &mode);
    if (refused.what != nullptr) {
      note_left_out(reasons, sizeof reasons / sizeof reasons[0], &reason_count, refused.what,
                    row.name, static_cast<long long>(refused.value));
      all_in = false;
    } else if (!add_mode(mode, modes, &count)) {
      out.flush();
      say("scanfit-info: more than %zu distinct modes: one EDID holds %zu blocks at most\n",
          max_edid_modes, max_edid_blocks);
      return status_usage;
    }
  }
  out.flush();
  for (size_t i = 0; i < reason_count; ++i) {
    const left_out& r = reasons[i];
    say("scanfit-info: %zu row%s left out: edid cannot carry %s (first %s: %lld)\n", r.rows,
        r.rows == 1 ? "" : "s", r.what, r.first, r.value);
  }
  if (out.err != 0) {
    return status_write_failed;
  }
  if (count == 0) {
    say("scanfit-info: %s: not written: no row has a fitted mode\n",
        shown_path(options.output).c_str());
    return status_out_of_range;
  }
  const size_t size = build_edid(modes, count, edid, sizeof edid);
  const int err = replace_file(options.output, reinterpret_cast<const char*>(edid), size);
  if (err != 0) {
    say("scanfit-info: %s: %s\n", shown_path(options.output).c_str(), std::strerror(err));
    return status_write_failed;
  }
  return all_in ? 0 : status_out_of_range;
}

// -t: one line per row (then the counts, when checking); a malformed row
// stops everything.
int check_table(const info_options& options) {
  char* text = nullptr;
  size_t size = 0;
  const shown_path shown_table(options.table);
  const char* shown = std::strcmp(options.table, "-") == 0 ? "standard input" : shown_table.c_str();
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
    if (options.fit && options.format->make == format_edid) {
      status = edid_table(options, list);
    } else {
      status = options.fit ? fit_rows(options, list) : check_rows(options, list);
    }
  }
  std::free(list.rows);
  std::free(text);
  return status;
}

// Fills bytes with the format of the timing (the report is already
// there) and writes the HDMI warnings where the format goes over HDMI;
// false, with the refusal said, when the format cannot carry the timing.
bool make_format(const info_format& format, const display_timing& timing, format_bytes* bytes) {
  if (format.make != nullptr) {
    const format_refusal refused = format.make(timing, bytes);
    if (refused.what != nullptr) {
      say("scanfit-info: %s cannot carry %s (%lld)\n", format.name, refused.what,
          static_cast<long long>(refused.value));
      return false;
    }
  }
  if (format.hdmi) {
    char warnings[512];
    write_all(STDERR_FILENO, warnings, format_hdmi_warnings(timing, warnings, sizeof warnings));
  }
  return true;
}

// A checked timing whose refresh is far from the one asked for: the
// monitor may take it, but the game will not run at its own speed. One
// "warning: ..." line, or nothing; returns the length.
size_t format_far_refresh(const display_timing& timing, const timing_effect& effect,
                          double tolerance, char* out, size_t size) {
  bounded_text b(out, size);
  const double requested = timing.frame_rate;
  if (!(std::fabs(requested) > 0.0) || !(effect.refresh_hz > 0.0)) {
    return 0;
  }
  const double deviation = (effect.refresh_hz - requested) / requested;
  if (std::fabs(deviation) > tolerance) {
    b.add("warning: refresh %.3f Hz is %+.2f%% from the requested %.3f Hz, more than the %g%% "
          "tolerance\n",
          effect.refresh_hz, deviation * 100.0, requested, tolerance * 100.0);
  }
  return b.fits() ? b.size() : 0;
}

// --fit for one game: the numbers are width, height, refresh and shift.
int fit_one(const info_options& options, const char* const* numbers) {
  const info_format& format = *options.format;
  fit_request request = fit_request_of(options);
  request.width = parse_int32(numbers[0]);
  request.height = parse_int32(numbers[1]);
  request.refresh = std::strtod(numbers[2], nullptr);
  request.shift = options.number_count > 3 ? parse_int32(numbers[3]) : 0;
  const fit_result fit = fit_timing(request, options.monitor);
  if (fit.status == fit_status::refused) {
    say("scanfit-info: cannot fit: %s\n", fit.reason);
    return status_usage;
  }
  if (fit.status == fit_status::no_timing) {
    say("scanfit-info: no timing for %s: %s\n", options.monitor.name, fit.reason);
    return status_out_of_range;
  }
  command_text command{};
  format_bytes bytes{};
  if (!format_hdmi_timings(fit.timing, &command)) {
    say("scanfit-info: %s\n", "the fitted command line does not fit its buffer");
    return status_usage;
  }
  if (format.make == nullptr) {
    bytes.size = format_fit_report(fit, request, options.monitor, command.text,
                                   reinterpret_cast<char*>(bytes.data), sizeof bytes.data);
  }
  if (!make_format(format, fit.timing, &bytes)) {
    return status_usage;
  }
  if (fit.status == fit_status::fitted) {
    return deliver(options, bytes.data, bytes.size);
  }
  // Off target: shown, so that the user sees how near it came, but never
  // written where it would be installed.
  char deviation[32];
  format_deviation(fit.deviation, deviation, sizeof deviation);
  if (format.make != nullptr) {
    say("scanfit-info: warning: refresh %.6f Hz is %s from the target %.6f Hz, more than the %g%% "
        "tolerance\n",
        fit.timing.frame_rate, deviation, fit.target_hz, request.tolerance * 100.0);
  }
  if (options.output != nullptr) {
    say("scanfit-info: %s: not written: the refresh is %s from the target\n",
        shown_path(options.output).c_str(), deviation);
  }
  if (!format.binary || isatty(STDOUT_FILENO) == 0) {
    if (write_text(STDOUT_FILENO, reinterpret_cast<const char*>(bytes.data), bytes.size) != 0) {
      return status_write_failed;
    }
  }
  return status_out_of_range;
}

}  // namespace

int put_to_stdout(void* sink, const char* data, size_t size) {
  (void)sink;
  return write_all(STDOUT_FILENO, data, size);
}

// --listxml: MAME's list to a game table, on standard output or replacing
// the -o file, which keeps its old contents if anything fails.
int convert_list(const info_options& options) {
  const bool from_stdin = std::strcmp(options.listxml, "-") == 0;
  const shown_path shown_list(options.listxml);
  const char* shown = from_stdin ? "standard input" : shown_list.c_str();
  list_conversion job{};
  job.in_fd = STDIN_FILENO;
  job.rotate = options.rotate;
  if (!from_stdin) {
    const int err = open_to_read(options.listxml, &job.in_fd);
    if (err != 0) {
      say("scanfit-info: %s: %s\n", shown, std::strerror(err));
      return status_write_failed;
    }
  }
  const content_source source{produce_table, &job};
  const int err = options.output != nullptr ? replace_file_from(options.output, source)
                                            : produce_table(&job, put_to_stdout, nullptr);
  if (!from_stdin) {
    close(job.in_fd);
  }
  if (err == 0) {
    return 0;
  }
  if (job.malformed) {
    say("scanfit-info: %s:%lu: %s\n", shown, job.fault.line, job.fault.reason);
  } else if (job.read_err != 0) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(job.read_err));
  } else {
    say("scanfit-info: %s: %s\n",
        options.output != nullptr ? shown_path(options.output).c_str() : "standard output",
        std::strerror(err));
  }
  return status_write_failed;
}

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
  if (options.listxml != nullptr) {
    return convert_list(options);
  }
  const info_format& format = *options.format;
  if (format.binary && options.output == nullptr && isatty(STDOUT_FILENO) != 0) {
    say("scanfit-info: %s is binary: give -o FILE or redirect standard output\n", format.name);
    return status_usage;
  }
  if (options.fit) {
    return fit_one(options, argv + options.first_number);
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
  }
  if (!make_format(format, timing, &bytes)) {
    return status_usage;
  }
  if (options.has_monitor) {
    // In the report with its other warnings, on standard error otherwise.
    char warning[256];
    const size_t n = format_far_refresh(timing, effect_of(timing, computed), options.tolerance,
                                        warning, sizeof warning);
    if (format.make == nullptr && bytes.size + n <= sizeof bytes.data) {
      std::memcpy(bytes.data + bytes.size, warning, n);
      bytes.size += n;
    } else if (n > 0) {
      say("scanfit-info: %s", warning);
    }
  }
  // The verdict goes to standard error wherever the output cannot hold it.
  if (options.has_monitor && (format.make != nullptr || withheld)) {
    say("scanfit-info: monitor: %s\n", verdict);
  }
  if (withheld) {
    say("scanfit-info: %s: not written: the timing is out of the monitor's range\n",
        shown_path(options.output).c_str());
    return status_out_of_range;
  }
  const int delivered = deliver(options, bytes.data, bytes.size);
  return delivered != 0 ? delivered : (in_range ? 0 : status_out_of_range);
}
