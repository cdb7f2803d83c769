#!/bin/sh
# Launcher hook run before each game: runcommand-onstart.sh SYSTEM EMULATOR
# ROM COMMAND. Switches the screen to the game's mode for this launch; see
# scanfit-hook(1).
exec scanfit-hook start "$@"
