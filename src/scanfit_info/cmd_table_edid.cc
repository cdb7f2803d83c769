// -t --fit -f edid -o FILE: one EDID with every distinct fitted mode of the
// table, the first row's preferred; each row's line as -t --fit gives it.
// Rows the EDID cannot carry are left out, one line per reason.
#include <cstring>

#include "common/shown_path.h"
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/table_check.h"
#include "timing/edid.h"

namespace {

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
  double value;
  size_t rows;
};

void note_left_out(left_out* reasons, size_t room, size_t* used, const char* what,
                   const char* name, double value) {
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

}  // namespace

int run_table_edid(const info_options& options, const table_rows& table) {
  static line_output out;
  static edid_mode modes[max_edid_modes];
  static unsigned char edid[max_edid_blocks * edid_block_size];
  const fit_request request = fit_request_of(options);
  size_t count = 0;
  bool all_in = true;
  left_out reasons[16];
  size_t reason_count = 0;
  for (size_t i = 0; i < table.count; ++i) {
    const game_row& row = table.rows[i];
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
                    row.name, refused.value);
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
    char value[400];
    format_refused_value(r.value, value, sizeof value);
    say("scanfit-info: %zu row%s left out: edid cannot carry %s (first %s: %s)\n", r.rows,
        r.rows == 1 ? "" : "s", r.what, r.first, value);
  }
  if (out.err != 0) {
    return status_io_failed;
  }
  if (count == 0) {
    say("scanfit-info: %s: not written: no row has a fitted mode\n",
        shown_path(options.output).c_str());
    return status_out_of_range;
  }
  const size_t size = build_edid(modes, count, edid, sizeof edid);
  if (deliver(options, edid, size) != 0) {
    return status_io_failed;
  }
  return all_in ? 0 : status_out_of_range;
}
