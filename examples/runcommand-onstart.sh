#!/bin/sh
# Launcher hook run before each game: runcommand-onstart.sh SYSTEM EMULATOR
# ROM COMMAND. Switches to the game's row of the table (SYSTEM/NAME, else
# NAME: the ROM's file name without its extension); see scanfit-switch.sh
# for the settings. Its status is the switch's: non-zero when nothing
# changed.
rom=${3:?usage: runcommand-onstart.sh SYSTEM EMULATOR ROM COMMAND}
name=${rom##*/}
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -s "$1" "${name%.*}"
