#!/usr/bin/env bash
# The launcher hooks end to end: the shipped hook scripts running the built
# scanfit-hook, a game table, stand-ins for the display tools that record
# their calls, and a fake system root (its /sys, /boot, /etc, /root and the
# systems' table; /proc the real one). Every timing a hook sets is checked
# by the rule checker of fit_checker.h (fit_rule_check), never against the
# output of scanfit-info, and the figures it must hold are worked by hand.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
: "${SCANFIT_HOOK:?SCANFIT_HOOK must name scanfit-hook}"
: "${FIT_RULE_CHECK:?FIT_RULE_CHECK must name fit_rule_check}"
read -r -a info_cmd <<<"$SCANFIT_INFO"
read -r -a check_cmd <<<"$FIT_RULE_CHECK"
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

case_name="the hooks pass shellcheck as POSIX sh"
shellcheck -s sh "$examples"/*.sh || fail "shellcheck"

bin=$scratch/bin
mkdir -p "$bin"
printf '#!/bin/sh\nexec %s "$@"\n' "$SCANFIT_HOOK" >"$bin/scanfit-hook"
# The hook scripts as installed, but for the program they name: the one
# under test in place of /usr/bin's.
hooks=$scratch/hooks
mkdir -p "$hooks"
for script in runcommand-onstart.sh runcommand-onend.sh; do
  grep -qx 'exec /usr/bin/scanfit-hook [a-z]* "$@"' "$examples/$script" ||
    fail "$script does not run /usr/bin/scanfit-hook by its full path"
  sed "s#^exec /usr/bin/scanfit-hook #exec $bin/scanfit-hook #" "$examples/$script" >"$hooks/$script"
  chmod +x "$hooks/$script"
done
# vcgencmd waits first, so a hook that returned early would find no call;
# VCGENCMD_FAILS makes it fail as the firmware tool does, TVSERVICE_FAILS
# makes tvservice fail without a word.
cat >"$bin/vcgencmd" <<EOF
#!/bin/sh
sleep 0.2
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
root=$scratch/system
mkdir -p "$root/usr/share/scanfit" "$root/etc" "$root/root/scripts" "$root/sys/module" \
  "$root/sys/class/drm" "$root/boot"
ln -s /proc "$root/proc"
cp "$examples/systems.tsv" "$root/usr/share/scanfit/"
systems=$root/usr/share/scanfit/systems.tsv
export PATH="$bin:$PATH" HOME="$scratch/home" SCANFIT_SYSTEM_ROOT=$root
export SCANFIT_TABLE="$scratch/games.tsv" SCANFIT_DIR="$scratch/state"
mkdir -p "$HOME"
user_conf=$HOME/.config/scanfit/scanfit.conf
fragment=$SCANFIT_DIR/retroarch.cfg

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

# hook NAME ARG...: runs a shipped hook; status, out, err as run does.
hook() {
  rm -f "$scratch/calls"
  "$hooks/$1" "${@:2}" >"$scratch/out" 2>"$scratch/err"
  status=$?
}
expect_no_calls() { [ ! -e "$scratch/calls" ] || fail "display tools ran: $(cat "$scratch/calls")"; }
# expect_said TEXT: standard error is the hook's one line, saying TEXT.
expect_said() { printf 'scanfit-hook: %s; the screen is left as it is\n' "$1" | expect_stderr; }
# expect_switch [OPTION...] W H REFRESH ACTIVE_W ACTIVE_H: the calls are one
# legacy switch: a timing line that keeps every rule of the fit for the game
# W x H at REFRESH on generic_15 with the legacy clocks, of ACTIVE_W x
# ACTIVE_H, then the mode switch and the framebuffer's depths.
expect_switch() {
  local options=()
  while [ "${1#--}" != "$1" ]; do options+=("$1" "$2") && shift 2; done
  local calls line broken
  calls=$(cat "$scratch/calls" 2>/dev/null)
  line=$(head -n 1 <<<"$calls")
  broken=$("${check_cmd[@]}" "${options[@]}" generic_15 legacy 1 "$1" "$2" "$3" $line) ||
    fail "the timing breaks a rule ($broken): $line"
  read -r -a v <<<"$line"
  [ "${v[2]} ${v[7]}" = "$4 $5" ] || fail "active ${v[2]} x ${v[7]}, expected $4 x $5: $line"
  [ "$(tail -n +2 <<<"$calls")" = $'tvservice -e DMT 87\nfbset -depth 8\nfbset -depth 24' ] ||
    fail "calls after the timing: $calls"
}
not_in="not in $SCANFIT_TABLE, $systems; add its row to $SCANFIT_TABLE"

# ROM  SYSTEM  the W H REFRESH of its row  the active size on generic_15.
# The lookup is SYSTEM/NAME, NAME, then SYSTEM/default, each as written,
# then without regard to case; the systems' default rows are those of the
# shipped systems.tsv (the Mega Drive's 59.922743 Hz and 320x224, the Game
# Boy's 59.727501 Hz). The width is the smallest whole multiple of the
# game's from 1920 (320 x 6, 256 x 8, 160 x 12, 288 x 7 = 2016); the lines
# the game's own: a whole multiple inside generic_15's 192-288 lines, 144 x
# 2 = 288, would need at least 288 x 59.73 = 17.2 kHz, over its 15.75 kHz.
for game in "/roms/arcade/mslug.zip|arcade|320 224 59.185606|1920 224" \
  "/roms/arcade/MSLUG.ZIP|arcade|320 224 59.185606|1920 224" \
  "/roms/snes/tetris.sfc|snes|256 239 60.098476|2048 239" \
  "/roms/gb/tetris.gb|gb|256 224 60|2048 224" \
  "/roms/gb/TETRIS.gb|gb|256 224 60|2048 224" \
  "/roms/gb/zelda.gb|gb|160 144 59.73|1920 144" \
  "/roms/gb/mario.gb|gb|160 144 59.727501|1920 144" \
  "/roms/megadrive/sonic.md|megadrive|320 224 59.922743|1920 224" \
  "/roms/MegaDrive/sonic.md|MegaDrive|320 224 59.922743|1920 224" \
  "/roms/snes/$odd_name.sfc|snes|1920 240 59.94|1920 240" \
  "/roms/arcade/vertical.zip|arcade|288 224 60.606061|2016 224" \
  "/roms/arcade/100.zip|arcade|320 240 59.5|1920 240"; do
  IFS='|' read -r rom system mode active <<<"$game"
  case_name="start hook fits and switches for $rom"
  rm -rf "$SCANFIT_DIR"
  hook runcommand-onstart.sh "$system" emulator "$rom" "emulator %ROM%"
  expect_status 0
  expect_no_stderr
  # shellcheck disable=SC2086
  expect_switch $mode $active
  expect_dir_holds "$scratch/work"
done

case_name="SCANFIT_V_SHIFT and SCANFIT_SUPER reach the fit"
rm -rf "$SCANFIT_DIR"
SCANFIT_V_SHIFT=-2 SCANFIT_SUPER=2560 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
# 2560 wide, and the picture two lines higher than centred.
expect_switch --super 2560 --v-shift -2 320 240 60 2560 240
# Taken as unshifted, the same line is not centred: the shift is really
# there (two lines are more than the checker's line and a half).
# shellcheck disable=SC2046
"${check_cmd[@]}" --super 2560 generic_15 legacy 1 320 240 60 $(head -n 1 "$scratch/calls") >/dev/null &&
  fail "a line shifted by -2 passes as centred"
case_name="the settings' super and v_shift reach the fit"
mkdir -p "${user_conf%/*}"
printf 'super = 2560\nv_shift = -1\n' >"$user_conf"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
expect_switch --super 2560 --v-shift -1 320 240 60 2560 240
rm -f "$user_conf"

case_name="the settings' geometry reaches the fit, and a v_shift outweighs its third figure"
printf 'geometry = 1.0:6:-2\n' >"$user_conf"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
# Six pixels right, two lines up: the rules hold once both are undone.
expect_switch --h-shift 6 --v-shift -2 320 240 60 1920 240
SCANFIT_V_SHIFT=0 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_switch --h-shift 6 320 240 60 1920 240
rm -f "$user_conf"

case_name="a shift the fit cannot make names v_shift"
SCANFIT_V_SHIFT=-200 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
grep -q '; correct SCANFIT_V_SHIFT; the screen is left as it is$' "$scratch/err" ||
  fail "stderr: $(cat "$scratch/err")"
expect_no_calls

case_name="a monitor scanfit-hook does not know is named with its cause"
SCANFIT_MONITOR=foo hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "SCANFIT_MONITOR: monitor: unknown monitor: \"foo\" (a name scanfit-info --list-monitors shows, or ranges); correct that variable"
expect_no_calls

case_name="variables the environment happens to hold are no settings"
rm -rf "$SCANFIT_DIR"
conf_table=$scratch/nosuch.tsv conf_monitor=foo monitor_from=x \
  hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
expect_switch 320 240 60 1920 240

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

case_name="control characters in a name are shown escaped"
hook runcommand-onstart.sh arcade mame $'/roms/arcade/a\e[2Jb\nc.zip' x
expect_status 1
expect_said "a\\x1b[2Jb\\x0ac: $not_in"

case_name="a launch without a ROM is a quiet no-op"
hook runcommand-onstart.sh kodi kodi "" "kodi-standalone"
expect_status 0
expect_no_stderr
expect_no_calls
hook runcommand-onend.sh kodi kodi "" "kodi-standalone"
expect_status 0
expect_no_stderr

# The end hook: the front end's own mode (the plain "default" row, 320x240
# at 60 Hz) comes back only after a start hook that switched for this
# launch.
case_name="end hook after a switch of this launch restores the default row"
rm -rf "$SCANFIT_DIR"
hook runcommand-onstart.sh snes snes9x /roms/snes/zelda.sfc x
expect_status 0
hook runcommand-onend.sh snes snes9x /roms/snes/zelda.sfc x
expect_status 0
expect_no_stderr
expect_switch 320 240 60 1920 240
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
bash -c '"$0" arcade mame /roms/arcade/mslug.zip x; exit' "$hooks/runcommand-onstart.sh" 2>/dev/null
[ -s "$SCANFIT_DIR/launch" ] || fail "the start hook left no mark"
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0
expect_no_stderr
expect_no_calls
[ ! -e "$SCANFIT_DIR/launch" ] || fail "the stale mark is left"

case_name="a user's own hooks that call the shipped ones make one launch"
mkdir -p "$scratch/user"
for h in onstart onend; do
  printf '#!/bin/sh\necho user %s\n"%s/runcommand-%s.sh" "$@"\n' "$h" "$hooks" "$h" \
    >"$scratch/user/runcommand-$h.sh"
  chmod +x "$scratch/user/runcommand-$h.sh"
done
"$scratch/user/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x >/dev/null 2>&1
rm -f "$scratch/calls"
"$scratch/user/runcommand-onend.sh" arcade mame /roms/arcade/mslug.zip x >/dev/null 2>"$scratch/err"
expect_no_stderr
expect_switch 320 240 60 1920 240

case_name="a start hook run from a subshell of the launcher is the same launch"
ignored=$("$hooks/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x 2>&1; true)
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_no_stderr
expect_switch 320 240 60 1920 240
[ -z "$ignored" ] || fail "the start hook said: $ignored"

case_name="a mark that is a planted link is never followed"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
cp "$SCANFIT_DIR/launch" "$scratch/copied-mark"
rm "$SCANFIT_DIR/launch"
ln -s "$scratch/copied-mark" "$SCANFIT_DIR/launch"
hook runcommand-onend.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0
if [ -L "$SCANFIT_DIR/launch" ]; then fail "the link is left"; fi
[ -s "$scratch/copied-mark" ] || fail "the link's target was changed"

case_name="a state directory others may write, or a link to one, is refused"
chmod 777 "$SCANFIT_DIR"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "$SCANFIT_DIR: not used, as $SCANFIT_DIR may be changed by others than root and this user; run the hook as the launcher's user, or set SCANFIT_DIR"
expect_no_calls
ln -s "$SCANFIT_DIR" "$scratch/state-link"
SCANFIT_DIR=$scratch/state-link hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_no_calls
chmod 700 "$SCANFIT_DIR"

case_name="without a default row or a boot mode the start hook does not switch"
printf 'pacman\t320\t240\t60\n' >"$scratch/no-default.tsv"
mv "$systems" "$systems.away"
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: no mode to come back to after the game: add a \"default\" row (the front end's own mode) to $scratch/no-default.tsv"
expect_no_calls
case_name="without a default row the boot mode comes back"
# The legacy firmware's own line, as config.txt holds it; the end hook
# sets exactly these values.
boot='320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000 1'
mkdir -p "$root/boot/firmware"
printf '# mine\nhdmi_group=2\nhdmi_mode=87\nhdmi_timings=%s\n' "$boot" >"$root/boot/firmware/config.txt"
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
SCANFIT_TABLE="$scratch/no-default.tsv" hook runcommand-onend.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
[ "$(head -n 1 "$scratch/calls")" = "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1" ] ||
  fail "restored: $(cat "$scratch/calls")"
rm -rf "$root/boot/firmware"
mv "$systems.away" "$systems"

# One table reader for the hooks and for -t: a row means the same to both.
printf 'nulrow\t3\0000\t240\t60\n' >"$scratch/nul.tsv"
{
  printf 'mslug\t320\t224\t59.185606\n'
  head -c 1048576 /dev/zero | tr '\0' n
  printf '\t320\t240\t60\n'
} >"$scratch/long.tsv"
printf 'ok\t320\t240\t60\nmslug 320 224 59.185606\n' >"$scratch/blanks.tsv"
printf 'mslug\t320\tx\t60\n' >"$scratch/broken.tsv"
printf 'mslug\t320 \t224\t60\n' >"$scratch/blank-tab.tsv"
# TABLE  what both say after "TABLE:"
for row in "nul.tsv|1: the line holds a NUL byte" "long.tsv|2: the name is longer than 255 bytes" \
  "blanks.tsv|2: the fields are separated by blanks: tabs are needed" \
  "broken.tsv|1: the height is not a whole number" \
  "blank-tab.tsv|1: the width ends with a blank: the fields are separated by tabs alone"; do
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

case_name="a table with a byte-order mark is read"
printf '\357\273\277mslug\t320\t224\t59.185606\ndefault\t320\t240\t60\n' >"$scratch/marked.tsv"
SCANFIT_TABLE=$scratch/marked.tsv hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0
expect_no_stderr
expect_switch 320 224 59.185606 1920 224

case_name="a FIFO as a table or the settings file is refused at once"
mkfifo "$scratch/table.fifo"
SCANFIT_TABLE=$scratch/table.fifo timeout 10 "$hooks/runcommand-onstart.sh" arcade mame \
  /roms/arcade/mslug.zip x >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
expect_said "$scratch/table.fifo: not a regular file (a FIFO or a device): not read; make it or set SCANFIT_TABLE"
mkdir -p "${user_conf%/*}"
mkfifo "$user_conf"
timeout 10 "$hooks/runcommand-onstart.sh" arcade mame /roms/arcade/mslug.zip x >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
expect_said "$user_conf: not a regular file (a FIFO or a device): not read"
rm -f "$user_conf"

case_name="eight tables are one too many: the systems' table is the eighth"
SCANFIT_TABLE=$(printf "$SCANFIT_TABLE:%.0s" 1 2 3 4 5 6 7)$SCANFIT_TABLE \
  hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "table: 8 tables, and at most 7 are read besides the systems' own ($systems); set SCANFIT_TABLE"
SCANFIT_TABLE=$(printf "$SCANFIT_TABLE:%.0s" 1 2 3 4 5 6)$SCANFIT_TABLE \
  hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 0

case_name="a mode the monitor cannot take at the game's refresh is refused"
hook runcommand-onstart.sh arcade mame /roms/arcade/fast.zip x
expect_status 1
grep -qx "scanfit-hook: fast: no fitted mode for generic_15: the refresh is -[0-9.]*% from the target; change the row at $SCANFIT_TABLE:10 or set monitor in $user_conf; the screen is left as it is" \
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

case_name="a display tool in a directory others may write is not run"
mkdir -m 777 "$scratch/open-bin"
cp "$bin/fbset" "$scratch/open-bin/"
PATH=$scratch/open-bin:$PATH hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "mslug: fbset: not run, as $scratch/open-bin may be changed by others than root and this user"
expect_no_calls

case_name="SCANFIT_FIT=no: scanfit's own timing, once the monitor takes it"
# scanfit's own line for 1920 240 59.94 0 2.
line='vcgencmd hdmi_timings 1920 1 80 224 321 240 1 2 3 16 0 0 0 59.939999 0 39814844.000000 1'
SCANFIT_FIT=no hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
expect_status 0
expect_no_stderr
[ "$(cat "$scratch/calls")" = "$line"$'\ntvservice -e DMT 87\nfbset -depth 8\nfbset -depth 24' ] ||
  fail "calls: $(cat "$scratch/calls")"
SCANFIT_FIT=no hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; change the row at $SCANFIT_TABLE:8, set monitor in $user_conf, or fit = yes"
expect_no_calls

# The settings file: read, never run; the environment over it.
mkdir -p "${user_conf%/*}"
case_name="the settings file sets the monitor, the fit and the table"
# pacman's own timing (14.815 kHz, 56.762 Hz) is taken by a range from
# 14 to 16 kHz; with fit = no it is scanfit's own 320-wide line. The
# quotes and the byte-order mark are no part of the values.
printf '\357\273\277# mine\nmonitor = "14000-16000:49-65"   # a wide tube\nfit = no\ntable = %s\n' \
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
case_name="settings in a directory others may write are not read"
chmod 777 "${user_conf%/*}"
printf 'fit = yes\n' >"$user_conf"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
expect_status 1
expect_said "$user_conf: not read, as ${user_conf%/*} may be changed by others than root and this user; run the hook as the launcher's user"
chmod 755 "${user_conf%/*}"
rm -f "$user_conf"

case_name="the system's settings file is read, the user's over it, the environment over both"
mkdir -p "$root/etc/scanfit"
# pacman's own timing (14.815 kHz) is taken by 14000-16000:49-65 only.
printf 'monitor = 14000-16000:49-65\nfit = no\n' >"$root/etc/scanfit/scanfit.conf"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
expect_no_stderr
grep -q '^vcgencmd hdmi_timings 320 ' "$scratch/calls" || fail "not switched"
printf 'monitor = generic_15\n' >"$user_conf"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "pacman: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz; change the row at $SCANFIT_TABLE:8, set monitor in $user_conf, or fit = yes"
SCANFIT_MONITOR=14000-16000:49-65 hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 0
rm -f "$user_conf"
printf 'fit = no\nsuper = huge\n' >"$root/etc/scanfit/scanfit.conf"
hook runcommand-onstart.sh arcade mame /roms/arcade/pacman.zip x
expect_status 1
expect_said "$root/etc/scanfit/scanfit.conf:2: super: huge: auto or a width of 1 to 16384 pixels; correct that line"
rm -rf "$root/etc/scanfit"

# RetroArch: the launcher appends "ROM.cfg" to its configuration.
retroarch="/opt/retropie/emulators/retroarch/bin/retroarch -L core.so --config /x/retroarch.cfg %ROM%"
roms=$scratch/roms
mkdir -p "$roms"
rom=$roms/mslug.zip
# expect_idle_fragment: the fragment holds no mode.
expect_idle_fragment() { ! grep -q '^crt_switch_timings\|^video_refresh_rate' "$fragment" 2>/dev/null || fail "the fragment keeps a mode: $(cat "$fragment")"; }

case_name="on the legacy firmware RetroArch's ROM.cfg carries the real refresh"
# The fit meets mslug's 59.185606 Hz within 2 ppm, so the timing line's
# six decimals are the game's; RetroArch sets no timing of its own there.
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
expect_no_stderr
expect_switch 320 224 59.185606 1920 224
grep -qx 'video_refresh_rate = "59.185606"' "$rom.cfg" || fail "refresh: $(cat "$rom.cfg")"
! grep -q crt_switch_timings "$rom.cfg" || fail "a timing for RetroArch to set again"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
[ ! -e "$rom.cfg" ] || fail "the end hook left $rom.cfg"
expect_idle_fragment
case_name="on the legacy firmware scanfit's own timing gives its own refresh to RetroArch"
# scanfit's line for 1920 240 59.94 0 2 gives 59.939999 Hz.
SCANFIT_FIT=no hook runcommand-onstart.sh snes lr-snes9x "$roms/$odd_name.sfc" "$retroarch"
grep -qx 'video_refresh_rate = "59.939999"' "$roms/$odd_name.sfc.cfg" ||
  fail "refresh: $(cat "$roms/$odd_name.sfc.cfg")"
hook runcommand-onend.sh snes lr-snes9x "$roms/$odd_name.sfc" "$retroarch"

# Under the KMS driver: the fake tree holds its marker, and a DPI
# connector whose status says whether a GPIO board is connected.
mkdir -p "$root/sys/module/vc4" "$root/sys/class/drm/card1-DPI-1"
echo disconnected >"$root/sys/class/drm/card1-DPI-1/status"
case_name="under the KMS driver the hooks refuse an emulator that is not RetroArch, saying so"
for fit in yes no; do
  SCANFIT_FIT=$fit hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip "/usr/games/mame mslug"
  expect_status 1
  expect_said "mslug: under the KMS display driver (/sys/module/vc4) only RetroArch sets a game's mode, and mame is not RetroArch; for other emulators on HDMI one EDID holds the table's modes (scanfit-info -m MONITOR --fit -f edid -o FILE -t TABLE)"
  expect_no_calls
done
case_name="under KMS on a DPI board the EDID is not offered"
echo connected >"$root/sys/class/drm/card1-DPI-1/status"
hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip "/usr/games/mame mslug"
expect_status 1
expect_said "mslug: under the KMS display driver only RetroArch can switch a DPI board's mode, and mame is not RetroArch"
echo disconnected >"$root/sys/class/drm/card1-DPI-1/status"

# expect_retroarch_mode MODEL FILE W H REFRESH: FILE's crt_switch_timings
# keeps every rule of the fit for the game on generic_15 with the model's
# clocks in whole kHz, as RetroArch makes them.
expect_retroarch_mode() {
  local values broken
  values=$(sed -n 's/^crt_switch_timings = "\(.*\)"$/\1/p' "$2")
  broken=$("${check_cmd[@]}" --retroarch generic_15 "$1" 1000 "$3" "$4" "$5" $values) ||
    fail "RetroArch's timing breaks a rule ($broken): $values"
}
case_name="under KMS the start hook gives RetroArch the mode in ROM.cfg, the end hook takes it away"
# No DPI board: HDMI, whose clocks start at 25 MHz in even values (the
# pi4-hdmi model); the Pi is a 0-3 (the fake tree names no model).
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
expect_no_stderr
expect_no_calls
expect_retroarch_mode pi4-hdmi "$rom.cfg" 320 224 59.185606
cmp -s "$rom.cfg" "$fragment" || fail "ROM.cfg is not the fragment"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
expect_no_stderr
expect_no_calls
[ ! -e "$rom.cfg" ] || fail "the end hook left $rom.cfg"
expect_idle_fragment
case_name="under KMS scanfit's own timing reaches RetroArch (fit no)"
SCANFIT_FIT=no hook runcommand-onstart.sh snes lr-snes9x "$roms/$odd_name.sfc" "$retroarch"
expect_status 0
expect_no_stderr
# scanfit's own timing for 1920 240 59.94 0 2, whole numbers as RetroArch
# reads them (59.939999 Hz rounds to 60).
grep -qx 'crt_switch_timings = "1920 1 80 224 321 240 1 2 3 16 0 0 0 60 0 39814844 1"' "$roms/$odd_name.sfc.cfg" ||
  fail "ROM.cfg: $(cat "$roms/$odd_name.sfc.cfg")"
hook runcommand-onend.sh snes lr-snes9x "$roms/$odd_name.sfc" "$retroarch"
[ ! -e "$roms/$odd_name.sfc.cfg" ] || fail "the end hook left it"

case_name="under KMS with a DPI board connected the mode is fitted for DPI"
echo connected >"$root/sys/class/drm/card1-DPI-1/status"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
expect_no_stderr
# DPI makes any whole Hz, in whole kHz here.
expect_retroarch_mode exact "$rom.cfg" 320 224 59.185606
cp "$rom.cfg" "$scratch/dpi.cfg"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
echo disconnected >"$root/sys/class/drm/card1-DPI-1/status"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
! cmp -s "$rom.cfg" "$scratch/dpi.cfg" || fail "DPI's mode is HDMI's: the case shows nothing"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"

case_name="scanfit-info --stack auto --board auto find what the hooks find"
# A Pi 4 with a DPI board: kms-dpi on a pi4, as the hooks fit; without the
# KMS driver, no stack at all, the clock model alone.
printf 'Raspberry Pi 4 Model B Rev 1.4\0' >"$root/proc-model"
auto_fit() { "${info_cmd[@]}" -m generic_15 --fit -f retroarch "$@" 320 224 59.185606 2>&1; }
echo connected >"$root/sys/class/drm/card1-DPI-1/status"
mkdir -p "$scratch/fake-proc/device-tree"
cp "$root/proc-model" "$scratch/fake-proc/device-tree/model"
rm "$root/proc"
ln -s "$scratch/fake-proc" "$root/proc"
[ "$(auto_fit --stack auto --board auto)" = "$(auto_fit --stack kms-dpi --board pi4)" ] ||
  fail "auto is not kms-dpi on a pi4"
echo disconnected >"$root/sys/class/drm/card1-DPI-1/status"
[ "$(auto_fit --stack auto --board auto)" = "$(auto_fit --stack kms-hdmi --board pi4)" ] ||
  fail "auto is not kms-hdmi on a pi4"
rmdir "$root/sys/module/vc4"
[ "$(auto_fit --stack auto --board auto --clock pi4-hdmi)" = "$(auto_fit --clock pi4-hdmi)" ] ||
  fail "auto on the legacy firmware is not the clock model alone"
mkdir "$root/sys/module/vc4"
rm "$root/proc" "$root/proc-model"
ln -s /proc "$root/proc"

case_name="under KMS a ROM.cfg of the user's is kept byte for byte"
printf 'video_smooth = "false"\n' >"$rom.cfg"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 1
expect_said "mslug: $rom.cfg is not scanfit's and is left as it is; for scanfit's mode, add the line #include \"$fragment\" to it"
printf 'video_smooth = "false"\n' | expect_file "$rom.cfg"
expect_idle_fragment
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
printf 'video_smooth = "false"\n' | expect_file "$rom.cfg"
case_name="under KMS a ROM.cfg of the user's that includes scanfit's fragment takes the mode"
printf 'video_smooth = "false"\n#include "%s"\n' "$fragment" >"$rom.cfg"
cp "$rom.cfg" "$scratch/users.cfg"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
expect_no_stderr
expect_retroarch_mode pi4-hdmi "$fragment" 320 224 59.185606
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
expect_file "$rom.cfg" <"$scratch/users.cfg"
case_name="a failed start leaves the included fragment without the last game's mode"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
SCANFIT_MONITOR=arcade_31 hook runcommand-onstart.sh arcade lr-fbneo "$roms/fast.zip" "$retroarch"
expect_status 1
expect_idle_fragment
hook runcommand-onend.sh arcade lr-fbneo "$roms/fast.zip" "$retroarch"
rm -f "$rom.cfg"

case_name="the end hook removes only the file the start hook made"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
printf 'video_smooth = "true"\n' >"$rom.cfg"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
printf 'video_smooth = "true"\n' | expect_file "$rom.cfg"
rm -f "$rom.cfg"
case_name="the end hook leaves a copy in a directory swapped for the ROM's"
hook runcommand-onstart.sh arcade lr-fbneo "$rom" "$retroarch"
expect_status 0
mv "$roms" "$roms.old"
mkdir "$roms"
cp "$roms.old/mslug.zip.cfg" "$rom.cfg"
hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
[ -e "$rom.cfg" ] || fail "a file the start hook never made was removed"
rm -rf "$roms" "$roms.old"
mkdir "$roms"

case_name="under KMS a planted link, FIFO or device at ROM.cfg is refused, never followed"
plants="link fifo"
[ "$(id -u)" -ne 0 ] || plants="$plants device"
for plant in $plants; do
  rm -f "$rom.cfg" "$scratch/target.cfg"
  case $plant in
    link) ln -s "$scratch/target.cfg" "$rom.cfg" ;;
    fifo) mkfifo "$rom.cfg" ;;
    device) mknod "$rom.cfg" c 1 5 ;;
  esac
  rm -f "$scratch/calls"
  timeout 10 "$hooks/runcommand-onstart.sh" arcade lr-fbneo "$rom" "$retroarch" >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 1
  [ ! -e "$scratch/target.cfg" ] || fail "written through the $plant"
  [ -e "$rom.cfg" ] || [ -L "$rom.cfg" ] || fail "the $plant was removed"
  hook runcommand-onend.sh arcade lr-fbneo "$rom" "$retroarch"
  [ -e "$rom.cfg" ] || [ -L "$rom.cfg" ] || fail "the end hook removed the $plant"
done
rm -f "$rom.cfg"

case_name="two launches at once each make and remove their own ROM.cfg"
printf 'game1\t320\t224\t59.185606\ngame2\t320\t224\t59.185606\n' >"$scratch/two.tsv"
for n in 1 2; do
  (SCANFIT_TABLE=$scratch/two.tsv SCANFIT_DIR=$scratch/state$n "$hooks/runcommand-onstart.sh" arcade \
    lr-fbneo "$roms/game$n.zip" "$retroarch" >/dev/null 2>&1) &
done
wait
for n in 1 2; do
  cmp -s "$roms/game$n.zip.cfg" "$scratch/state$n/retroarch.cfg" || fail "game$n's ROM.cfg is not its fragment"
done
rm -rf "$root/sys/module/vc4" "$roms"/*

case_name="mode 1 as a user that is not root is refused by the settings check"
if [ "$(id -u)" -ne 0 ]; then
  SCANFIT_MODE=1 hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
  expect_status 1
  expect_said "mode = 1 (SCANFIT_MODE) saves the switch script in /root/scripts, which only root may write; set mode = 2, or run the hook as root"
  expect_no_calls
else
  for fit in yes no; do
    case_name="mode 1 (fit $fit) saves the switch script under the system's /root"
    rm -f "$root/root/scripts/game_res.sh"
    SCANFIT_FIT=$fit SCANFIT_MODE=1 hook runcommand-onstart.sh snes snes9x "/roms/snes/$odd_name.sfc" x
    expect_status 0
    expect_no_stderr
    expect_no_calls
    grep -q '^vcgencmd hdmi_timings 1920 ' "$root/root/scripts/game_res.sh" ||
      fail "no switch script: $(cat "$root/root/scripts/game_res.sh")"
    expect_dir_holds "$scratch/work"
  done

  case_name="root with a user's HOME refuses, and leaves no file of root's there"
  home=$scratch/userhome
  mkdir -p "$home/.config/scanfit"
  printf 'fit = yes\n' >"$home/.config/scanfit/scanfit.conf"
  chown -R 65534:65534 "$home"
  HOME=$home SCANFIT_DIR= hook runcommand-onstart.sh arcade mame /roms/arcade/mslug.zip x
  expect_status 1
  grep -q "run the hook as the launcher's user" "$scratch/err" || fail "stderr: $(cat "$scratch/err")"
  expect_no_calls
  [ -z "$(find "$home" -user 0)" ] || fail "root left files in the user's home: $(find "$home" -user 0)"

  case_name="a full file system leaves no empty ROM.cfg"
  mkdir -p "$root/sys/module/vc4"
  unshare -m sh -c 'mount -t tmpfs -o size=16k none "$1" && head -c 20000 /dev/zero >"$1/fill" 2>/dev/null
    "$2" arcade lr-fbneo "$1/mslug.zip" "$3"; echo "status $?"; ls -A "$1"' sh "$roms" \
    "$hooks/runcommand-onstart.sh" "$retroarch" >"$scratch/out" 2>"$scratch/err"
  grep -qx 'status 1' "$scratch/out" || fail "status: $(cat "$scratch/out")"
  [ "$(tail -n 1 "$scratch/out")" = fill ] || fail "left: $(cat "$scratch/out")"
  grep -q 'mslug.zip.cfg: cannot be made: No space left on device' "$scratch/err" ||
    fail "stderr: $(cat "$scratch/err")"
  rm -rf "$root/sys/module/vc4"
fi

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

case_name="scanfit-info --config refuses a FIFO at once, and reads a stream"
mkfifo "$scratch/conf.fifo"
timeout 10 "${info_cmd[@]}" --config "$scratch/conf.fifo" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
echo "scanfit-info: $scratch/conf.fifo: not a regular file (a FIFO or a device): not read" | expect_stderr
"${info_cmd[@]}" --config <(echo 'monitor = "pal"') >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
echo 'monitor = pal' | expect_stdout

case_name="the switch script of -f script stops at the first failing command"
"${info_cmd[@]}" -f script -o "$scratch/switch.sh" 320 240 60 0 0 2>/dev/null
shellcheck -s sh "$scratch/switch.sh" || fail "shellcheck"
rm -f "$scratch/calls"
sh "$scratch/switch.sh" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
printf '%s\n' 'vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1' \
  'tvservice -e DMT 87' 'fbset -depth 8' 'fbset -depth 24' | expect_file "$scratch/calls"
printf '#!/bin/sh\necho "fbset $*" >>"%s/calls"\n[ "$2" != 8 ] || exit 4\n' "$scratch" >"$bin/fbset"
rm -f "$scratch/calls"
sh "$scratch/switch.sh" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 4
[ "$(tail -n 1 "$scratch/calls")" = "fbset -depth 8" ] || fail "fbset -depth 24 ran after -depth 8 failed"
printf '#!/bin/sh\necho "fbset $*" >>"%s/calls"\n' "$scratch" >"$bin/fbset"

finish
