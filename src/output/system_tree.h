#ifndef SCANFIT_OUTPUT_SYSTEM_TREE_H
#define SCANFIT_OUTPUT_SYSTEM_TREE_H

#include <cstddef>

/// The running system's own files (/sys, /proc, /boot) under one root:
/// "" for the system itself, a chroot's root, or a fake tree in tests.
struct system_tree {
  const char* root;
};

/// The variable that names another root for the system's files.
constexpr const char system_root_variable[] = "SCANFIT_SYSTEM_ROOT";

/// The tree the environment names (system_root_variable), else the
/// running system's.
system_tree system_tree_from_environment();

/// True when root + path is a directory.
bool tree_has_directory(const system_tree& tree, const char* path);

/// Reads the regular file root + path, as far as size - 1 bytes, into text,
/// ended with a NUL; its length in *length. Never waits: a FIFO or device
/// there is refused. Returns 0 or the errno value (ENAMETOOLONG for a root
/// and path past PATH_MAX, EFBIG for a file larger than the buffer).
int tree_read(const system_tree& tree, const char* path, char* text, size_t size,
              size_t* length);

/// Calls found with each name in the directory root + path but "." and
/// "..", in the directory's order; 0 or the errno value.
int tree_list(const system_tree& tree, const char* path, void (*found)(const char* name, void*),
              void* context);

#endif
