#!/usr/bin/env bash
# scanfit-info's check end to end: a timing given as its seventeen values,
# monitors of several ranges, the refreshes and ranges it refuses, and the
# check agreeing with the fit.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"

case_name="a fitted timing passes the check on the same monitor"
run --list-monitors
mapfile -t monitors < <(grep -v '^  ' "$scratch/out" | sed 's/:.*//')
# Real screens: a 15 kHz raster, Neo Geo, CPS, a Game Boy, a 384-line
# board, VGA, a 30 Hz game and a vertical one.
games=("320 240 60" "256 224 60" "384 224 59.637" "304 224 59.185606" "160 144 59.73"
  "496 384 57.52416" "640 480 60" "256 240 60.0988" "400 254 55.017" "512 448 60"
  "224 288 60.606061" "352 240 30")
fitted=0
for monitor in "${monitors[@]}"; do
  for game in "${games[@]}"; do
    # shellcheck disable=SC2086
    run -m "$monitor" --fit $game
    [ "$status" -eq 0 ] || continue
    fitted=$((fitted + 1))
    line=$(sed -n 's/^command: //p' "$scratch/out")
    run -m "$monitor" --timings "$line"
    [ "$status" -eq 0 ] || fail "$monitor, $game: $line: status $status: $(grep monitor: "$scratch/out")"
  done
done
# Most of them fit somewhere; a run that fits nothing proves nothing.
[ "$fitted" -ge 100 ] || fail "only $fitted fits to check"
# The same through a table's fitted rows, with the Pi 4's HDMI clocks: each
# "ok" row's seventeen values pass the check.
for game in "${games[@]}"; do
  printf 'g\t%s\n' "${game// /$'\t'}"
done >"$scratch/games.tsv"
rows=0
for monitor in "${monitors[@]}"; do
  run -m "$monitor" --fit --clock pi4-hdmi -t "$scratch/games.tsv"
  cp "$scratch/out" "$scratch/rows"
  while IFS=$'\t' read -r _ verdict values; do
    [ "$verdict" = ok ] || continue
    rows=$((rows + 1))
    run -m "$monitor" --timings "$values"
    [ "$status" -eq 0 ] || fail "$monitor: pi4-hdmi row $values: status $status"
  done <"$scratch/rows"
done
[ "$rows" -ge 100 ] || fail "only $rows fitted rows to check"

case_name="--timings: the report and every format take the values as given"
values="1920 1 80 224 321 240 1 2 3 16 0 0 0 59.940000 0 39814844.000000 1"
for given in "$values" "vcgencmd hdmi_timings $values" "hdmi_timings=$values"; do
  run -m generic_15 --timings "$given"
  expect_status 0
  expect_no_stderr
  # 39814844 / 2545 = 15.644 kHz; / 261 = 59.940 Hz, as the values say.
  grep -qx "command: vcgencmd hdmi_timings $values" "$scratch/out" || fail "[$given]: command line"
  grep -qx 'monitor: in range for generic_15 (15.644 kHz, 59.940 Hz)' "$scratch/out" ||
    fail "[$given]: verdict"
done
run -f config-hdmi --timings "$values"
expect_status 0
printf 'hdmi_group=2\nhdmi_mode=87\nhdmi_timings=%s\n' "$values" | expect_stdout
# Positive syncs (polarity 0) reach every format.
run -f modeline --timings "320 0 20 37 55 240 0 2 3 16 0 0 0 60 0 6400000 1"
expect_status 0
grep -q '^Modeline "320x240_56.76" 6.400000 320 340 377 432 240 242 245 261 +HSync +VSync$' \
  "$scratch/out" || fail "modeline polarity: $(head -n 1 "$scratch/out")"
run -f kms-dpi --timings "320 0 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1"
expect_status 0
grep -qx 'dtparam=vsync-invert' "$scratch/out" || fail "kms-dpi: only the negative vsync inverted"
grep -q 'hsync-invert' "$scratch/out" && fail "kms-dpi: a positive hsync inverted"
run -f edid -o "$scratch/e.bin" --timings "320 0 20 37 55 240 0 2 3 16 0 0 0 60 0 6400000 1"
expect_status 0
# Byte 17 of the first detailed timing (at 54): digital separate sync
# 0x18, positive vertical 0x04, positive horizontal 0x02.
[ "$(od -An -tx1 -j 71 -N 1 "$scratch/e.bin" | tr -d ' ')" = 1e ] || fail "edid polarity byte"
clean_work

case_name="--timings: malformed values are refused, the value named"
# One line each, and nothing on standard output.
run --timings "320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000"
expect_status 2
echo 'scanfit-info: bad timing: 16 values, 17 are needed' | expect_stderr
run -m pal -f edid -o "$scratch/t.bin" --timings "320 1 20 37 55 240 1 2 3 16 0 0 0 0.5 0 6400000 1"
expect_status 2
echo 'scanfit-info: bad timing: value 14 (frame rate) "0.5" is outside 1-1000 Hz' | expect_stderr
[ ! -s "$scratch/out" ] || fail "a refused timing printed something"
[ ! -e "$scratch/t.bin" ] || fail "a refused timing was written"

case_name="--timings: fewer lines warn, porches below one are faults"
# The same totals with 160 of the 240 lines active: the porch takes 80 more.
run -m generic_15 --timings "1920 1 80 224 321 160 1 2 3 96 0 0 0 59.94 0 39814844 1"
expect_status 0
grep -qx 'monitor: in range for generic_15 (15.644 kHz, 59.940 Hz); warning: 160 active lines are below the 192-288 progressive: a smaller picture' \
  "$scratch/out" || fail "warning: $(grep monitor: "$scratch/out")"
run -m generic_15 --timings "1920 1 80 224 321 240 1 0 3 18 0 0 0 59.94 0 39814844 1"
expect_status 3
grep -qx 'monitor: out of range for generic_15: vertical front porch 0 is below 1' \
  "$scratch/out" || fail "zero porch: $(grep monitor: "$scratch/out")"
# An -o file is never written for a timing out of range.
run -m generic_15 -f config-hdmi -o "$scratch/x.txt" --timings "1920 1 80 224 321 240 1 0 3 18 0 0 0 59.94 0 39814844 1"
expect_status 3
[ ! -e "$scratch/x.txt" ] || fail "-o written out of range"

case_name="several ranges: inside any one passes, outside all names the nearest"
# 25.175 MHz / 800 = 31.469 kHz, / 525 = 59.940 Hz: arcade_15_31's second range.
run -m arcade_15_31 --timings "640 1 16 96 48 480 1 10 2 33 0 0 0 59.94 0 25175000 1"
expect_status 0
grep -qx 'monitor: in range for arcade_15_31 range 2 (31.469 kHz, 59.940 Hz)' "$scratch/out" ||
  fail "range 2: $(grep monitor: "$scratch/out")"
# On a 15 kHz monitor the same timing is out, and a tube is at stake.
run -m generic_15 --timings "640 1 16 96 48 480 1 10 2 33 0 0 0 59.94 0 25175000 1"
expect_status 3
grep -qx 'monitor: out of range for generic_15: line rate 31.469 kHz is above 15.750 kHz; 480 active lines are above the 192-288 progressive' \
  "$scratch/out" || fail "15 kHz: $(grep monitor: "$scratch/out")"
custom='15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 0, 0; 31400-31500, 49.5-65, 0.94, 3.77, 1.89, 0.349, 0.064, 1.017, 0, 0, 400, 512, 0, 0'
run -m "$custom" 1920 240 59.94 0 2
expect_status 0
grep -q '^monitor: in range for .* range 1 (15.644 kHz, 59.940 Hz)$' "$scratch/out" || fail "custom list"
run -m "$custom; 15:60" 1920 240 59.94 0 2
expect_status 0
run -m "$custom;" 1920 240 59.94 0 2
expect_status 2
head -n 1 "$scratch/err" | grep -q '^scanfit-info: bad monitor: range 3 is empty ' || fail "empty range"

case_name="custom ranges outside physical bounds are refused, the field named"
run -m '15625-1000000000000, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576' 320 240 60 0 0
expect_status 2
head -n 1 "$scratch/err" | grep -q '^scanfit-info: bad monitor: field 1 (line rate) is outside 1000-200000 Hz: "15625-1000000000000"' ||
  fail "line rate: $(head -n 1 "$scratch/err")"
run -m '999999999999-9999999999999:1-99999999999' 320 240 60 0 0
expect_status 2
run -m '15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 100000' 320 240 60 0 0
expect_status 2
head -n 1 "$scratch/err" | grep -q 'field 14 (interlaced lines maximum) is above 4096' || fail "lines"

case_name="a refresh no game has is refused by the check and the table"
for refresh in 0.5 1e-320 4.9e-324 1000.5 1e20 -60; do
  run -m generic_15 -- 320 240 "$refresh" 0 0
  expect_status 2
  echo "scanfit-info: refresh $refresh is outside 1-1000 Hz" | expect_stderr
done
tiny="0.$(printf '%0320d' 0)1"
printf 'ok\t320\t240\t60\ntiny\t320\t240\t%s\n' "$tiny" >"$scratch/games.tsv"
for fit in "" --fit; do
  # shellcheck disable=SC2086
  run -m generic_15 $fit -t "$scratch/games.tsv"
  expect_status 2
  [ ! -s "$scratch/out" ] || fail "$fit: rows printed from a refused table"
  echo "scanfit-info: $scratch/games.tsv:2: the freq is outside 1-1000 Hz" | expect_stderr
done

case_name="refusals print the value, never a conversion of it"
# 1e20 Hz makes a clock of some 6.5e25 Hz: shown whole, never negative.
run -f kms-dpi 60 3 1e20 0 1
expect_status 2
grep -qx 'scanfit-info: kms-dpi cannot carry pixel clock ([0-9]\{26\})' "$scratch/err" ||
  fail "kms-dpi: $(cat "$scratch/err")"
run -f edid -o "$scratch/huge.bin" -- 923 101 1e20 0 0
expect_status 2
grep -qx 'scanfit-info: edid cannot carry pixel clock ([0-9]\{26\})' "$scratch/err" ||
  fail "edid: $(cat "$scratch/err")"
[ ! -e "$scratch/huge.bin" ] || fail "edid written"

finish
