#include "output/program_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/safe_paths.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

constexpr char system_path[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The last non-empty line of what a program said, control bytes shown as
// "?", so that its text cannot move a terminal's cursor.
void keep_last_line(const char* text, size_t size, char* out, size_t room) {
  size_t end = size;
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  size_t start = end;
  while (start > 0 && text[start - 1] != '\n') {
    --start;
  }
  size_t n = 0;
  for (size_t i = start; i < end && n + 1 < room; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out[n++] = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  out[n] = '\0';
}

// In the child: the descriptors and signals the program starts with, then
// the program; never returns.
[[noreturn]] void become(const char* path, const char* const* argv, int error_fd) {
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
      dup2(error_fd, STDERR_FILENO) < 0) {
    _exit(127);
  }
  // Ignored signals stay ignored across exec: the program gets the
  // defaults, as from a shell.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, const_cast<char* const*>(argv), environ);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  const int err = errno;
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%s\n", std::strerror(err));
  if (n > 0) {
    (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
  }
  _exit(127);
}

}  // namespace

int find_in_path(const char* name, const char* path_list, char* out, size_t size) {
  for (const char* dir = path_list;;) {
    const char* colon = std::strchr(dir, ':');
    const size_t length = colon != nullptr ? static_cast<size_t>(colon - dir) : std::strlen(dir);
    // An empty entry is the current directory, which is never searched.
    if (length > 0 && dir[0] == '/') {
      const int n = std::snprintf(out, size, "%.*s/%s", static_cast<int>(length), dir, name);
      struct stat st {};
      if (n > 0 && static_cast<size_t>(n) < size && stat(out, &st) == 0 &&
          S_ISREG(st.st_mode) && access(out, X_OK) == 0) {
        return 0;
      }
    }
    if (colon == nullptr) {
      return ENOENT;
    }
    dir = colon + 1;
  }
}

namespace {

// The program's path, where it may run; 0 in out->start_err or why not.
void find_safe(const char* name, char (&path)[PATH_MAX], program_outcome* out) {
  *out = program_outcome{};
  const char* path_list = std::getenv("PATH");
  out->start_err =
      find_in_path(name, path_list != nullptr ? path_list : system_path, path, sizeof path);
  if (out->start_err == 0) {
    out->start_err = check_owned_path(path, geteuid(), out->where, sizeof out->where);
  }
}

}  // namespace

void system_runner::locate(const char* name, program_outcome* out) {
  char path[PATH_MAX];
  find_safe(name, path, out);
}

void system_runner::run(const char* const* argv, program_outcome* out) {
  char path[PATH_MAX];
  find_safe(argv[0], path, out);
  if (out->start_err != 0) {
    return;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    out->start_err = errno;
    return;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    out->start_err = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return;
  }
  if (pid == 0) {
    become(path, argv, pipe_fds[1]);
  }
  close(pipe_fds[1]);
  // The end of what it said, however long: the last line is the cause.
  char said[4096];
  size_t used = 0;
  for (;;) {
    if (used == sizeof said) {
      std::memmove(said, said + sizeof said / 2, sizeof said / 2);
      used = sizeof said / 2;
    }
    const ssize_t n = read(pipe_fds[0], said + used, sizeof said - used);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    used += static_cast<size_t>(n);
  }
  close(pipe_fds[0]);
  keep_last_line(said, used, out->said, sizeof out->said);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      out->start_err = errno;
      return;
    }
  }
  if (WIFSIGNALED(status)) {
    out->signal = WTERMSIG(status);
  } else {
    out->status = WEXITSTATUS(status);
  }
}
