/*
 * Keeps program output in memory so that a test can inspect it: an override logs its call, asks
 * planted() for an error, and changes the stored output only when that is 0.
 */
#ifndef SCANFIT_TESTS_FAKE_EFFECTS_H
#define SCANFIT_TESTS_FAKE_EFFECTS_H

#include <map>
#include <string>
#include <vector>

#include "output/effects.h"

/// Records every effect in order and plants failures by object name
/// ("standard output", a path, or "start").
class fake_effects final : public effects {
 public:
  std::vector<std::string> calls;
  std::string standard_output;
  std::map<std::string, std::string> files;
  std::vector<std::vector<std::string>> started;
  // Nonzero values are returned as errors on every matching call until the test changes the entry.
  std::map<std::string, int> fail;

  int write_standard_output(const char* data, size_t size) override {
    calls.push_back("stdout");
    if (int err = planted("standard output")) return err;
    standard_output.append(data, size);
    return 0;
  }
  int append_to_file(const char* path, const char* data, size_t size) override {
    // Logged before the failure check, so refused calls appear too.
    calls.push_back(std::string("append ") + path);
    if (int err = planted(path)) return err;
    files[path].append(data, size);
    return 0;
  }
  int replace_file(const char* path, const char* data, size_t size) override {
    calls.push_back(std::string("replace ") + path);
    // Appending and replacing share the path as key, so one entry fails both.
    if (int err = planted(path)) return err;
    files[path].assign(data, size);
    return 0;
  }
  int start_commands(const char* const* commands, size_t count) override {
    calls.push_back("start");
    if (int err = planted("start")) return err;
    // Copies the strings, one inner vector per call.
    started.emplace_back(commands, commands + count);
    return 0;
  }

 private:
  int planted(const std::string& object) const {
    auto it = fail.find(object);
    return it == fail.end() ? 0 : it->second;
  }
};

#endif
