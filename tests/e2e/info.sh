#!/usr/bin/env bash
# scanfit-info end to end: usage, a report, a refused timing; it never
# writes a file.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"

for args in "" "320 240 60 0" "320 240 60 0 0 0"; do
  case_name="usage with [$args]"
  # shellcheck disable=SC2086
  run $args
  expect_status 2
  [ ! -s "$scratch/out" ] || fail "usage went to standard output"
  head -n 1 "$scratch/err" | grep -qx 'scanfit-info: five numbers are needed' \
    || fail "no reason on standard error"
  grep -q '^usage: scanfit-info \[-f FORMAT\] \[-o FILE\] \[-m MONITOR\] <width>' \
    "$scratch/err" || fail "no usage line on standard error"
done

case_name="report for 320 x 240 at 60 Hz"
run 320 240 60 0 0
expect_status 0
expect_no_stderr
grep -qx 'line rate: 14.815 kHz' "$scratch/out" || fail "line rate"
grep -qx 'refresh: 56.762 Hz (requested 60.000 Hz, -5.40%)' "$scratch/out" || fail "refresh"
grep -qx 'command: vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1' \
  "$scratch/out" || fail "command line"
expect_dir_holds .

case_name="gap row"
run 320 300 60 0 0
expect_status 2
[ ! -s "$scratch/out" ] || fail "a report was printed"
echo "scanfit-info: no vertical total for 300 lines at 60.000000 Hz" | expect_stderr

case_name="out of range"
run 320 240 60 99999999999 0
expect_status 2
echo "scanfit-info: timing out of range for 320 x 240 at 60.000000 Hz, shift 2147483647" | expect_stderr
expect_dir_holds .

case_name="reader gone: status 1 and a message, not a signal"
mkfifo "$scratch/fifo"
exec 3<>"$scratch/fifo" 4>"$scratch/fifo"
exec 3<&-
"${scanfit_cmd[@]}" 320 240 60 0 0 >&4 2>"$scratch/err"
status=$?
exec 4>&-
expect_status 1
echo "scanfit-info: standard output: Broken pipe" | expect_stderr

finish
