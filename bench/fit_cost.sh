#!/usr/bin/env bash
# What fitting a whole game table costs against only checking it, in
# instructions counted by callgrind (repeatable where wall time is not).
# Usage: bench/fit_cost.sh SCANFIT_INFO TABLE [MONITOR...]
# (monitors default to generic_15 and arcade_31). Prints one line per
# monitor: the two counts and their ratio.
set -eu
info=$(realpath "$1")
table=$(realpath "$2")
shift 2
[ $# -gt 0 ] || set -- generic_15 arcade_31

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$info" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

for monitor in "$@"; do
  check=$(instructions -m "$monitor" -t "$table")
  fit=$(instructions -m "$monitor" --fit -t "$table")
  awk -v m="$monitor" -v c="$check" -v f="$fit" \
    'BEGIN { printf "%s: check %.0f, fit %.0f instructions: %.2f times\n", m, c, f, f / c }'
done
