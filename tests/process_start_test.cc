/*
 * Drives start_commands with fakes for fork, shell and exit that note their calls in file-level
 * variables. The planted fork result picks the branch: -1 fails, a positive number is the parent,
 * 0 the child. The child's branch runs inside the test process, so the fake exit jumps back into
 * the test.
 */
#include "output/process_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <string>
#include <vector>

// The direct mode's process layer through its seam: no real child is made.

namespace {

pid_t fork_result;
int fork_errno;
std::vector<std::string> ran;
bool sigpipe_default_when_run;
int end_status;
std::jmp_buf child_ended;

pid_t fake_fork() {
  errno = fork_errno;
  return fork_result;
}

int fake_shell(const char* command) {
  ran.emplace_back(command);
  struct sigaction now{};
  sigaction(SIGPIPE, nullptr, &now);
  sigpipe_default_when_run = now.sa_handler == SIG_DFL;
  return 127;  // a missing tool changes nothing
}

[[noreturn]] void fake_end(int status) {
  end_status = status;
  // Must not return, and needs the setjmp caller still on the stack.
  std::longjmp(child_ended, 1);
}

const process_ops fake_ops = {fake_fork, fake_shell, fake_end};
const char* const commands[] = {"first", "second", "third"};

class process_start : public testing::Test {
 protected:
  void SetUp() override {
    ran.clear();
    // No exit status the child uses, so -1 afterwards means the exit was never called.
    end_status = -1;
    fork_errno = 0;
  }
};

TEST_F(process_start, failure_to_fork_returns_its_errno_and_runs_nothing) {
  fork_result = -1;
  fork_errno = EAGAIN;
  EXPECT_EQ(start_commands(fake_ops, commands, 3), EAGAIN);
  EXPECT_TRUE(ran.empty());
}

TEST_F(process_start, parent_returns_at_once) {
  fork_result = 4242;
  EXPECT_EQ(start_commands(fake_ops, commands, 3), 0);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(end_status, -1);
}

TEST_F(process_start, child_runs_each_command_in_order_then_ends_with_0) {
  fork_result = 0;
  // Ignored first, so the default seen in fake_shell can only be start_commands' doing.
  signal(SIGPIPE, SIG_IGN);
  if (setjmp(child_ended) == 0) {
    start_commands(fake_ops, commands, 3);
    ADD_FAILURE() << "the child returned";
  }
  // The disposition is process-wide and would otherwise depend on how the child's branch left it.
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(sigpipe_default_when_run);
  EXPECT_EQ(end_status, 0);
}

}  // namespace
