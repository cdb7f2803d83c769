#include <unistd.h>

#include <csignal>

#include "output/file_writes.h"
#include "output/system_effects.h"
#include "scanfit/run.h"

int main(int argc, char** argv) {
  // A reader that quits early must not stop the files from being written:
  // a write to the closed pipe fails with EPIPE and is reported instead.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit fails with EFBIG and is reported, and
  // the other outputs are still attempted.
  std::signal(SIGXFSZ, SIG_IGN);

  system_effects fx;
  run_outcome report;
  scanfit_run(argc, argv, output_target{&fx, "/root", "/sys"}, &report);

  char message[4096];
  const size_t size = format_diagnostics(report, message, sizeof message);
  write_all(STDERR_FILENO, message, size);
  return exit_status(report);
}
