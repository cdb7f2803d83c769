#!/bin/sh
# Launcher hook run after each game: runcommand-onend.sh [SYSTEM ...].
# When the start hook switched the mode for this very launch, switches
# back to the table's "default" row, the front end's own mode, the same
# way (under the KMS driver RetroArch has done so itself), and removes
# the "ROM.cfg" the start hook made; otherwise, or without such a row, it
# does nothing.
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -q -e default
