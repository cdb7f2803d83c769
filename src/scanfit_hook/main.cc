// scanfit-hook: the launcher's hooks. Before a game it switches the screen
// to the game's mode from the game tables, fitted to the monitor; after
// the game it brings the front end's own mode back; RetroArch gets the
// mode in its per-ROM file.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "output/program_runs.h"
#include "scanfit_hook/hook_run.h"
#include "scanfit_hook/messages.h"

namespace {

void pause_for(unsigned milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

const char* variable(const char* name) { return std::getenv(name); }  // NOLINT(concurrency-mt-unsafe)

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard error that quits early must not end the switch.
  std::signal(SIGPIPE, SIG_IGN);
  hook_call call{};
  if (!parse_hook_call(argc, argv, &call)) {
    say("%s (scanfit-hook --help)", call.error);
    return hook_usage;
  }
  system_runner runner;
  const hook_context context{system_tree_from_environment(), &runner, pause_for, variable,
                             geteuid(), getppid()};
  return run_hook(call, context);
}
