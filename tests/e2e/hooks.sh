#!/usr/bin/env bash
# The launcher hook examples end to end: a game table, stand-ins for the
# display tools that record their calls, and the built programs on PATH.
# The KMS driver and mode 1 run in a private mount namespace (a private
# /sys/module, a private /root).
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a info_cmd <<<"$SCANFIT_INFO"
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

case_name="the hooks pass shellcheck as POSIX sh"
shellcheck -s sh "$examples"/*.sh || fail "shellcheck"

bin=$scratch/bin
mkdir -p "$bin"
printf '#!/bin/sh\nexec %s "$@"\n' "$SCANFIT" >"$bin/scanfit"
printf '#!/bin/sh\nexec %s "$@"\n' "$SCANFIT_INFO" >"$bin/scanfit-info"
# vcgencmd waits first, so a hook that returned early would find no call;
# VCGENCMD_FAILS makes it fail as the firmware tool does.
cat >"$bin/vcgencmd" <<EOF
#!/bin/sh
sleep 0.5
echo "vcgencmd \$*" >>"$scratch/calls"
if [ -n "\${VCGENCMD_FAILS-}" ]; then
  echo "vchi: could not open the device" >&2
  exit 3
fi
EOF
for tool in tvservice fbset; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$scratch" >"$bin/$tool"
done
chmod +x "$bin"/*
export PATH="$bin:$PATH" HOME="$scratch/home"
export SCANFIT_TABLE="$scratch/games.tsv" SCANFIT_DIR="$scratch/state"
mkdir -p "$HOME"

t=$'\t'
odd_name=$'Bob\'s "Big" Game (USA)'
cat >"$SCANFIT_TABLE" <<TABLE
# name${t}width${t}height${t}freq${t}shift${t}superres

default${t}320${t}240${t}60${t}0${t}2
mslug${t}320${t}224${t}59.185606
snes/tetris${t}256${t}239${t}60.098476
tetris${t}256${t}224${t}60
${odd_name}${t}1920${t}240${t}59.94${t}0${t}2
pacman${t}320${t}240${t}60
broken${t}320${t}x${t}60
vertical${t}288${t}224${t}60.606061${t}# vertical
fast${t}320${t}240${t}75
TABLE

# fitted_calls W H FREQ: the calls a fitted switch makes, the timing line
# as scanfit-info fits it on its own.
fitted_calls() {
  "${info_cmd[@]}" -m generic_15 --fit -f script "$@" 2>/dev/null | grep '^vcgencmd '
  printf '%s\n' 'tvservice -e DMT 87' 'fbset -depth 8' 'fbset -depth 24'
}

# hook NAME ARG...: runs an example hook; status, out, err as run does.
hook() {
  rm -f "$scratch/calls"
  "$examples/$1" "${@:2}" >"$scratch/out" 2>"$scratch/err"
  status=$?
}
# expect_holds FILE: FILE holds exactly the text on standard input.
expect_holds() { expected=$(cat; echo x); expected=${expected%x}; printf '%s' "$expected" | expect_file "$1"; }
expect_no_calls() { [ ! -e "$scratch/calls" ] || fail "display tools ran: $(cat "$scratch/calls")"; }

# ROM  SYSTEM  the W H FREQ its row gives
for game in "/roms/arcade/mslug.zip|arcade|320 224 59.185606" \
  "/roms/arcade/MSLUG.ZIP|arcade|320 224 59.185606" \
  "/roms/snes/tetris.sfc|snes|256 239 60.098476" \
  "/roms/gb/tetris.gb|gb|256 224 60" \
  "/roms/gb/TETRIS.gb|gb|256 224 60" \
  "/roms/snes/$odd_name.sfc|snes|1920 240 59.94" \
  "/roms/arcade/vertical.zip|arcade|288 224 60.606061"; do
  IFS='|' read -r rom system mode <<<"$game"
  case_name="start hook fits and switches for $rom"
  rm -rf "$SCANFIT_DIR"
  hook runcommand-onstart.sh "$system" emulator "$rom" "emulator %ROM%"
  expect_status 0
  expect_no_stderr
  # shellcheck disable=SC2086
  fitted_calls $mode | expect_holds "$scratch/calls"
  expect_dir_holds "$scratch/work"
done

case_name="end hook switches back to the default row, fitted"
hook runcommand-onend.sh arcade emulator /roms/arcade/mslug.zip x
expect_status 0
expect_no_stderr
fitted_calls 320 240 60 | expect_holds "$scratch/calls"

case_name="end hook without a default row does nothing, quietly"
printf 'pacman\t320\t240\t60\n' >"$scratch/no-default.tsv"
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onend.sh
expect_status 0
expect_no_stderr
expect_no_calls

# ROM  what stderr says
for row in "nosuch|nosuch: not in $SCANFIT_TABLE" \
  "broken|$SCANFIT_TABLE:9: malformed row for broken"; do
  game=${row%%|*}
  case_name="start hook leaves the screen alone for $game"
  rm -rf "$SCANFIT_DIR"
  hook runcommand-onstart.sh arcade mame "/roms/arcade/$game.zip" "mame %ROM%"
  expect_status 1
  printf 'scanfit-switch: %s; the screen is left as it is\n' "${row#*|}" | expect_stderr
  expect_no_calls
done

case_name="a mode the monitor cannot take at the game's refresh is refused"
hook runcommand-onstart.sh arcade mame /roms/arcade/fast.zip x
expect_status 1
grep -qx "scanfit-switch: fast: no fitted mode for generic_15: scanfit-info: $SCANFIT_DIR/switch.sh: not written: the refresh is -[0-9.]*% from the target; the screen is left as it is" \
  "$scratch/err" || fail "stderr: $(cat "$scratch/err")"
expect_no_calls

case_name="a failing vcgencmd stops the switch with its cause"
VCGENCMD_FAILS=1 hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
echo "scanfit-switch: mslug: the switch failed (status 3): vchi: could not open the device; the screen is left as it is" |
  expect_stderr
[ "$(wc -l <"$scratch/calls")" -eq 1 ] || fail "tools ran after vcgencmd failed: $(cat "$scratch/calls")"

case_name="a missing tvservice is said, not swallowed"
mv "$bin/tvservice" "$scratch/tvservice.away"
for fit in yes no; do
  SCANFIT_FIT=$fit hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 1
  echo "scanfit-switch: mslug: tvservice: not found; the screen is left as it is" | expect_stderr
  expect_no_calls
done
mv "$scratch/tvservice.away" "$bin/tvservice"

case_name="SCANFIT_FIT=no: scanfit's own timing, once the monitor takes it"
line='vcgencmd hdmi_timings 1920 1 80 224 321 240 1 2 3 16 0 0 0 59.939999 0 39814844.000000 1'
SCANFIT_FIT=no hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
expect_status 0
expect_no_stderr
printf '%s\n' "$line" 'tvservice -e DMT 87' 'fbset -g 1920 240 1920 240 32' | expect_holds "$scratch/calls"
SCANFIT_FIT=no hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
echo "scanfit-switch: pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; the screen is left as it is" |
  expect_stderr
expect_no_calls

case_name="scanfit-info -t agrees with the hooks on the table"
"${info_cmd[@]}" -m generic_15 -t "$SCANFIT_TABLE" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 2
printf 'scanfit-info: %s:9: the height is not a whole number\n' "$SCANFIT_TABLE" | expect_stderr

case_name="the switch script of -f script stops at the first failing command"
"${info_cmd[@]}" -f script -o "$scratch/switch.sh" 320 240 60 0 0 2>/dev/null
shellcheck -s sh "$scratch/switch.sh" || fail "shellcheck"
rm -f "$scratch/calls"
sh "$scratch/switch.sh" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
printf '%s\n' 'vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1' \
  'tvservice -e DMT 87' 'fbset -depth 8' 'fbset -depth 24' | expect_holds "$scratch/calls"
printf '#!/bin/sh\necho "fbset $*" >>"%s/calls"\n[ "$2" != 8 ] || exit 4\n' "$scratch" >"$bin/fbset"
rm -f "$scratch/calls"
sh "$scratch/switch.sh" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 4
[ "$(tail -n 1 "$scratch/calls")" = "fbset -depth 8" ] || fail "fbset -depth 24 ran after -depth 8 failed"
printf '#!/bin/sh\necho "fbset $*" >>"%s/calls"\n' "$scratch" >"$bin/fbset"

# kms COMMAND...: runs it with a private /sys/module that holds the KMS
# driver's marker.
kms() { unshare -m sh -c 'mount -t tmpfs none /sys/module && mkdir /sys/module/vc4 && exec "$@"' sh "$@"; }
if [ "$(id -u)" -eq 0 ] && kms test -d /sys/module/vc4 2>/dev/null; then
  case_name="under the KMS driver the hooks and the script refuse, saying so"
  for fit in yes no; do
    rm -f "$scratch/calls"
    SCANFIT_FIT=$fit kms "$examples/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x \
      >"$scratch/out" 2>"$scratch/err"
    status=$?
    expect_status 1
    echo "scanfit-switch: mslug: the KMS display driver is active (/sys/module/vc4): vcgencmd, tvservice and fbset change nothing; see scanfit-info -f kms-dpi or -f edid; the screen is left as it is" |
      expect_stderr
    expect_no_calls
  done
  kms sh "$scratch/switch.sh" >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 1
  echo "$scratch/switch.sh: the KMS display driver is active: vcgencmd hdmi_timings, tvservice and fbset change nothing under it; use scanfit-info -f kms-dpi or -f edid instead" |
    expect_stderr
  expect_no_calls

  for fit in yes no; do
    case_name="mode 1 (fit $fit) saves the switch script under a private /root"
    rm -f "$scratch/calls"
    rm -rf "$SCANFIT_DIR"
    SCANFIT_FIT=$fit SCANFIT_MODE=1 unshare -m sh -c 'mount -t tmpfs none /root && mkdir /root/scripts /root/resolution &&
      "$0" snes snes9x "$1" x && cat /root/scripts/game_res.sh' \
      "$examples/runcommand-onstart.sh" "/roms/snes/$odd_name.sfc" >"$scratch/out" 2>"$scratch/err"
    status=$?
    expect_status 0
    expect_no_stderr
    expect_no_calls
    grep -q '^vcgencmd hdmi_timings 1920 ' "$scratch/out" ||
      fail "no switch script: $(cat "$scratch/out")"
    expect_dir_holds "$scratch/work"
  done
else
  echo "skipped: the KMS marker and mode 1 need root and a private mount namespace"
fi

finish
