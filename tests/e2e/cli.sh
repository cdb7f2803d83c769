#!/usr/bin/env bash
# The command line: usage, echo, parsing rules, and the refused timings.
. "$(dirname "$0")/lib.sh"

usage='Usage : scanfit <width> <heigth> <freq> <shift> <superres> <mode>
width      : width of game
height     : heigth of game
freq       : freq of game
shift      : shift in x
superres   : 1 (on) or 0 (off) for superres
mode      :  0, 1, 2 for modes
 mode = 0 write results in files retroarch_game.cfg, game_res.sh
 mode = 1 write results in files for playcrate
 mode = 2 execute timings directly
scanfit 320 224 60 30 1 1


This app is made for vexaport and vexadock from example.com only
'

for args in "" "320 224 60 30 1" "320 224 60 30 1 1 9"; do
  case_name="usage with [$args]"
  # shellcheck disable=SC2086
  run $args
  expect_status 0
  printf '%s' "$usage" | expect_file "$scratch/out"
  expect_no_stderr
  expect_dir_holds .
done
[ "$(printf '%s' "$usage" | wc -l)" -eq 14 ] || fail "usage text is not fourteen lines"

case_name="echo shows the given width, the timing uses 1920"
run 320 224 60 30 1 3
expect_status 0
echo_lines 320 224 60.000000 30 1 3 | expect_stdout
expect_no_stderr
expect_dir_holds .
run 320 224 60 30 1 0
expect_status 0
head -n 6 "$scratch/out" >"$scratch/head"
echo_lines 320 224 60.000000 30 1 0 | expect_file "$scratch/head"
tail -n 1 "$scratch/out" >"$scratch/tail"
echo "vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 0 0 60.000000 0 39103020.000000 1" \
  | expect_file "$scratch/tail"
clean_work

# Each position reads with strtol or strtof rules; nothing is rejected.
while read -r name w h f s r m echo_w echo_h echo_f echo_s echo_r; do
  case_name="parsing $name"
  run "$w" "$h" "$f" "$s" "$r" "$m"
  expect_status 0
  echo_lines "$echo_w" "$echo_h" "$echo_f" "$echo_s" "$echo_r" 3 | expect_stdout
  expect_no_stderr
done <<'EOF_CASES'
single-precision 320 240 59.94 0 0 3 320 240 59.939999 0 0
not-a-number abc 240 60 0 0 3 0 240 60.000000 0 0
trailing-letters 12px 240 60x 0 0 3 12 240 60.000000 0 0
hex-is-not-read 0x10 240 60 0 0 3 0 240 60.000000 0 0
negative-superres 320 240 50.5 -4 -1 3 320 240 50.500000 -4 -1
EOF_CASES

case_name="leading blank"
run " 7" " 240" " 60" " -2" " 0" " 3"
expect_status 0
echo_lines 7 240 60.000000 -2 0 3 | expect_stdout

case_name="width abc computes width 0"
run abc 240 60 0 0 0
expect_status 0
tail -n 1 "$scratch/out" >"$scratch/tail"
echo "vcgencmd hdmi_timings 0 1 0 0 0 240 1 2 3 16 0 0 0 60.000000 0 4800000.000000 1" \
  | expect_file "$scratch/tail"
clean_work

case_name="gap row: echo, one error line, nothing written"
run 320 300 60 0 0 0
expect_status 2
echo_lines 320 300 60.000000 0 0 0 | expect_stdout
echo "scanfit: no vertical total for 300 lines at 60.000000 Hz" | expect_stderr
expect_dir_holds .

case_name="gap row in mode 2 starts nothing"
mkdir "$scratch/bin"
for tool in vcgencmd tvservice fbset; do
  printf '#!/bin/sh\necho "$0 $*" >>"%s/ran"\n' "$scratch" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
PATH="$scratch/bin:$PATH" run 320 245 60 0 0 2
expect_status 2
echo "scanfit: no vertical total for 245 lines at 60.000000 Hz" | expect_stderr
sleep 0.2
[ ! -e "$scratch/ran" ] || fail "a display command ran"

case_name="clamped width out of range"
run 99999999999 240 60 0 0 0
expect_status 2
echo_lines 2147483647 240 60.000000 0 0 0 | expect_stdout
echo "scanfit: timing out of range for 2147483647 x 240 at 60.000000 Hz, shift 0" | expect_stderr
expect_dir_holds .

case_name="shift in the millions out of range"
run 320 240 60 -99999999999 0 1
expect_status 2
echo "scanfit: timing out of range for 320 x 240 at 60.000000 Hz, shift -2147483648" | expect_stderr

for f in nan inf -inf 1e39; do
  case_name="frame rate $f"
  run 320 240 "$f" 0 0 0
  expect_status 2
  expect_dir_holds .
  grep -q '^scanfit: frame rate is not a finite number: ' "$scratch/err" || fail "no error line"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "more than one error line"
done

finish
