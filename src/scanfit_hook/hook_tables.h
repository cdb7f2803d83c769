#ifndef SCANFIT_SCANFIT_HOOK_HOOK_TABLES_H
#define SCANFIT_SCANFIT_HOOK_HOOK_TABLES_H

#include "launch/settings.h"
#include "launch/table_file.h"
#include "launch/table_lookup.h"
#include "scanfit_hook/hook_settings.h"

/// The tables a hook reads: the user's, then the systems' own modes.
struct hook_tables {
  table_rows rows[max_tables] = {};
  row_span spans[max_tables] = {};
  const char* paths[max_tables] = {};
  int count = 0;
  const char* first = nullptr;  ///< the user's first table, where a row is to be added

  hook_tables() = default;
  hook_tables(const hook_tables&) = delete;
  hook_tables& operator=(const hook_tables&) = delete;
  ~hook_tables();
};

/// Reads the user's tables (the default one only where it exists) and
/// then the systems' table (where it exists), never waiting on a FIFO:
/// false with the line to say in why when one cannot be read, or when
/// there are more than the tables the systems' one leaves room for.
bool load_hook_tables(const hook_settings& settings, const char* systems_table,
                      hook_tables* out, char* why, size_t size);

/// "NAME: not in T1, T2; add its row to FIRST".
void describe_missing_row(const hook_tables& tables, const char* name, char* out, size_t size);

#endif
