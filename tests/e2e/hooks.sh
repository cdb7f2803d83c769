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
# VCGENCMD_FAILS makes it fail as the firmware tool does, TVSERVICE_FAILS
# makes tvservice fail without a word.
cat >"$bin/vcgencmd" <<EOF
#!/bin/sh
sleep 0.5
echo "vcgencmd \$*" >>"$scratch/calls"
if [ -n "\${VCGENCMD_FAILS-}" ]; then
  echo "vchi: could not open the device" >&2
  exit 3
fi
EOF
cat >"$bin/tvservice" <<EOF
#!/bin/sh
echo "tvservice \$*" >>"$scratch/calls"
[ -z "\${TVSERVICE_FAILS-}" ] || exit 5
EOF
printf '#!/bin/sh\necho "fbset $*" >>"%s/calls"\n' "$scratch" >"$bin/fbset"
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
vertical${t}288${t}224${t}60.606061${t}# vertical
fast${t}320${t}240${t}75
100${t}320${t}240${t}59.5
7${t}320${t}240${t}58.5
GB/Zelda${t}160${t}144${t}59.73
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
# expect_said TEXT: standard error is the hook's one line, saying TEXT.
expect_said() { printf 'scanfit-switch: %s; the screen is left as it is\n' "$1" | expect_stderr; }
not_in="not in $SCANFIT_TABLE, $examples/systems.tsv; add its row to $SCANFIT_TABLE"
user_conf=$HOME/.config/scanfit/scanfit.conf

# ROM  SYSTEM  the W H FREQ its row gives. The lookup is SYSTEM/NAME, NAME,
# then SYSTEM/default, each as written, then without regard to case; the
# systems' default rows are those of the shipped systems.tsv, whose
# refreshes are MAME's (the Mega Drive's 59.922743 Hz, the Game Boy's
# 59.727501 Hz) and the Mega Drive's size the 320x224 most of its games use.
for game in "/roms/arcade/mslug.zip|arcade|320 224 59.185606" \
  "/roms/arcade/MSLUG.ZIP|arcade|320 224 59.185606" \
  "/roms/snes/tetris.sfc|snes|256 239 60.098476" \
  "/roms/gb/tetris.gb|gb|256 224 60" \
  "/roms/gb/TETRIS.gb|gb|256 224 60" \
  "/roms/gb/zelda.gb|gb|160 144 59.73" \
  "/roms/gb/mario.gb|gb|160 144 59.727501" \
  "/roms/megadrive/sonic.md|megadrive|320 224 59.922743" \
  "/roms/MegaDrive/sonic.md|MegaDrive|320 224 59.922743" \
  "/roms/snes/$odd_name.sfc|snes|1920 240 59.94" \
  "/roms/arcade/vertical.zip|arcade|288 224 60.606061" \
  "/roms/arcade/100.zip|arcade|320 240 59.5"; do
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

# The fit's super-resolution and vertical shift, from the environment or
# the user's settings, are those scanfit-info --super and --v-shift give.
case_name="SCANFIT_V_SHIFT and SCANFIT_SUPER reach the fit"
rm -rf "$SCANFIT_DIR"
SCANFIT_V_SHIFT=-2 SCANFIT_SUPER=2560 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
fitted_calls --v-shift -2 --super 2560 320 240 60 | expect_holds "$scratch/calls"
case_name="the settings' super and v_shift reach the fit"
mkdir -p "${user_conf%/*}"
printf 'super = 2560\nv_shift = -1\n' >"$user_conf"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
fitted_calls --v-shift -1 --super 2560 320 240 60 | expect_holds "$scratch/calls"
rm -f "$user_conf"
case_name="the settings' geometry reaches the fit, and SCANFIT_GEOMETRY outweighs it"
printf 'geometry = 0.9:6:0\n' >"$user_conf"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
fitted_calls --geometry 0.9:6:0 320 240 60 | expect_holds "$scratch/calls"
rm -rf "$SCANFIT_DIR"
SCANFIT_GEOMETRY=1.1:0:0 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
fitted_calls --geometry 1.1:0:0 320 240 60 | expect_holds "$scratch/calls"
rm -f "$user_conf"
# Shifted, the picture is not where it is unshifted.
[ "$(fitted_calls --v-shift -1 320 240 60)" != "$(fitted_calls 320 240 60)" ] ||
  fail "--v-shift -1 changes nothing"

case_name="a monitor scanfit-info does not know is named with its cause"
rm -rf "$SCANFIT_DIR"
SCANFIT_MONITOR=foo hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: no fitted mode for foo: bad monitor: unknown monitor: \"foo\" (a name --list-monitors shows, 16-value ranges separated by \";\", or HMIN-HMAX:VMIN-VMAX); change the row at $SCANFIT_TABLE:8 or set SCANFIT_MONITOR"
expect_no_calls

case_name="variables the environment happens to hold are no settings"
rm -rf "$SCANFIT_DIR"
conf_table=$scratch/nosuch.tsv conf_monitor=foo monitor_from=x \
  hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
fitted_calls 320 240 60 | expect_holds "$scratch/calls"

# Names are text: none of these is the row "100" or the row "7".
for rom in 1e2.zip 007.zip +7.zip 7.0.zip 0x7.zip " 7.zip" 7e0.zip; do
  case_name="the name ${rom%.zip} takes no row that spells the same number"
  hook runcommand-onstart.sh arcade mame "/roms/arcade/$rom" x
  expect_status 1
  expect_said "${rom%.zip}: $not_in"
  expect_no_calls
done

case_name="an arcade game without a row is not taken for the front end's default"
hook runcommand-onstart.sh arcade mame /roms/arcade/nosuch.zip x
expect_status 1
expect_said "nosuch: $not_in"
expect_no_calls

# The end hook: the front end's own mode (the plain "default" row, 320x240
# at 60 Hz) comes back only after a start hook that switched for this
# launch.
default_calls() { fitted_calls 320 240 60; }
case_name="end hook after a switch of this launch restores the default row"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh snes snes9x /roms/snes/zelda.sfc x
expect_status 0
hook runcommand-onend.sh snes snes9x /roms/snes/zelda.sfc x
expect_status 0
expect_no_stderr
default_calls | expect_holds "$scratch/calls"
case_name="a second end hook for the same launch does nothing"
hook runcommand-onend.sh snes snes9x /roms/snes/zelda.sfc x
expect_status 0
expect_no_stderr
expect_no_calls

case_name="end hook after a start hook that switched nothing does nothing"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
hook runcommand-onstart.sh arcade mame /roms/arcade/nosuch.zip x
expect_status 1
hook runcommand-onend.sh arcade mame /roms/arcade/nosuch.zip x
expect_status 0
expect_no_stderr
expect_no_calls

case_name="a mark left by another launch is stale"
# The start hook runs under another launcher process, the end hook under
# this one: a launch that never ended, then one whose start hook never ran.
bash -c '"$0" arcade mame /roms/arcade/mslug.zip x; exit' "$examples/runcommand-onstart.sh" 2>/dev/null
[ -s "$SCANFIT_DIR/launch" ] || fail "the start hook left no mark"
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0
expect_no_stderr
expect_no_calls
[ ! -e "$SCANFIT_DIR/launch" ] || fail "the stale mark is left"

case_name="a user's own hooks that call the shipped ones make one launch"
mkdir -p "$scratch/user"
for h in onstart onend; do
  printf '#!/bin/sh\necho user %s\n"%s/runcommand-%s.sh" "$@"\n' "$h" "$examples" "$h" \
    >"$scratch/user/runcommand-$h.sh"
  chmod +x "$scratch/user/runcommand-$h.sh"
done
"$scratch/user/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x >/dev/null 2>&1
rm -f "$scratch/calls"
"$scratch/user/runcommand-onend.sh" arcade mame /roms/arcade/mslug.zip x >/dev/null 2>"$scratch/err"
expect_no_stderr
default_calls | expect_holds "$scratch/calls"

case_name="a start hook run from a subshell of the launcher is the same launch"
ignored=$("$examples/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x 2>&1; true)
rm -f "$scratch/calls"
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_no_stderr
default_calls | expect_holds "$scratch/calls"
[ -z "$ignored" ] || fail "the start hook said: $ignored"

case_name="a mark that is a planted link is never followed"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
cp "$SCANFIT_DIR/launch" "$scratch/copied-mark"
rm "$SCANFIT_DIR/launch"
ln -s "$scratch/copied-mark" "$SCANFIT_DIR/launch"
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0
expect_no_calls
if [ -e "$SCANFIT_DIR/launch" ] || [ -L "$SCANFIT_DIR/launch" ]; then fail "the link is left"; fi
[ -s "$scratch/copied-mark" ] || fail "the link's target was changed"

case_name="a state directory others may write, or a link to one, is refused"
chmod 777 "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "$SCANFIT_DIR: not a directory of this user's that only they may write; set SCANFIT_DIR or chmod go-w it"
expect_no_calls
chmod 700 "$SCANFIT_DIR"
ln -s "$SCANFIT_DIR" "$scratch/state-link"
SCANFIT_DIR=$scratch/state-link hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_no_calls

case_name="end hook without a default row does nothing, quietly"
printf 'pacman\t320\t240\t60\n' >"$scratch/no-default.tsv"
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onend.sh
expect_status 0
expect_no_stderr
expect_no_calls

# One table reader for the hooks and for -t: a row means the same to both.
printf 'nulrow\t3\0000\t240\t60\n' >"$scratch/nul.tsv"
{
  printf 'mslug\t320\t224\t59.185606\n'
  head -c 1048576 /dev/zero | tr '\0' n
  printf '\t320\t240\t60\n'
} >"$scratch/long.tsv"
printf 'ok\t320\t240\t60\nmslug 320 224 59.185606\n' >"$scratch/blanks.tsv"
printf 'mslug\t320\tx\t60\n' >"$scratch/broken.tsv"
# TABLE  what both say after "TABLE:"
for row in "nul.tsv|1: the line holds a NUL byte" "long.tsv|2: the name is longer than 255 bytes" \
  "blanks.tsv|2: the fields are separated by blanks: tabs are needed" \
  "broken.tsv|1: the height is not a whole number"; do
  table=$scratch/${row%%|*}
  case_name="-t and the hooks refuse ${row%%|*} alike"
  "${info_cmd[@]}" -m generic_15 -t "$table" >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 2
  printf 'scanfit-info: %s:%s\n' "$table" "${row#*|}" | expect_stderr
  SCANFIT_TABLE=$table hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 1
  expect_said "$table:${row#*|}; correct that row"
  expect_no_calls
done

case_name="a mode the monitor cannot take at the game's refresh is refused"
hook runcommand-onstart.sh arcade mame /roms/arcade/fast.zip x
expect_status 1
grep -qx "scanfit-switch: fast: no fitted mode for generic_15: $SCANFIT_DIR/switch.sh: not written: the refresh is -[0-9.]*% from the target; change the row at $SCANFIT_TABLE:10 or set monitor in $user_conf; the screen is left as it is" \
  "$scratch/err" || fail "stderr: $(cat "$scratch/err")"
expect_no_calls

# A game whose own timing the monitor takes too (1920 wide).
for fit in yes no; do
  case_name="a failing vcgencmd stops the switch with its cause (fit $fit)"
  SCANFIT_FIT=$fit VCGENCMD_FAILS=1 hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
  expect_status 1
  expect_said "$odd_name: vcgencmd failed (status 3): vchi: could not open the device"
  [ "$(wc -l <"$scratch/calls")" -eq 1 ] || fail "tools ran after vcgencmd failed: $(cat "$scratch/calls")"
  case_name="a tool that fails without a word is named (fit $fit)"
  SCANFIT_FIT=$fit TVSERVICE_FAILS=1 hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
  expect_status 1
  expect_said "$odd_name: tvservice failed (status 5): it gave no reason"
  [ "$(wc -l <"$scratch/calls")" -eq 2 ] || fail "tools ran after tvservice failed: $(cat "$scratch/calls")"
  case_name="a failed switch leaves no mark for the end hook (fit $fit)"
  hook runcommand-onend.sh snes snes9x "/roms/snes/$odd_name.sfc" x
  expect_no_calls
done

case_name="a missing tvservice is said, not swallowed"
mv "$bin/tvservice" "$scratch/tvservice.away"
for fit in yes no; do
  SCANFIT_FIT=$fit hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 1
  expect_said "mslug: tvservice: not found; install it, or run the hook where the display tools are"
  expect_no_calls
done
mv "$scratch/tvservice.away" "$bin/tvservice"

case_name="SCANFIT_FIT=no: scanfit's own timing through the switch script, once the monitor takes it"
# scanfit's own line for 1920 240 59.94 0 2.
line='vcgencmd hdmi_timings 1920 1 80 224 321 240 1 2 3 16 0 0 0 59.939999 0 39814844.000000 1'
SCANFIT_FIT=no hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
expect_status 0
expect_no_stderr
printf '%s\n' "$line" 'tvservice -e DMT 87' 'fbset -depth 8' 'fbset -depth 24' | expect_holds "$scratch/calls"
SCANFIT_FIT=no hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; change the row at $SCANFIT_TABLE:8, set monitor in $user_conf, or fit = yes"
expect_no_calls

# The settings file: read, never run; the environment over it.
mkdir -p "${user_conf%/*}"
case_name="the settings file sets the monitor, the fit and the table"
# pacman's own timing (14.815 kHz, 56.762 Hz) is taken by a range from
# 14 to 16 kHz; with fit = no it is scanfit's own 320-wide line.
printf '# mine\nmonitor = 14000-16000:49-65   # a wide tube\nfit = no\ntable = %s\n' \
  "$SCANFIT_TABLE" >"$user_conf"
(
  unset SCANFIT_TABLE
  hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
  [ "$status" -eq 0 ] && [ ! -s "$scratch/err" ] && grep -q '^vcgencmd hdmi_timings 320 ' "$scratch/calls"
) || fail "the settings were not taken: $(cat "$scratch/err")"
case_name="the environment outweighs the settings file"
SCANFIT_MONITOR=generic_15 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; change the row at $SCANFIT_TABLE:8, set SCANFIT_MONITOR, or fit = yes"

# LINE  what the hook says about it, after "FILE:2: " (PWNED: a file that
# must never be made)
for bad in 'colour = red|unknown setting: colour (monitor, clock, super, v_shift, geometry, table, fit, mode)' \
  'fit = $(touch PWNED)|fit: $(touch PWNED): yes or no' \
  'mode = `touch PWNED`|mode: `touch PWNED`: 1 (save the switch script) or 2 (switch now)' \
  'fit = yes; touch PWNED|fit: yes; touch PWNED: yes or no' \
  'monitor generic_15|not a "key = value" line' \
  'clock = $(touch PWNED)|clock: $(touch PWNED): legacy, pi4-hdmi or exact'; do
  line=${bad%%|*}
  line=${line//PWNED/$scratch/pwned}
  reason=${bad#*|}
  case_name="a bad settings line stops the hook: $line"
  printf 'fit = yes\n%s\n' "$line" >"$user_conf"
  hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 1
  expect_said "$user_conf:2: ${reason//PWNED/$scratch/pwned}; correct that line"
  expect_no_calls
  [ ! -e "$scratch/pwned" ] || fail "a value ran a command"
  # Nothing switched, so the end hook has nothing to undo and nothing to say.
  hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 0
  expect_no_stderr
  expect_no_calls
done
case_name="a hostile table path is only a name"
printf 'table = %s/$(touch %s/pwned)`touch %s/pwned`;x\n' "$scratch" "$scratch" "$scratch" >"$user_conf"
(
  unset SCANFIT_TABLE
  hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  [ "$status" -eq 1 ] && grep -q "No such file or directory; make it or set table in $user_conf;" "$scratch/err"
) || fail "stderr: $(cat "$scratch/err")"
[ ! -e "$scratch/pwned" ] || fail "a table path ran a command"
case_name="a setting cut by a newline is two lines, the second refused"
printf 'monitor = generic_15\n$(touch %s/pwned)\n' "$scratch" >"$user_conf"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "$user_conf:2: not a \"key = value\" line; correct that line"
[ ! -e "$scratch/pwned" ] || fail "a value ran a command"
rm -f "$user_conf"

case_name="scanfit-info --config gives the same defaults, the command line over them"
printf 'monitor = arcade_31\nclock = exact\ntable = %s\n' "$SCANFIT_TABLE" >"$scratch/info.conf"
"${info_cmd[@]}" --config "$scratch/info.conf" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
printf 'monitor = arcade_31\nclock = exact\ntable = %s\n' "$SCANFIT_TABLE" | expect_stdout
"${info_cmd[@]}" --config "$scratch/info.conf" --lookup pacman >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
printf 'pacman\t320\t240\t60\t0\t0\t# %s:8\n' "$SCANFIT_TABLE" | expect_stdout
# The settings' monitor and clock, as -m arcade_31 --clock exact gives them;
# then -m over the monitor.
"${info_cmd[@]}" --config "$scratch/info.conf" --fit -f script 320 240 60 >"$scratch/out" 2>&1
"${info_cmd[@]}" -m arcade_31 --fit --clock exact -f script 320 240 60 2>&1 | expect_stdout
"${info_cmd[@]}" --config "$scratch/info.conf" -m generic_15 --fit -f script 320 240 60 >"$scratch/out" 2>&1
"${info_cmd[@]}" -m generic_15 --fit --clock exact -f script 320 240 60 2>&1 | expect_stdout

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
# driver's marker, and a private /sys/class whose drm holds a connected
# DPI connector when KMS_DPI is set, no connector otherwise.
kms() {
  unshare -m sh -c 'mount -t tmpfs none /sys/module && mkdir /sys/module/vc4 &&
    mount -t tmpfs none /sys/class && mkdir -p /sys/class/drm/card1-DPI-1 &&
    { [ -z "${KMS_DPI-}" ] || echo connected >/sys/class/drm/card1-DPI-1/status; } &&
    exec "$@"' sh "$@"
}
if [ "$(id -u)" -eq 0 ] && kms test -d /sys/module/vc4 2>/dev/null; then
  case_name="under the KMS driver the hooks refuse an emulator that is not RetroArch, saying so"
  for fit in yes no; do
    rm -f "$scratch/calls"
    SCANFIT_FIT=$fit kms "$examples/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip \
      "/usr/games/mame mslug" >"$scratch/out" 2>"$scratch/err"
    status=$?
    expect_status 1
    expect_said "mslug: under the KMS display driver (/sys/module/vc4) only RetroArch sets a game's mode, and mame is not RetroArch; for other emulators one EDID holds the table's modes (scanfit-info -m MONITOR --fit -f edid -o FILE -t TABLE)"
    expect_no_calls
  done

  # RetroArch: the launcher appends "ROM.cfg" to its configuration.
  retroarch="/opt/retropie/emulators/retroarch/bin/retroarch -L core.so --config /x/retroarch.cfg %ROM%"
  roms=$scratch/roms
  mkdir -p "$roms"
  rom=$roms/mslug.zip
  fragment=$SCANFIT_DIR/retroarch.cfg
  # kms_hook HOOK ROM: the hook for a RetroArch launch under KMS.
  kms_hook() {
    rm -f "$scratch/calls"
    kms "$examples/$1" arcade lr-fbneo "$2" "$retroarch" >"$scratch/out" 2>"$scratch/err"
    status=$?
  }
  for fit in yes no; do
    case_name="under KMS the start hook gives RetroArch the mode in ROM.cfg, the end hook takes it away (fit $fit)"
    # The same fragment as scanfit-info makes for the row on its own, for
    # HDMI (no DPI connector is connected) on a Pi 0-3 (no board is named
    # in the device tree here).
    if [ "$fit" = yes ]; then
      want=$("${info_cmd[@]}" -m generic_15 --fit --stack kms-hdmi --board pi0-3 -f retroarch 320 224 59.185606; echo x)
    else
      rom=$roms/$odd_name.zip
      want=$("${info_cmd[@]}" -m generic_15 -f retroarch 1920 240 59.94 0 2 2>/dev/null; echo x)
    fi
    SCANFIT_FIT=$fit kms_hook runcommand-onstart.sh "$rom"
    expect_status 0
    expect_no_stderr
    expect_no_calls
    printf '%s' "${want%x}" | expect_file "$rom.cfg"
    SCANFIT_FIT=$fit kms_hook runcommand-onend.sh "$rom"
    expect_status 0
    expect_no_stderr
    expect_no_calls
    [ ! -e "$rom.cfg" ] || fail "the end hook left $rom.cfg"
  done
  rom=$roms/mslug.zip

  case_name="under KMS with a DPI board connected the mode is fitted for DPI"
  want=$("${info_cmd[@]}" -m generic_15 --fit --stack kms-dpi --board pi0-3 -f retroarch 320 224 59.185606; echo x)
  hdmi=$("${info_cmd[@]}" -m generic_15 --fit --stack kms-hdmi --board pi0-3 -f retroarch 320 224 59.185606; echo x)
  [ "$want" != "$hdmi" ] || fail "DPI's fit is HDMI's: the case shows nothing"
  KMS_DPI=1 kms_hook runcommand-onstart.sh "$rom"
  expect_status 0
  expect_no_stderr
  printf '%s' "${want%x}" | expect_file "$rom.cfg"
  KMS_DPI=1 kms_hook runcommand-onend.sh "$rom"
  [ ! -e "$rom.cfg" ] || fail "the end hook left $rom.cfg"

  case_name="under KMS a ROM.cfg of the user's is kept byte for byte"
  printf 'video_smooth = "false"\n' >"$rom.cfg"
  kms_hook runcommand-onstart.sh "$rom"
  expect_status 1
  printf 'scanfit-switch: mslug: %s is not scanfit'\''s and is left as it is; for scanfit'\''s mode, add the line #include "%s" to it\n' \
    "$rom.cfg" "$fragment" | expect_stderr
  printf 'video_smooth = "false"\n' | expect_file "$rom.cfg"
  kms_hook runcommand-onend.sh "$rom"
  printf 'video_smooth = "false"\n' | expect_file "$rom.cfg"
  case_name="under KMS a ROM.cfg of the user's that includes scanfit's fragment takes the mode"
  printf 'video_smooth = "false"\n#include "%s"\n' "$fragment" >"$rom.cfg"
  cp "$rom.cfg" "$scratch/users.cfg"
  kms_hook runcommand-onstart.sh "$rom"
  expect_status 0
  expect_no_stderr
  grep -q '^crt_switch_timings = "1920 ' "$fragment" || fail "no fragment to include"
  kms_hook runcommand-onend.sh "$rom"
  expect_file "$rom.cfg" <"$scratch/users.cfg"
  case_name="the end hook removes only the file the start hook made"
  rm -f "$rom.cfg"
  kms_hook runcommand-onstart.sh "$rom"
  expect_status 0
  printf 'video_smooth = "true"\n' >"$rom.cfg"
  kms_hook runcommand-onend.sh "$rom"
  printf 'video_smooth = "true"\n' | expect_file "$rom.cfg"
  rm -f "$rom.cfg"
  case_name="under KMS a planted link at ROM.cfg is refused, never followed"
  ln -s "$scratch/target.cfg" "$rom.cfg"
  kms_hook runcommand-onstart.sh "$rom"
  expect_status 1
  [ ! -e "$scratch/target.cfg" ] || fail "written through the link"
  [ -L "$rom.cfg" ] || fail "the link was removed"
  kms_hook runcommand-onend.sh "$rom"
  [ -L "$rom.cfg" ] || fail "the end hook removed the link"
  rm -f "$rom.cfg"

  case_name="on the legacy firmware RetroArch's ROM.cfg carries the real refresh"
  # The fit meets mslug's 59.185606 Hz within 2 ppm, so its six decimals
  # are the game's; RetroArch sets no timing of its own there.
  rm -f "$scratch/calls"
  "$examples/runcommand-onstart.sh" arcade lr-fbneo "$rom" "$retroarch" >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 0
  expect_no_stderr
  fitted_calls 320 224 59.185606 | expect_holds "$scratch/calls"
  grep -qx 'video_refresh_rate = "59.185606"' "$rom.cfg" || fail "refresh: $(cat "$rom.cfg")"
  ! grep -q crt_switch_timings "$rom.cfg" || fail "a timing for RetroArch to set again"
  "$examples/runcommand-onend.sh" arcade lr-fbneo "$rom" "$retroarch" >"$scratch/out" 2>"$scratch/err"
  [ ! -e "$rom.cfg" ] || fail "the end hook left $rom.cfg"
  case_name="on the legacy firmware scanfit's own timing gives its own refresh to RetroArch"
  # scanfit's line for 1920 240 59.94 0 2 gives 59.939999 Hz.
  SCANFIT_FIT=no "$examples/runcommand-onstart.sh" snes lr-snes9x "$roms/$odd_name.sfc" "$retroarch" \
    >"$scratch/out" 2>"$scratch/err"
  grep -qx 'video_refresh_rate = "59.939999"' "$roms/$odd_name.sfc.cfg" ||
    fail "refresh: $(cat "$roms/$odd_name.sfc.cfg")"

  case_name="under the KMS driver the switch script refuses, saying so"
  rm -f "$scratch/calls"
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

  # etc_conf TEXT COMMAND...: runs it with a private, empty /etc holding
  # only scanfit.conf with TEXT.
  etc_conf() {
    unshare -m sh -c 'mount -t tmpfs none /etc && mkdir /etc/scanfit &&
      printf "%s\n" "$0" >/etc/scanfit/scanfit.conf && exec "$@"' "$@"
  }
  # pacman's own timing (14.815 kHz) is taken by 14000-16000:49-65 only.
  wide='monitor = 14000-16000:49-65'
  case_name="the system's settings file is read"
  rm -f "$scratch/calls"
  etc_conf "$wide"$'\nfit = no' "$examples/runcommand-onstart.sh" arcade mame /roms/arcade/pacman.zip x \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 0
  expect_no_stderr
  grep -q '^vcgencmd hdmi_timings 320 ' "$scratch/calls" || fail "not switched"
  case_name="the user's settings file outweighs the system's, the environment both"
  printf 'monitor = generic_15\n' >"$user_conf"
  for env in "" "SCANFIT_MONITOR=14000-16000:49-65"; do
    rm -f "$scratch/calls"
    etc_conf "$wide"$'\nfit = no' env $env "$examples/runcommand-onstart.sh" arcade mame \
      /roms/arcade/pacman.zip x >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [ -z "$env" ]; then
      expect_status 1
      expect_said "pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; change the row at $SCANFIT_TABLE:8, set monitor in $user_conf, or fit = yes"
    else
      expect_status 0
      expect_no_stderr
    fi
  done
  rm -f "$user_conf"
  case_name="a bad line of the system's settings file is named"
  etc_conf $'fit = no\nsuper = huge' "$examples/runcommand-onstart.sh" arcade mame \
    /roms/arcade/pacman.zip x >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 1
  expect_said "/etc/scanfit/scanfit.conf:2: super: huge: auto or a width of 1 to 16384 pixels; correct that line"
else
  echo "skipped: the KMS marker, mode 1 and /etc need root and a private mount namespace"
fi

finish
