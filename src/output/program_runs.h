#ifndef SCANFIT_OUTPUT_PROGRAM_RUNS_H
#define SCANFIT_OUTPUT_PROGRAM_RUNS_H

#include <cstddef>

/// How a program run went.
struct program_outcome {
  /// 0 when it ran; else why it could not: ENOENT when no directory of
  /// PATH holds it, EPERM when the one found is in a place others may
  /// change (where then names it), or the errno value of the start.
  int start_err;
  int status;  ///< its exit status, when it exited
  int signal;  ///< the signal that ended it, 0 when it exited
  char said[200];   ///< the last line it wrote on standard error, if any
  char where[256];  ///< the file or directory others may change
};

/// Runs programs by name, never through a shell, each to its end.
class program_runner {
 public:
  /// Runs name with the arguments argv (argv[0] the name, nullptr-ended)
  /// and waits for it: 0 in *out's start_err and its status, or why not.
  virtual void run(const char* const* argv, program_outcome* out) = 0;

  /// Whether name would run: 0 in out->start_err, or why not.
  virtual void locate(const char* name, program_outcome* out) = 0;

 protected:
  ~program_runner() = default;
  program_runner() = default;
  program_runner(const program_runner&) = default;
  program_runner& operator=(const program_runner&) = default;
};

/// The real runner: the program is the first executable regular file of
/// that name in PATH's directories (the system's own directories when PATH
/// is unset), and runs only when it and every directory above it belong
/// to the running user or root and no one else may write them
/// (safe_paths.h). Standard input is /dev/null, standard output is thrown
/// away, standard error is caught for its last line; the signals start
/// with their defaults and none blocked.
class system_runner final : public program_runner {
 public:
  void run(const char* const* argv, program_outcome* out) override;
  void locate(const char* name, program_outcome* out) override;
};

/// Finds name in the directories of path_list (":"-separated): its path
/// in out (size bytes); 0, or ENOENT.
int find_in_path(const char* name, const char* path_list, char* out, size_t size);

#endif
