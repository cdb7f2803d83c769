#ifndef SCANFIT_SCANFIT_INFO_TABLE_INPUT_H
#define SCANFIT_SCANFIT_INFO_TABLE_INPUT_H

#include "launch/table_file.h"

/// Reads and parses the table at path ("-" for standard input) into rows,
/// as cat would open it; 0, or the status with its reason said.
int load_table(const char* path, table_rows* table);

#endif
