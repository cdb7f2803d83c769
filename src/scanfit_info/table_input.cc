// -t TABLE: the table read by the reader the hooks use, and its failure
// said. A FIFO or device named in a directory is refused at once, as a
// table in a place someone else can reach must never hang a run; standard
// input and a process substitution are read as they come.
#include "scanfit_info/table_input.h"

#include <cerrno>
#include <cstring>

#include "common/shown_path.h"
#include "output/plain_reads.h"
#include "scanfit_info/info_output.h"

int load_table(const char* path, table_rows* table) {
  const shown_path shown_table(path);
  const char* shown = std::strcmp(path, "-") == 0 ? "standard input" : shown_table.c_str();
  const table_failure failure = load_table_file(path, open_file_or_stream_to_read, table);
  if (failure.fault.line != 0) {
    say("scanfit-info: %s:%d: %s\n", shown, failure.fault.line, failure.fault.reason);
    return status_usage;
  }
  if (failure.err != 0) {
    say("scanfit-info: %s: %s\n", shown, plain_read_error(failure.err));
    return status_io_failed;
  }
  return 0;
}
