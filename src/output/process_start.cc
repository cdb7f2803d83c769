#include "output/process_start.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

pid_t fork_process() { return fork(); }

// Running the commands through the shell is this mode's job; the texts
// are built from numbers only.
int run_shell(const char* command) { return std::system(command); }  // NOLINT(cert-env33-c)

// Ends the child without running exit handlers or flushing any stdio
// buffer inherited from the parent.
[[noreturn]] void end_process(int status) { _exit(status); }

}  // namespace

const process_ops real_process_ops = {fork_process, run_shell, end_process};

int start_commands(const process_ops& ops, const char* const* commands, size_t count) {
  const pid_t pid = ops.fork_process();
  if (pid < 0) {
    return errno;
  }
  if (pid > 0) {
    return 0;  // the parent does not wait
  }
  // The program ignores SIGPIPE and SIGXFSZ for its own writes, and an
  // ignored signal stays ignored across exec: the commands start with the
  // defaults and nothing blocked.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (size_t i = 0; i < count; ++i) {
    ops.run_shell(commands[i]);
  }
  ops.end_process(0);
  std::_Exit(0);  // never back into the parent's work, whatever the seam does
}
