#!/bin/sh
# Launcher hook run after each game: runcommand-onend.sh SYSTEM EMULATOR
# ROM COMMAND. Brings the front end's own mode back after a launch whose
# start hook switched; see scanfit-hook(1).
# The program by its full path, never through PATH: root may run the hooks
# with a user's PATH, whose directories that user can change.
exec /usr/bin/scanfit-hook end "$@"
