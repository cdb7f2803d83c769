#!/usr/bin/env bash
# scanfit-info --fit end to end: a fitted report, the formats, refusals,
# the check's mended verdicts, whole tables, and real games from MAME's
# own list when Debian's mame is installed.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"

# 320 x 224 at 59.185606 Hz: 264 lines at exactly 15.625 kHz, 1920 wide
# (6 x 320) at 2492 x 15625 = 38,937,500 Hz, the 40 blank lines centred
# as 11, 3 and 26 (worked out in the unit tests).
case_name="fitted report"
run -m generic_15 --fit 320 224 59.185606
expect_status 0
expect_no_stderr
for line in 'line rate: 15.625 kHz' \
  'refresh: 59.185606 Hz (target 59.185606 Hz, 0.0 ppm)' \
  'monitor: generic_15 (15.625-15.750 kHz, 49.500-65.000 Hz)' \
  'clock model: legacy' \
  'width: 1920 for super-resolution: at 320 pixels the nearest refresh is 59.193489 Hz, +133.2 ppm from the target (6.400000 MHz)' \
  'command: vcgencmd hdmi_timings 1920 1 78 183 311 224 1 11 3 26 0 0 0 59.185606 0 38937500.000000 1'; do
  grep -qxF "$line" "$scratch/out" || fail "no line: $line"
done

case_name="every format takes a fitted timing"
run -m generic_15 --fit -f config-hdmi 320 224 59.185606 4
expect_status 0
grep -qx 'hdmi_timings=1920 1 74 183 315 224 1 11 3 26 0 0 0 59.185606 0 38937500.000000 1' \
  "$scratch/out" || fail "config-hdmi with a shift of 4"
run -m generic_15 --fit -f kms-dpi --clock exact 320 240 60
expect_status 0
grep -qx 'dtparam=hactive=320,hfp=13,hsync=31,hbp=52' "$scratch/out" || fail "kms-dpi"
grep -qx 'dtparam=clock-frequency=6514560' "$scratch/out" || fail "kms-dpi clock"
run -m generic_15 --fit -f modeline --clock exact 320 240 60
expect_status 0
grep -q '^Modeline "320x240_60.00" 6.514560 320 333 364 416 240 241 244 261 -HSync -VSync$' \
  "$scratch/out" || fail "modeline"

# An EDID holds the clock in 10 kHz steps: the total is chosen so that
# the refresh read back is still within 20 ppm.
case_name="fitted EDID"
run -m generic_15 --fit -f edid -o "$scratch/fit.bin" 320 224 59.185606
expect_status 0
edid-decode --check "$scratch/fit.bin" >"$scratch/decoded" 2>&1 || fail "edid-decode --check"
grep -q 'EDID conformity: PASS' "$scratch/decoded" || fail "not PASS"
refresh=$(sed -n 's/^ *DTD 1: *1920x224 *\([0-9.]*\) Hz.*/\1/p' "$scratch/decoded")
awk -v r="$refresh" 'BEGIN { d = (r - 59.185606) / 59.185606; exit !(d < 20e-6 && d > -20e-6) }' ||
  fail "EDID refresh $refresh is more than 20 ppm off"

# RetroArch makes the clock in whole kHz, so the fit takes 1 kHz steps.
# Still 264 lines at 15.625 kHz: from the nominal total 2492.5 (2493 when
# rounded) outwards, 2496 is the nearest whose clock 2496 x 15625 is whole
# kHz, 39,000,000 Hz (2493 is 38,953,125, 2490 38,906,250). Its blanking,
# 576 px = 14.769 us, scales the porches by 1.00471: 2.0 us is 78.4 px, 4.7
# us 184.2 px, leaving 314; the refresh stays 39e6 / 2496 / 264 =
# 15625 / 264 = 59.185606 Hz. The 40 blank lines are centred as 11, 3, 26.
case_name="fitted RetroArch fragment"
run -m generic_15 --fit -f retroarch 320 224 59.185606
expect_status 0
expect_no_stderr
grep -qxF 'crt_switch_timings = "1920 1 78 184 314 224 1 11 3 26 0 0 0 59 0 39000000 1"' \
  "$scratch/out" || fail "crt_switch_timings"
grep -qxF 'video_refresh_rate = "59.185606"' "$scratch/out" || fail "video_refresh_rate"

# RetroArch's own switching, which would replace the mode, is turned off.
grep -qxF 'crt_switch_resolution = "0"' "$scratch/out" || fail "crt_switch_resolution"

# Interlaced through RetroArch: an odd frame of 523 lines (worked out in
# the unit tests), 1, 3 and 17 lines a field, a mode of 522 that the
# kernel makes as fields of 261 and 262, at 2 x 39,123,000 / (2496 x 523)
# = 59.939881 Hz in fields on the tube.
case_name="interlaced RetroArch fragment"
run -m generic_15 --fit -f retroarch 640 480 59.94
expect_status 0
expect_no_stderr
grep -qxF 'crt_switch_timings = "1920 1 78 184 314 480 1 1 3 17 0 0 0 60 1 39123000 1"' \
  "$scratch/out" || fail "crt_switch_timings"
grep -qxF 'video_refresh_rate = "59.939881"' "$scratch/out" || fail "video_refresh_rate"
grep -q '^# .* 1920x480 interlaced, 523 lines on the tube (a mode of 522), ' "$scratch/out" ||
  fail "the tube's lines"
# The same game on KMS HDMI: 523 odd frame lines, the fields the kernel
# makes of them 261 and 262.
run -m generic_15 --fit --stack kms-hdmi 640 480 59.94
expect_status 0
grep -qxF 'on the tube: 523 lines a frame, in fields of 261 and 262' "$scratch/out" ||
  fail "no tube line under KMS"

# A Pi 5's DPI takes an interlaced front porch of 2 lines a field and
# more: 4 of the 43 blank frame lines in front, 6 of sync, 33 behind
# (worked out in the unit tests).
case_name="Pi 5 DPI interlace"
run -m generic_15 --fit --stack kms-dpi --board pi5 -f kms-dpi 640 480 59.94
expect_status 0
grep -qx 'dtparam=vactive=480,vfp=4,vsync=6,vbp=33' "$scratch/out" || fail "front porch"
grep -qx 'dtparam=interlaced' "$scratch/out" || fail "not interlaced"

# A Pi 4's DPI divides 54 MHz: 10,791 kHz asked makes 13,824,000,000 /
# 1281 = 10,791,569 Hz, and 690 x 261 pixels a frame give 59.923200 Hz on
# the tube (worked out in the unit tests); the report, the fragment and
# the table all give that. The mode's own figure is 10,791,000 / 180,090 =
# 59.920040 Hz.
case_name="DPI clock on a Pi 4"
run -m generic_15 --fit --stack kms-dpi --board pi4 512 224 59.922743
expect_status 0
for line in 'pixel clock: 10.791000 MHz' \
  "clock made: 10.791569 MHz, 54.0 MHz / 5.004 (D = 1281); the mode's own refresh 59.920040 Hz" \
  'refresh: 59.923200 Hz (target 59.922743 Hz, +7.6 ppm)' \
  'note: the pixels are uneven: the kernel divides 54.0 MHz by 1281 / 256 = 5.004, so the pixels are 6 of its cycles long (1 in 256) or 5 (the rest), 16.7% shorter'; do
  grep -qxF "$line" "$scratch/out" || fail "no line: $line"
done
run -m generic_15 --fit --stack kms-dpi --board pi4 -f retroarch 512 224 59.922743
expect_status 0
grep -qxF 'video_refresh_rate = "59.923200"' "$scratch/out" || fail "video_refresh_rate"
printf 'g\t512\t224\t59.922743\n' >"$scratch/dpi.tsv"
run -m generic_15 --fit --stack kms-dpi --board pi4 -t "$scratch/dpi.tsv"
echo $'g\tok\t512 1 24 57 97 224 1 9 3 25 0 0 0 59.923200 0 10791000.000000 1' | expect_stdout

case_name="refusals and timings that cannot be"
run -m generic_15 --fit 320 240 60 100
expect_status 2
grep -q '^scanfit-info: cannot fit: shift 100 leaves the front porch at' "$scratch/err" || fail "shift"
run -m generic_15 --fit 320 600 60
expect_status 3
echo "scanfit-info: no timing for generic_15: 600 active lines are more than the monitor's 576 interlaced lines" |
  expect_stderr
run --fit 320 240 60
expect_status 2
run -m '15625-15750, 49.5-65, 2, x, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576' --fit 320 240 60
expect_status 2
grep -qF 'field 4 (horizontal sync) is not a number: "x"' "$scratch/err" || fail "field not named"

case_name="a refresh outside 1-1000 Hz is refused as it was given"
for refresh in 1e-320 1e-310 4.9e-324 1e-45 0.5 0.001 1e-300 1e-19 1000.5 inf nan; do
  run -m generic_15 --fit 320 240 "$refresh"
  expect_status 2
  echo "scanfit-info: cannot fit: refresh $refresh Hz is outside 1-1000 Hz" | expect_stderr
done

# Ranges that once made the fit run for minutes or overflow are refused
# by the reader now; the worst ranges it allows end at once too, with or
# without a timing.
case_name="wild ranges end"
for monitor in '15625-1000000000000, 49.5-65, 2, 4.7, 8, 999, 999, 999, 0, 0, 1, 100000, 0, 0' \
  '999999999999-9999999999999:1-99999999999' \
  '1903400.897-19034008.972, 15.251-30.502, 0.064, 0.001, 0.001, 20.000, 1000.000, 4.700, 1, 0, 164, 508, 0, 0' \
  '1000-200000, 1-1000, 1.6, 1.6, 1.6, 0.33, 0.33, 0.33, 0, 0, 1, 4096, 1, 4096' \
  '1000-200000, 1-1000, 0.001, 4.9, 0.001, 0.001, 0.99, 0.001, 0, 0, 1, 4096, 1, 4096'; do
  for clock in legacy exact pi4-hdmi; do
    for size in "1976 139 1.01856" "4096 1 999.7"; do
      # shellcheck disable=SC2086
      timeout 20 "${scanfit_cmd[@]}" -m "$monitor" --fit --clock "$clock" -f retroarch $size \
        >"$scratch/out" 2>"$scratch/err"
      status=$?
      case $status in 0 | 2 | 3) ;; *) fail "$monitor, $clock, $size: status $status" ;; esac
    done
  done
done

# 320 x 240 on arcade_31: each line twice, 480 progressive lines in 524,
# centred as 10, 2 and 32 (worked out in the unit tests); --no-scale keeps
# the game's 240.
case_name="whole-line scaling"
run -m arcade_31 --fit 320 240 60
expect_status 0
grep -qx 'lines: 480, 2 x the game'"'"'s 240' "$scratch/out" || fail "no lines line"
grep -qx 'command: vcgencmd hdmi_timings 1920 1 72 287 144 480 1 10 2 32 0 0 0 60.000000 0 76179120.000000 1' \
  "$scratch/out" || fail "not 480 lines"
run -m arcade_31 --fit -f kms-dpi --clock exact 320 240 60
grep -qx 'dtparam=vactive=480,vfp=10,vsync=2,vbp=32' "$scratch/out" || fail "kms-dpi not scaled"
run -m arcade_31 --fit --no-scale 320 240 60
expect_status 0
grep -q '^command: vcgencmd hdmi_timings 1920 1 [0-9]* [0-9]* [0-9]* 240 ' "$scratch/out" ||
  fail "--no-scale scaled"
printf 'g\t320\t240\t60\n' >"$scratch/one.tsv"
run -m arcade_31 --fit -t "$scratch/one.tsv"
echo $'g\tok\t1920 1 72 287 144 480 1 10 2 32 0 0 0 60.000000 0 76179120.000000 1' | expect_stdout
run -m generic_15 --fit 496 384 57.52416
expect_status 0
grep -qx "note: the game's 384 lines are kept: no whole multiple of them lies inside 192-288 progressive or 448-576 interlaced lines" \
  "$scratch/out" || fail "no note on the kept lines"

# A game that fits the progressive lines stays progressive: 240 x 160 at
# 59.727501 Hz is 160 lines in 262 (worked out in the unit tests), not
# 480 interlaced ones.
case_name="progressive first"
run -m generic_15 --fit 240 160 59.727501
expect_status 0
grep -qx 'scan: progressive' "$scratch/out" || fail "interlaced"
grep -q '^command: vcgencmd hdmi_timings 1920 1 [0-9]* [0-9]* [0-9]* 160 1 42 3 57 ' "$scratch/out" ||
  fail "not 160 lines in 262"
grep -qx "note: the game's 160 lines are kept, fewer than the 192-288 progressive lines: no whole multiple of them lies inside those, and a game that fits 288 progressive lines is not interlaced" \
  "$scratch/out" || fail "no note on the lines below the minimum"

# 256 x 224 on generic_15: 9, 3 and 25 blank lines; --v-shift moves the
# picture and refuses to leave a porch under a line.
case_name="centred, and moved by --v-shift"
run -m generic_15 --fit 256 224 60
grep -q '^command: vcgencmd hdmi_timings 2048 1 83 196 333 224 1 9 3 25 ' "$scratch/out" ||
  fail "not centred 8 x 256 wide"
run -m generic_15 --fit --v-shift 8 256 224 60
expect_status 0
grep -q ' 224 1 1 3 33 ' "$scratch/out" || fail "not moved down"
grep -qx 'vertical shift: 8 lines down' "$scratch/out" || fail "no shift line"
run -m generic_15 --fit --v-shift 9 256 224 60
expect_status 2
echo "scanfit-info: cannot fit: vertical shift 9 leaves the front porch at 0 lines a field" |
  expect_stderr
run -m generic_15 --fit --v-shift=-25 256 224 60
expect_status 2
run -m generic_15 --fit --v-shift 1.5 256 224 60
expect_status 2
grep -q '^scanfit-info: --v-shift needs a whole number of lines$' "$scratch/err" || fail "1.5 lines"

# The geometry on the Neo-Geo's 1920 x 2492 at 38.9375 MHz (15625 Hz a
# line): 0.9 makes the total 2492 / 0.9 = 2769 at 2769 x 15625 Hz, its
# 849 blank pixels 2/14.7, 4.7/14.7 and 8/14.7 of it (116, 271, 462),
# then 6 moved from the front porch to the back; 2 lines down take 2 of
# the 11 front porch lines to the back (9, 26 + 2). From the settings file
# too, where an option outweighs it; 1.2 leaves the front porch too short.
case_name="--geometry and the geometry setting"
run -m generic_15 --fit --geometry 0.9:6:0 320 224 59.185606
expect_status 0
grep -q '^command: vcgencmd hdmi_timings 1920 1 110 271 468 224 1 11 3 26 0 0 0 59.185606 0 43265625.000000 1$' \
  "$scratch/out" || fail "not 0.9 wide and 6 right"
grep -qx 'geometry: 0.90:6:0 (active time 44.377 us)' "$scratch/out" || fail "no geometry line"
printf 'geometry = 0.9:6:2\n' >"$scratch/geometry.conf"
run --config "$scratch/geometry.conf" -m generic_15 --fit 320 224 59.185606
grep -q ' 1920 1 110 271 468 224 1 9 3 28 ' "$scratch/out" || fail "the setting is not applied"
run --config "$scratch/geometry.conf" -m generic_15 --fit --geometry 1.0:0:0 320 224 59.185606
grep -q ' 1920 1 78 183 311 224 1 11 3 26 ' "$scratch/out" || fail "the option does not outweigh it"
run -m generic_15 --fit --geometry 1.2:0:0 320 224 59.185606
expect_status 2
echo "scanfit-info: cannot fit: size 1.2 leaves the front porch at 0.647 us, below the monitor's least of 1.000 us" |
  expect_stderr
run -m generic_15 --fit --geometry 1.2:0 320 224 59.185606
expect_status 2
grep -q '^scanfit-info: --geometry needs H_SIZE:H_SHIFT:V_SHIFT' "$scratch/err" || fail "two figures"

case_name="--super"
run -m generic_15 --fit --super 1920 256 224 60
expect_status 0
grep -qx "note: 1920 is not a whole multiple of the game's 256 pixels: its columns are 7 or 8 pixels wide" \
  "$scratch/out" || fail "no note on the uneven width"
run -m generic_15 --fit --super 3840 256 224 60
grep -q '^command: vcgencmd hdmi_timings 3840 ' "$scratch/out" || fail "not 3840"
grep -q '^note:' "$scratch/out" && fail "a note on 15 x 256"
for bad in 0 16385 wide; do
  run -m generic_15 --fit --super "$bad" 256 224 60
  expect_status 2
done
run -m generic_15 --fit --native --super 2048 256 224 60
expect_status 2
run -m generic_15 --super 2048 256 224 60 0 0
expect_status 2

# Each stack brings its clocks and limits; an EDID is made for the KMS
# driver's HDMI output unless told otherwise: no odd horizontal value.
# KMS modes carry the clock in kHz, so HDMI gets the whole-kHz fit worked
# out for RetroArch above: 2496 at 39,000,000 Hz, 78, 184 and 314, even.
case_name="--stack and the EDID's HDMI rules"
run -m generic_15 --fit --stack kms-hdmi 320 224 59.185606
expect_status 0
grep -qx 'stack: kms-hdmi on a Pi 0-3, at most 162 MHz' "$scratch/out" || fail "no stack line"
grep -qx 'command: vcgencmd hdmi_timings 1920 1 78 184 314 224 1 11 3 26 0 0 0 59.185606 0 39000000.000000 1' \
  "$scratch/out" || fail "odd values on HDMI"
run -m generic_15 --fit --stack kms-dpi 640 480 30
expect_status 3
echo "scanfit-info: no timing for generic_15: 480 active lines are more than the monitor's 288 progressive lines, and the stack takes no interlace" |
  expect_stderr
run -m generic_15 --fit --stack kms-dpi --board pi5 640 480 30
expect_status 0
grep -qx 'scan: interlaced' "$scratch/out" || fail "no interlace on a Pi 5"
run -m generic_15 --fit --stack kms-hdmi --clock exact 320 240 60
expect_status 2
grep -qx 'scanfit-info: --stack brings its own clock model: it takes no --clock' "$scratch/err" ||
  fail "--clock with --stack"
for bad in "--stack x11" "--board pi3"; do
  run -m generic_15 --fit $bad 320 240 60
  expect_status 2
done
run -m generic_15 --fit -f edid -o "$scratch/hdmi.bin" 320 224 59.185606
expect_status 0
edid-decode "$scratch/hdmi.bin" 2>/dev/null | awk '/Hfront/ { if ($2 % 2 || $4 % 2 || $6 % 2) bad = 1 }
  END { exit bad }' || fail "odd values in the EDID"

# 75 Hz has no multiple inside 49.5-65 Hz: the nearest refresh is shown,
# status 3, and an -o file is never written.
case_name="off target"
echo old >"$scratch/kept.cfg"
run -m generic_15 --fit -f config-hdmi -o "$scratch/kept.cfg" --clock exact 320 240 75
expect_status 3
[ "$(cat "$scratch/kept.cfg")" = old ] || fail "-o file written"
grep -q '^hdmi_timings=320 1 13 31 52 240 1 1 3 15 0 0 0 60.810811 0 6552000.000000 1$' \
  "$scratch/out" || fail "timing not shown"
grep -q "kept.cfg: not written: the refresh is -18.919% from the target" "$scratch/err" ||
  fail "no word on the file"
run -m generic_15 --fit --tolerance 20 --clock exact 320 240 75
expect_status 0

case_name="the check no longer passes broken timings"
run -m arcade_15 720 560 59.981819 0 2
expect_status 3
grep -q 'vertical total 533 is below the 560 active lines' "$scratch/out" || fail "v total"
run -m generic_15 -- 320 240 60 200 2
expect_status 3
grep -q 'horizontal front porch -119 is below 1' "$scratch/out" || fail "front porch"
# The short form in Hz, which once read as kHz and put everything out.
run -m 15625-15750:49.5-65 1920 240 59.94 0 2
expect_status 0
grep -qx 'monitor: in range for 15625-15750:49.5-65 (15.644 kHz, 59.940 Hz)' "$scratch/out" ||
  fail "Hz short form"
run -m generic_15 320 240 60 0 0
grep -qx 'warning: refresh 56.762 Hz is -5.40% from the requested 60.000 Hz, more than the 0.5% tolerance' \
  "$scratch/out" || fail "no refresh warning"

case_name="a whole table, CRLF and indented comments too"
printf 'a\t1920\t240\t59.94\t0\t2\r\n  # a comment\r\nbig\t320\t600\t60\n' >"$scratch/games.tsv"
run -m generic_15 --fit -t "$scratch/games.tsv"
expect_status 3
expect_stdout <<'OUT'
a	ok	1920 1 78 183 312 240 1 1 3 17 0 0 0 59.940001 0 39001340.000000 1
big	out		# 600 active lines are more than the monitor's 576 interlaced lines
OUT

# Real games: MAME's own figures, six decimals kept. On the tube as it
# stands in the cabinet every one of them fits generic_15 exactly.
mame=/usr/games/mame
if [ -x "$mame" ]; then
  case_name="games from mame -listxml"
  games=(pacman mslug sf2 dkong galaga 1942)
  "$mame" -listxml "${games[@]}" >"$scratch/list.xml" 2>/dev/null || fail "mame -listxml"
  : >"$scratch/mame.tsv"
  for game in "${games[@]}"; do
    screen="//machine[@name='$game']/display[@type='raster'][1]"
    values=()
    for attr in width height refresh; do
      values+=("$(xmllint --xpath "string($screen/@$attr)" "$scratch/list.xml")")
    done
    printf '%s\t%s\t%s\t%s\n' "$game" "${values[@]}" >>"$scratch/mame.tsv"
  done
  grep -qx $'mslug\t320\t224\t59.185606' "$scratch/mame.tsv" || fail "mslug's screen"
  run -m generic_15 --fit -t "$scratch/mame.tsv"
  expect_status 0
  [ "$(cut -f 2 "$scratch/out" | sort -u)" = ok ] || fail "not every game fits"
  [ "$(wc -l <"$scratch/out")" -eq ${#games[@]} ] || fail "not a line per game"
  # Each refresh within 2 ppm of MAME's.
  while IFS=$'\t' read -r game _ _ refresh; do
    got=$(grep "^$game	" "$scratch/out" | cut -f 3 | cut -d ' ' -f 14)
    awk -v r="$refresh" -v g="$got" 'BEGIN { d = (g - r) / r; exit !(d < 2e-6 && d > -2e-6) }' ||
      fail "$game runs at $got Hz, not $refresh Hz"
  done <"$scratch/mame.tsv"
fi

finish
