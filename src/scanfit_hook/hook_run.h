#ifndef SCANFIT_SCANFIT_HOOK_HOOK_RUN_H
#define SCANFIT_SCANFIT_HOOK_HOOK_RUN_H

#include <sys/types.h>

#include "output/program_runs.h"
#include "output/system_tree.h"
#include "scanfit_hook/display_switch.h"
#include "scanfit_hook/hook_call.h"

/// What a run of the hook works with, so that tests can give it a fake
/// system tree and a fake runner for the display tools.
struct hook_context {
  system_tree tree;  ///< /sys, /proc, /boot, /etc, /root and the data directory
  program_runner* runner;
  pause_function pause;
  const char* (*variable)(const char* name);  ///< the environment
  uid_t euid;
  pid_t parent;  ///< the process that ran the hook
};

/// The statuses: done (or nothing to do), the screen left as it was, and
/// a wrong command line.
constexpr int hook_done = 0;
constexpr int hook_unchanged = 1;
constexpr int hook_usage = 2;

/// Runs the hook: the whole switch, or the undoing of one, saying why in
/// one line on standard error when the screen is left as it is.
int run_hook(const hook_call& call, const hook_context& context);

#endif
