#!/bin/sh
# Launcher hook run before each game: runcommand-onstart.sh SYSTEM EMULATOR
# ROM COMMAND. Switches the screen to the game's mode for this launch; see
# scanfit-hook(1).
# The program by its full path, never through PATH: root may run the hooks
# with a user's PATH, whose directories that user can change.
exec /usr/bin/scanfit-hook start "$@"
