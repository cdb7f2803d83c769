/*
 * Names the launch a hook belongs to by walking up the process tree in /proc. find_this_launch
 * reads each process with read_process, steps over hook scripts and subshells, and builds the
 * token from the process it stops at. Hooks of one launch that stop at the same process get the
 * same token, while the boot id and the start time tell apart processes that reuse a pid.
 */
#include "scanfit_hook/launch_identity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char hook_names[][24] = {"runcommand-onstart.sh", "runcommand-onend.sh"};

bool names_hook(const char* word) {
  const char* slash = std::strrchr(word, '/');
  const char* base = slash != nullptr ? slash + 1 : word;
  return std::strcmp(base, hook_names[0]) == 0 || std::strcmp(base, hook_names[1]) == 0;
}

bool behind_emulator(const char* first) {
  return std::strstr(first, "/qemu-") != nullptr || std::strstr(first, "-binfmt-") != nullptr;
}

// The process's stat and command line; false when /proc has neither.
bool read_process(const system_tree& tree, long pid, process_facts* facts, char* words,
                  size_t room, size_t* size) {
  char path[64];
  char stat[1024];
  size_t length = 0;
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  if (tree_read(tree, path, stat, sizeof stat, &length) != 0) {
    return false;
  }
  *facts = parse_process_stat(stat);
  std::snprintf(path, sizeof path, "/proc/%ld/cmdline", pid);
  // A command line longer than the room is cut: its first words are all
  // that is looked at, and two cut ones compare as the same cut.
  const int err = tree_read(tree, path, words, room, size);
  return facts->read && (err == 0 || err == EFBIG);
}

}  // namespace

process_facts parse_process_stat(const char* text) {
  process_facts facts{};
  // The last ")" ends the name even when the name holds one: in "812 (a) b) S 640" the scan starts
  // at S, field 3, and 640 is the parent.
  const char* close = std::strrchr(text, ')');
  if (close == nullptr || close[1] != ' ') {
    return facts;
  }
  // After ") ": the state, then the parent (field 4); the start is field 22.
  const char* p = close + 2;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') {
      ++p;
    }
    if (*p == '\0') {
      return facts;
    }
    if (field == 4) {
      facts.parent = std::strtol(p, nullptr, 10);
    } else if (field == 22) {
      facts.start = std::strtoull(p, nullptr, 10);
      // Set only at field 22, so a line that ends sooner counts as unread even when its parent was
      // found.
      facts.read = true;
    }
    while (*p != ' ' && *p != '\0') {
      ++p;
    }
  }
  return facts;
}

bool is_hook_script(const char* words, size_t size) {
  const char* word[5] = {};
  int count = 0;
  for (size_t i = 0; i < size && count < 5;) {
    word[count++] = words + i;
    i += strnlen(words + i, size - i) + 1;
  }
  if (count == 0) {
    return false;
  }
  // Normally words 0 and 1 are looked at. Behind an emulator words 1 to 3 are, so
  // "/usr/bin/qemu-arm /bin/sh sh SCRIPT" matches at word 3.
  const int first = behind_emulator(word[0]) ? 1 : 0;
  const int last = first == 1 ? 3 : 1;
  for (int i = first; i <= last && i < count; ++i) {
    if (names_hook(word[i])) {
      return true;
    }
  }
  return false;
}

// From hook script 900, under subshell 850 of launcher 800, the walk goes 900, 850, 800: 850 has
// the very words of 800, and 800 differs from its own parent, so the token names 800.
bool find_this_launch(const system_tree& tree, pid_t pid, char* token, size_t size) {
  token[0] = '\0';
  long at = pid;
  static char words[4096];
  static char parent_words[4096];
  // A chain of hook scripts and subshells is short; a loop in a fake tree
  // must still end.
  for (int hops = 0; hops < 64; ++hops) {
    process_facts facts{};
    size_t length = 0;
    if (!read_process(tree, at, &facts, words, sizeof words, &length)) {
      return false;
    }
    if (is_hook_script(words, length)) {
      at = facts.parent;
      continue;
    }
    process_facts parent{};
    size_t parent_length = 0;
    if (facts.parent > 1 &&
        read_process(tree, facts.parent, &parent, parent_words, sizeof parent_words,
                     &parent_length) &&
        parent_length == length && std::memcmp(words, parent_words, length) == 0) {
      at = facts.parent;
      continue;
    }
    char boot_id[64];
    size_t boot_length = 0;
    if (tree_read(tree, "/proc/sys/kernel/random/boot_id", boot_id, sizeof boot_id,
                  &boot_length) != 0) {
      return false;
    }
    // The token is one line of the mark file, which a line break would split.
    boot_id[strcspn(boot_id, "\n")] = '\0';
    const int n = std::snprintf(token, size, "%s %ld %llu", boot_id, at, facts.start);
    if (n < 0 || static_cast<size_t>(n) >= size) {
      // A cut token could match another launch's, so none is given.
      token[0] = '\0';
      return false;
    }
    return true;
  }
  return false;
}
