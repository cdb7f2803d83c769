#!/bin/sh
# Launcher hook run after each game: runcommand-onend.sh [SYSTEM ...].
# Switches back to the table's "default" row (SYSTEM/default first), the
# front end's own mode, the same way the start hook switches; without such
# a row it does nothing.
if [ -n "${1-}" ]; then
  exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -q -s "$1" default
fi
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -q default
