#!/bin/sh
# Launcher hook run after each game: runcommand-onend.sh SYSTEM EMULATOR
# ROM COMMAND. Brings the front end's own mode back after a launch whose
# start hook switched; see scanfit-hook(1).
exec scanfit-hook end "$@"
