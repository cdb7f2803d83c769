/*
 * Gathers the hook's settings from two files and the environment into one hook_settings.
 * load_hook_settings sets the defaults, then take_file and take_variables lay each source over
 * them, both through take_settings. The first source that fails stops the rest and leaves its
 * reason in why. The settings point into the settings_store, which must live as long as they do.
 */
#include "scanfit_hook/settings_sources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/shown_path.h"
#include "output/plain_reads.h"
#include "output/safe_paths.h"

namespace {

// One settings file over out; true also when there is none.
bool take_file(const char* path, const settings_places& places, settings_text* text,
               info_settings* parsed, hook_settings* out, char* why, size_t size) {
  if (path == nullptr) {
    return true;
  }
  const shown_path shown(path);
  char where[PATH_MAX];
  // Checked before the file is opened. ENOENT means there is no file, EPERM is refused with the
  // path at fault in where, and any other error skips the read and is reported below.
  const int unsafe = check_owned_path(path, places.euid, where, sizeof where);
  if (unsafe == ENOENT) {
    return true;
  }
  if (unsafe == EPERM) {
    std::snprintf(why, size,
                  "%s: not read, as %s may be changed by others than root and this user; run "
                  "the hook as the launcher's user",
                  shown.c_str(), shown_path(where).c_str());
    return false;
  }
  settings_fault fault{};
  const int err = unsafe != 0 ? unsafe
                              : load_settings_file(path, open_plain_to_read, places.home, text,
                                                   parsed, &fault);
  // A file removed between the check and the read counts as none too.
  if (err == ENOENT) {
    return true;
  }
  if (err != 0) {
    std::snprintf(why, size, "%s: %s", shown.c_str(),
                  err == EFBIG ? "larger than 64 KiB: not a settings file" : plain_read_error(err));
    return false;
  }
  if (fault.line != 0) {
    std::snprintf(why, size, "%s:%d: %s; correct that line", shown.c_str(), fault.line,
                  fault.reason);
    return false;
  }
  char reason[300];
  if (!take_settings(*parsed, path, out, reason, sizeof reason)) {
    std::snprintf(why, size, "%s: %s; correct that line", shown.c_str(), reason);
    return false;
  }
  return true;
}

// Each SCANFIT_ variable, read as the line "KEY = VALUE" of a settings file
// of its own, so that it is checked as the file's line would be.
bool take_variables(const settings_places& places, settings_store* store, hook_settings* out,
                    char* why, size_t size) {
  int used = 0;
  // used also counts the variables that are skipped, so each has its own buffer and a later one
  // does not overwrite a text that out points into.
  for (const setting_variable* v = setting_variables; v->variable != nullptr; ++v, ++used) {
    const char* value = places.variable(v->variable);
    if (value == nullptr || value[0] == '\0') {
      continue;
    }
    // A line break would let one variable set a second key: "yes", a line break and "mode = 1" in
    // SCANFIT_FIT would change the mode as well.
    for (const char* c = value; *c != '\0'; ++c) {
      if (*c == '\n' || *c == '\r') {
        std::snprintf(why, size, "%s: a line break in its value; correct that variable",
                      v->variable);
        return false;
      }
    }
    char* text = store->variables[used];
    const int n = std::snprintf(text, sizeof store->variables[used], "%s = %s", v->key, value);
    if (n < 0 || static_cast<size_t>(n) >= sizeof store->variables[used]) {
      std::snprintf(why, size, "%s: too long; correct that variable", v->variable);
      return false;
    }
    info_settings parsed{};
    const settings_fault fault =
        parse_settings(text, static_cast<size_t>(n), places.home, &parsed);
    char reason[300];
    if (fault.line != 0 || !take_settings(parsed, nullptr, out, reason, sizeof reason)) {
      std::snprintf(why, size, "%s: %s; correct that variable", v->variable,
                    fault.line != 0 ? fault.reason : reason);
      return false;
    }
    // The table paths live in the parsed settings, which must outlive the
    // run as the texts do.
    if (parsed.table_count > 0) {
      // The paths lie inside parsed, which ends with this turn of the loop. The copy's own tables
      // still point there, so each pointer is rebuilt from its offset: 40 into parsed.paths
      // becomes 40 into the stored paths.
      store->parsed[2] = parsed;
      for (int t = 0; t < parsed.table_count; ++t) {
        out->tables[t] = store->parsed[2].paths + (parsed.tables[t] - parsed.paths);
      }
    }
  }
  return true;
}

}  // namespace

bool load_hook_settings(const settings_places& places, settings_store* store,
                        hook_settings* out, char* why, size_t size) {
  // This path is only quoted in messages, so the "~" needs no expanding.
  default_settings(places.user_conf != nullptr ? places.user_conf : "~/.config/scanfit/scanfit.conf",
                   places.default_table, out);
  // The order gives the precedence: mode = 1 in the system's file and 2 in the user's leave 2,
  // unless SCANFIT_MODE says otherwise.
  return take_file(places.system_conf, places, &store->system, &store->parsed[0], out, why,
                   size) &&
         take_file(places.user_conf, places, &store->user, &store->parsed[1], out, why, size) &&
         take_variables(places, store, out, why, size);
}
