// --listxml: MAME's list to a game table, on standard output or replacing
// the -o file, which keeps its old contents if anything fails.
#include <unistd.h>

#include <cstring>

#include "common/shown_path.h"
#include "output/byte_input.h"
#include "output/file_reads.h"
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/list_convert.h"

namespace {

// Matches the put signature produce_table calls; the sink goes unused because the descriptor is
// fixed.
int put_to_stdout(void* sink, const char* data, size_t size) {
  (void)sink;
  return write_all(STDOUT_FILENO, data, size);
}

}  // namespace

int run_listxml(const info_options& options) {
  const bool from_stdin = std::strcmp(options.listxml, "-") == 0;
  const shown_path shown_list(options.listxml);
  const char* shown = from_stdin ? "standard input" : shown_list.c_str();
  int in_fd = STDIN_FILENO;
  if (!from_stdin) {
    const int err = open_to_read(options.listxml, &in_fd);
    if (err != 0) {
      say("scanfit-info: %s: %s\n", shown, std::strerror(err));
      return status_io_failed;
    }
  }
  list_conversion job{};
  // The input holds the address of in_fd, not its value, so in_fd must stay open and in scope
  // until produce_table has finished.
  job.in = byte_input{read_descriptor, &in_fd};
  job.rotate = options.rotate;
  const content_source source{produce_table, &job};
  // With -o the file layer is handed produce_table as its content source; without it the same
  // function is called directly, with a null sink.
  const int err = options.output != nullptr ? replace_file_from(options.output, source)
                                            : produce_table(&job, put_to_stdout, nullptr);
  if (!from_stdin) {
    close(in_fd);
  }
  if (err == 0) {
    return 0;
  }
  // The list's own faults are tested before err: produce_table returns list_failed, which is -1,
  // for both of them, and that is no errno value strerror could explain.
  if (job.malformed) {
    say("scanfit-info: %s:%lu: %s\n", shown, job.fault.line, job.fault.reason);
  } else if (job.read_err != 0) {
    say("scanfit-info: %s: %s\n", shown, std::strerror(job.read_err));
  } else {
    say("scanfit-info: %s: %s\n",
        options.output != nullptr ? shown_path(options.output).c_str() : "standard output",
        std::strerror(err));
  }
  return status_io_failed;
}
