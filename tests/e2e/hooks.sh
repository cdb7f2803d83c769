#!/usr/bin/env bash
# The launcher hook examples end to end: a game table, stand-ins for the
# display tools that record their calls, and the built programs on PATH.
# Mode 1 runs in a private mount namespace with its own /root.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

case_name="the hooks pass shellcheck as POSIX sh"
shellcheck -s sh "$examples"/*.sh || fail "shellcheck"

bin=$scratch/bin
mkdir -p "$bin"
printf '#!/bin/sh\nexec %s "$@"\n' "$SCANFIT" >"$bin/scanfit"
printf '#!/bin/sh\nexec %s "$@"\n' "$SCANFIT_INFO" >"$bin/scanfit-info"
# vcgencmd waits first, so a hook that returned early would find no call.
printf '#!/bin/sh\nsleep 0.5\necho "vcgencmd $*" >>"%s/calls"\n' "$scratch" >"$bin/vcgencmd"
for tool in tvservice fbset; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$scratch" >"$bin/$tool"
done
chmod +x "$bin"/*
export PATH="$bin:$PATH" HOME="$scratch/home"
export SCANFIT_TABLE="$scratch/games.tsv" SCANFIT_DIR="$scratch/state"
mkdir -p "$HOME"

t=$'\t'
cat >"$SCANFIT_TABLE" <<TABLE
# name${t}width${t}height${t}freq${t}shift${t}superres

default${t}1920${t}240${t}59.94${t}0${t}2
Super Mario World (USA)${t}1920${t}240${t}59.94${t}0${t}2
pacman${t}320${t}240${t}60
broken${t}320${t}x${t}60
dup${t}1920${t}240${t}59.94${t}0${t}2
dup${t}320${t}240${t}60
TABLE

# The line for 1920 x 240 at 59.94 Hz with super-resolution 2.
line='vcgencmd hdmi_timings 1920 1 80 224 321 240 1 2 3 16 0 0 0 59.939999 0 39814844.000000 1'
calls_for_line() { printf '%s\n' "$line" 'tvservice -e DMT 87' 'fbset -g 1920 240 1920 240 32'; }

# hook NAME ARG...: runs an example hook; status, out, err as run does.
hook() {
  rm -f "$scratch/calls"
  "$examples/$1" "${@:2}" >"$scratch/out" 2>"$scratch/err"
  status=$?
}
# expect_holds FILE: FILE holds exactly the text on standard input.
expect_holds() { expected=$(cat; echo x); expected=${expected%x}; printf '%s' "$expected" | expect_file "$1"; }
expect_no_calls() { [ ! -e "$scratch/calls" ] || fail "display tools ran: $(cat "$scratch/calls")"; }

for rom in "/roms/snes/Super Mario World (USA).sfc" /roms/arcade/dup.zip; do
  case_name="start hook switches for $rom and waits for the tools"
  rm -rf "$SCANFIT_DIR"
  hook runcommand-onstart.sh snes snes9x "$rom" "snes9x %ROM%"
  expect_status 0
  expect_no_stderr
  calls_for_line | expect_holds "$scratch/calls"
  # Mode 2 saves nothing, here or in the hook's own directory.
  expect_dir_holds "$scratch/work"
  expect_dir_holds "$SCANFIT_DIR"
done

for row in "nosuch|nosuch: not in $SCANFIT_TABLE" \
  "pacman|pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz" \
  "broken|$SCANFIT_TABLE:6: malformed row for broken"; do
  game=${row%%|*}
  case_name="start hook leaves the screen alone for $game"
  rm -rf "$SCANFIT_DIR"
  hook runcommand-onstart.sh arcade mame "/roms/arcade/$game.zip" "mame %ROM%"
  expect_status 1
  printf 'scanfit-switch: %s; the screen is left as it is\n' "${row#*|}" | expect_stderr
  expect_no_calls
  [ ! -e "$SCANFIT_DIR" ] || fail "scanfit ran"
done

case_name="a monitor that takes the 14.815 kHz timing lets it through"
SCANFIT_MONITOR=14.5-15:50-60 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
grep -q '^vcgencmd hdmi_timings 320 1 20 37 55 240 ' "$scratch/calls" || fail "no switch"

case_name="end hook switches back to the default row"
hook runcommand-onend.sh
expect_status 0
expect_no_stderr
calls_for_line | expect_holds "$scratch/calls"

case_name="end hook without a default row does nothing, quietly"
SCANFIT_TABLE="$scratch/no-default.tsv"
printf 'pacman\t320\t240\t60\n' >"$SCANFIT_TABLE"
hook runcommand-onend.sh
expect_status 0
expect_no_stderr
expect_no_calls
SCANFIT_TABLE="$scratch/games.tsv"

case_name="scanfit-info -t agrees with the hooks on the table"
read -r -a info_cmd <<<"$SCANFIT_INFO"
"${info_cmd[@]}" -m generic_15 -t "$SCANFIT_TABLE" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 2
printf 'scanfit-info: %s:6: the height is not a whole number\n' "$SCANFIT_TABLE" | expect_stderr
[ ! -s "$scratch/out" ] || fail "rows judged despite a malformed one"

if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  case_name="mode 1 saves the switch script under a private /root"
  rm -f "$scratch/calls"
  rm -rf "$SCANFIT_DIR"
  SCANFIT_MODE=1 unshare -m sh -c 'mount -t tmpfs none /root && mkdir /root/scripts /root/resolution &&
    "$0" arcade mame "/roms/snes/Super Mario World (USA).sfc" x && cat /root/scripts/game_res.sh' \
    "$examples/runcommand-onstart.sh" >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 0
  expect_no_stderr
  head -n 1 "$scratch/out" | grep -qxF "$line" || fail "no switch script: $(cat "$scratch/out")"
  expect_no_calls
  # The log lands in the hook's own directory, not the caller's.
  printf '%s\n' "$line" | expect_holds "$SCANFIT_DIR/timings.txt"
  expect_dir_holds "$scratch/work"
else
  echo "skipped: mode 1 needs root and a private mount namespace"
fi

finish
