#!/bin/sh
# Launcher hook run after each game: switches back to the table's "default"
# row (the front end's own mode), when there is one.
exec "${SCANFIT_SWITCH:-$(dirname "$0")/scanfit-switch.sh}" -q default
