/*
 * Runs the program once and turns what happened into messages and an exit status. scanfit_run
 * fills the report, going from parsing to echo to the switch routine, and format_diagnostics and
 * exit_status then only read it. Output failures are collected in the report's failure list
 * instead of ending the run.
 */
#include "scanfit/run.h"

#include <cstring>

#include "output/display_stack.h"
#include "common/bounded_text.h"
#include "arguments/timing_error.h"

void scanfit_run(int argc, const char* const* argv, const output_target& target,
                 run_outcome* report) {
  *report = run_outcome{};
  if (argc != argument_count) {
    report->usage = true;
    if (const int err = target.fx->write_standard_output(usage_text, usage_text_size)) {
      report->failures.add("standard output", err);
    }
    return;
  }
  // From here on args refers into the report, so the report must not be reset again during the
  // run.
  report->args = parse_arguments(argv);
  const arguments& args = report->args;

  char echo[512];
  const size_t size = format_echo(args, echo, sizeof echo);
  // A failed echo is noted and the run goes on, so the mode is still switched or saved.
  if (const int err = target.fx->write_standard_output(echo, size)) {
    report->failures.add("standard output", err);
  }

  report->request = timing_request_for(args);
  output_actions actions(target, &report->failures);
  report->outcome = crt_rpi_switch(report->request, args.mode, &actions);
  // The saved script and the direct commands speak to the legacy firmware
  // stack only; say so where they will do nothing.
  const bool acted = report->outcome.status == timing_status::ok && args.mode >= 0 && args.mode <= 2;
  // The driver is looked up only after a successful timing with mode 0, 1 or 2; a null sysfs_root
  // skips the lookup.
  report->kms_active = acted && target.sysfs_root != nullptr && kms_driver_active(target.sysfs_root);
}

size_t format_diagnostics(const run_outcome& report, char* out, size_t size) {
  bounded_text text(out, size);
  // format_timing_error writes straight into the free end of the buffer, so text must be advanced
  // by the length it returns before more is added.
  text.advance(static_cast<int>(format_timing_error("scanfit", report.outcome.status,
                                                    report.request, text.end(), text.room())));
  if (report.kms_active) {
    text.add("%s", kms_warning);
  }
  const failure_list& f = report.failures;
  for (size_t i = 0; i < f.stored(); ++i) {
    text.add("scanfit: %s: %s\n", f.items[i].object, std::strerror(f.items[i].errnum));
  }
  return text.size();
}

int exit_status(const run_outcome& report) {
  // A usage run never computes a timing, so its status is not consulted. A bad timing outranks
  // failed outputs: with both, the result is 2.
  if (report.outcome.status != timing_status::ok && !report.usage) {
    return 2;
  }
  return report.failures.count > 0 ? 1 : 0;
}
