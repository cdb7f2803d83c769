// --lookup NAME: a game's row found in one or more tables, as a launcher
// hook looks it up; printed, or standing for the numbers of a fit or of
// scanfit's own timing. The tables are read by the one reader of -t, so a
// row means the same to a hook as to a table check.
#include <cstring>

#include "common/shown_path.h"
#include "scanfit_info/commands.h"
#include "scanfit_info/info_output.h"
#include "launch/table_lookup.h"
#include "common/bounded_text.h"

namespace {

// "NAME: not in T1, T2" with the tables' shown paths.
void say_not_found(const info_options& options) {
  char tables[512];
  bounded_text b(tables, sizeof tables);
  for (int t = 0; t < options.table_count; ++t) {
    b.add("%s%s", t > 0 ? ", " : "", shown_path(options.tables[t]).c_str());
  }
  const shown_path name(options.lookup);
  say("scanfit-info: %s: not in %s\n", name.c_str(), tables);
}

// The row as a table line of its own, where it came from in a comment
// field that the reader skips.
int print_row(const game_row& row, const char* table) {
  char line[1024];
  bounded_text b(line, sizeof line);
  b.add("%s", row.name);
  for (const char* number : row.numbers) {
    b.add("\t%s", number);
  }
  b.add("\t# %s:%d\n", shown_path(table).c_str(), row.line);
  return write_text(STDOUT_FILENO, line, b.size()) == 0 ? 0 : status_io_failed;
}

}  // namespace

int run_lookup(const info_options& options) {
  table_rows tables[max_tables]{};
  row_span spans[max_tables]{};
  int status = 0;
  int loaded = 0;
  for (; loaded < options.table_count && status == 0; ++loaded) {
    status = load_table(options.tables[loaded], &tables[loaded]);
    spans[loaded] = row_span{tables[loaded].rows, tables[loaded].count};
  }
  if (status == 0) {
    const row_match match = look_up_game(spans, loaded, options.lookup, options.system);
    if (match.row == nullptr) {
      say_not_found(options);
      status = status_no_row;
    } else if (options.show_row) {
      status = print_row(*match.row, options.tables[match.table]);
    } else {
      // The row's numbers in place of the command line's.
      const char* args[6] = {"", match.row->numbers[0], match.row->numbers[1],
                             match.row->numbers[2], match.row->numbers[3], match.row->numbers[4]};
      status = options.fit ? run_fit(options, args + 1) : run_report(options, args + 1);
    }
  }
  for (int t = 0; t < loaded; ++t) {
    free_table(&tables[t]);
  }
  return status;
}
