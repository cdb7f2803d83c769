#ifndef SCANFIT_OUTPUT_PROCESS_START_H
#define SCANFIT_OUTPUT_PROCESS_START_H

#include <sys/types.h>

#include <cstddef>

/// The process services the direct mode uses, replaceable in tests.
struct process_ops {
  pid_t (*fork_process)();
  int (*run_shell)(const char* command);
  void (*end_process)(int status);  ///< must not return
};

/// fork, system and _exit.
extern const process_ops real_process_ops;

/// Creates one child that runs the commands through the shell, one after
/// the other, and ends with status 0 whatever they returned. The parent
/// returns at once: 0, or the errno value when no child could be created.
int start_commands(const process_ops& ops, const char* const* commands, size_t count);

#endif
