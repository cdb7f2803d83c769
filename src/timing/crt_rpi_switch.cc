/*
 * Computes a timing and formats its command line before handing both to the mode's action, so a
 * failure in either step returns with nothing saved or applied.
 */
#include "timing/crt_rpi_switch.h"

#include "timing/command_line.h"

switch_outcome crt_rpi_switch(const timing_request& request, int32_t mode, mode_action* action) {
  switch_outcome outcome{};
  outcome.status = calculate_timing(request, &outcome.timing);
  if (outcome.status != timing_status::ok) {
    return outcome;
  }
  const CrtTiming& t = outcome.timing;
  // The back porch is computed as the remainder of the total, so this sum equals t.v_total.
  outcome.v_total = t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch;

  command_text set_hdmi_timing{};
  if (!format_hdmi_timings(t, &set_hdmi_timing)) {
    outcome.status = timing_status::out_of_range;
    return outcome;
  }

  switch (mode) {
    case 0:
    case 1:
      action->save_outputs(mode, t, set_hdmi_timing);
      break;
    case 2:
      action->apply_directly(t, set_hdmi_timing);
      break;
    default:
      break;  // any other mode only computes
  }
  return outcome;
}
