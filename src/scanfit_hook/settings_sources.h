#ifndef SCANFIT_SCANFIT_HOOK_SETTINGS_SOURCES_H
#define SCANFIT_SCANFIT_HOOK_SETTINGS_SOURCES_H

#include <sys/types.h>

#include <climits>
#include <cstddef>

#include "launch/settings_file.h"
#include "scanfit_hook/hook_settings.h"

/// The texts the settings point into, kept for the run.
struct settings_store {
  settings_text system;
  settings_text user;
  char variables[9][4200];
  info_settings parsed[3];
};

/// Where the settings come from.
struct settings_places {
  const char* system_conf;  ///< /etc/scanfit/scanfit.conf, under the system's root
  const char* user_conf;    ///< ~/.config/scanfit/scanfit.conf; nullptr without a home
  const char* default_table;
  const char* home;
  const char* (*variable)(const char* name);
  uid_t euid;
};

/// Reads the system's settings file, the user's and the SCANFIT_
/// variables, each over the one before; a file that does not exist is
/// none. A file is read only where it and every directory above it belong
/// to this user or root and no one else may write them. False with the
/// line to say in why.
bool load_hook_settings(const settings_places& places, settings_store* store,
                        hook_settings* out, char* why, size_t size);

#endif
