#!/bin/sh
# Launcher hook run before each game: runcommand-onstart.sh SYSTEM EMULATOR
# ROM COMMAND. Switches to the game's row of the table (the ROM's file name
# without its extension); see scanfit-switch.sh for the settings.
rom=${3:?usage: runcommand-onstart.sh SYSTEM EMULATOR ROM COMMAND}
name=${rom##*/}
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" "${name%.*}"
