#ifndef SCANFIT_SCANFIT_HOOK_LAUNCH_IDENTITY_H
#define SCANFIT_SCANFIT_HOOK_LAUNCH_IDENTITY_H

#include <sys/types.h>

#include <cstddef>

#include "output/system_tree.h"

/// The fields of /proc/PID/stat a launch is known by.
struct process_facts {
  bool read;  ///< false when the text is no stat line
  long parent;
  unsigned long long start;  ///< clock ticks after boot
};

/// Reads a /proc/PID/stat line: the fields after the command's name, which
/// may itself hold blanks and parentheses.
process_facts parse_process_stat(const char* text);

/// True when a command line (NUL-separated words, size bytes) is a hook
/// script's: runcommand-onstart.sh or runcommand-onend.sh, by any path,
/// as one of the first two words ("sh SCRIPT" or SCRIPT itself), or,
/// behind qemu-user's own path (binfmt_misc puts it first and may repeat
/// the program's name), one of the three after it.
bool is_hook_script(const char* words, size_t size);

/// This launch: the launcher process, found from the process pid (the
/// hook's parent) past any hook script and any subshell of the launcher
/// (a process with its parent's very command line), as "BOOT_ID PID
/// START" in token (size bytes). False, token empty, where the tree's
/// /proc cannot tell; then no launch is ever taken for this one.
bool find_this_launch(const system_tree& tree, pid_t pid, char* token, size_t size);

#endif
