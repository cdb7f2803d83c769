#ifndef SCANFIT_OUTPUT_SAFE_PATHS_H
#define SCANFIT_OUTPUT_SAFE_PATHS_H

#include <sys/types.h>

#include <cstddef>

#include "output/sticky_rules.h"

/// True when no one but euid and root can change what the directory or
/// file holds: it belongs to one of them and no one else may write it. A
/// directory above another (above is true) may also be sticky and writable
/// by all, as /tmp is, since no one else can then move or replace the
/// entry below it.
bool only_owner_may_change(const node_facts& node, uid_t euid, bool above);

/// Checks path (a directory or a file) and every directory above it, as
/// realpath(3) gives them, with only_owner_may_change, the way ssh's strict
/// modes check a user's files. Returns 0 when all pass; EPERM with the
/// first that fails in where (size bytes) when one does; or the errno value
/// of the lookup (ENOENT for a path that does not exist).
int check_owned_path(const char* path, uid_t euid, char* where, size_t size);

#endif
