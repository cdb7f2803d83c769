#!/bin/sh
# Launcher hook run before each game: runcommand-onstart.sh SYSTEM EMULATOR
# ROM COMMAND. Switches to the game's row of the tables (SYSTEM/NAME, NAME,
# then SYSTEM/default; NAME is the ROM's file name without its extension)
# for this launch, and gives RetroArch the mode in "ROM.cfg"; see
# scanfit-switch.sh for the settings. Its status is the switch's: non-zero
# when nothing changed.
rom=${3:?usage: runcommand-onstart.sh SYSTEM EMULATOR ROM COMMAND}
name=${rom##*/}
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -l -s "$1" -r "$rom" -c "${4-}" "${name%.*}"
