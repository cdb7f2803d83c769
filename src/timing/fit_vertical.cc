#include "timing/fit_vertical.h"

#include "timing/fit_limits.h"

namespace {

// Whole lines, at least one.
bool lines_of(double ms, double line_rate, int32_t* out) {
  int32_t n = 0;
  if (!whole_in_range(ms * 1e-3 * line_rate, &n)) {
    return false;
  }
  *out = n < 1 ? 1 : n;
  return true;
}

// a / b rounded down, for any sign of a and b > 0.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The monitor's own front porch, sync and back porch at this line rate,
// in lines per field, each at least one; false when a time is too long to
// count in lines.
bool nominal_vertical(const monitor_range& m, double line_rate, vertical_blanking* out) {
  return lines_of(m.v_front_ms, line_rate, &out->front) &&
         lines_of(m.v_sync_ms, line_rate, &out->sync) &&
         lines_of(m.v_back_ms, line_rate, &out->back);
}

}  // namespace

bool porches_within(const porch_limits& limits, int fields, int64_t front, int64_t back) {
  // In frame lines: a field's share of an odd frame porch is half a line
  // more than its whole lines, so the limits are doubled, not the porch
  // halved.
  return front >= int64_t{fields} * limits.min_front && back >= fields &&
         (limits.max_front == 0 || front <= int64_t{fields} * limits.max_front) &&
         (limits.max_back == 0 || back < int64_t{fields} * limits.max_back);
}

bool centred_vertical(int32_t v_total, int32_t active, int fields, double line_rate,
                      const monitor_range& m, const porch_limits& limits,
                      vertical_blanking* out) {
  vertical_blanking n{};
  if (!nominal_vertical(m, line_rate, &n)) {
    return false;
  }
  const int64_t blank = int64_t{v_total} - active;
  const int64_t sync = int64_t{fields} * n.sync;
  // Spare lines in frame lines: each field's share is half of them when
  // interlaced, and its front porch takes half of that, rounded down.
  const int64_t spare = blank - sync - int64_t{fields} * (n.front + n.back);
  int64_t front = n.front + floor_div(spare, int64_t{2} * fields);
  front = front < limits.min_front ? limits.min_front : front;
  front *= fields;
  const int64_t back = blank - sync - front;
  if (!porches_within(limits, fields, front, back)) {
    return false;
  }
  out->front = static_cast<int32_t>(front);
  out->sync = static_cast<int32_t>(sync);
  out->back = static_cast<int32_t>(back);
  return true;
}

shift_refusal shift_vertical(display_timing* t, int32_t lines, const porch_limits& limits) {
  const int fields = t->interlaced != 0 ? 2 : 1;
  const int64_t front = int64_t{t->v_front_porch} - int64_t{fields} * lines;
  const int64_t back = int64_t{t->v_back_porch} + int64_t{fields} * lines;
  // A porch is said in lines a field: an odd frame porch of an interlaced
  // timing is its fields' whole lines and the half line between them.
  const bool front_fits = porches_within(limits, fields, front, fields);
  if (!front_fits || !porches_within(limits, fields, int64_t{limits.min_front} * fields, back)) {
    return front_fits ? shift_refusal{"back", t->v_back_porch / fields + int64_t{lines}}
                      : shift_refusal{"front", t->v_front_porch / fields - int64_t{lines}};
  }
  t->v_front_porch = static_cast<int32_t>(front);
  t->v_back_porch = static_cast<int32_t>(back);
  return shift_refusal{nullptr, 0};
}
