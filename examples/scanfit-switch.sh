#!/bin/sh
# scanfit-switch.sh [-q] [-l | -e] [-s SYSTEM] [-r ROM -c COMMAND] NAME:
# switches the screen to the game's mode from a game table, fitted to the
# monitor by scanfit-info (or, with fit = no, scanfit's own timing once
# scanfit-info has found that the monitor takes it). Called by the
# launcher hooks beside it, with the ROM and the command launched.
#
# When the command is RetroArch, the mode also goes to the per-ROM file
# that the launcher appends to RetroArch's configuration, "ROM.cfg", made
# for this launch only and only where there is no such file: under the
# KMS display driver, where RetroArch sets the mode itself, as its own
# timing; on the legacy firmware, as the real refresh of the mode set.
#
# The row is the one "scanfit-info --lookup" finds, the tables read by its
# own reader: SYSTEM/NAME, then NAME, then SYSTEM/default (one row for all
# of a system's games), each as written and then without regard to case;
# the user's tables first, then systems.tsv (the systems' own modes),
# beside this script or where the package installs it.
#
# -l marks the start of a launch: the switch is remembered for this
# launch only. -e marks its end: the front end's own mode (the table's
# "default" row) comes back only if this very launch switched.
#
# Whatever stops the switch (no row, a malformed table, a mode the monitor
# cannot take, a display tool missing or failing, the KMS display driver, a
# bad setting) leaves the screen as it is, says why in one line on standard
# error, with what to change, and gives status 1; -q makes a missing row no
# fault (status 0, no word).
#
# Settings: /etc/scanfit/scanfit.conf, then ~/.config/scanfit/scanfit.conf,
# "key = value" lines read and checked by "scanfit-info --config" (never
# run as shell code), then the environment over both:
#   monitor  SCANFIT_MONITOR  a preset or ranges (default generic_15)
#   clock    SCANFIT_CLOCK    the clocks the output makes (default legacy;
#                             under KMS those of its HDMI or DPI output)
#   super    SCANFIT_SUPER    auto or a width, for the fit
#   v_shift  SCANFIT_V_SHIFT  lines, for the fit
#   geometry SCANFIT_GEOMETRY H_SIZE:H_SHIFT:V_SHIFT, for the fit
#   table    SCANFIT_TABLE    game tables, separated by ":"
#                             (default ~/.config/scanfit/games.tsv)
#   fit      SCANFIT_FIT      yes (default): fit the mode to the monitor;
#                             no: scanfit's own timing
#   mode     SCANFIT_MODE     2 (default): switch now; 1: save
#                             /root/scripts/game_res.sh
# SCANFIT_DIR is where the switch script and the launch's mark are kept
# (default ~/.local/state/scanfit, a directory only its owner may write).

quiet=no
launch=
system=
rom=
command=
while [ "$#" -gt 1 ]; do
  case $1 in
    -q) quiet=yes ;;
    -l) launch=start ;;
    -e) launch=end ;;
    -s) system=$2 && shift ;;
    -r) rom=$2 && shift ;;
    -c) command=$2 && shift ;;
    *) break ;;
  esac
  shift
done
if [ "$#" -ne 1 ] || [ -z "$1" ]; then
  echo "usage: scanfit-switch.sh [-q] [-l | -e] [-s SYSTEM] [-r ROM -c COMMAND] NAME" >&2
  exit 2
fi
game=$1
# The launched command's program: RetroArch takes the mode from a file.
emulator=${command%% *}
emulator=${emulator##*/}
retroarch=no
[ "$emulator" = retroarch ] && [ -n "$rom" ] && retroarch=yes
here=$(dirname "$0")

say() { printf 'scanfit-switch: %s; the screen is left as it is\n' "$*" >&2; }
# last_line TEXT: the last non-empty line of TEXT, its cause, without the
# program's own name or the pointer to its help that ends a usage error.
last_line() {
  printf '%s\n' "$1" | sed -e '/^$/d' -e "/^Try 'scanfit-info --help'\.\$/d" -e 's/^scanfit-info: //' |
    tail -n 1
}

workdir=${SCANFIT_DIR:-$HOME/.local/state/scanfit}
# The switch script and the launch's mark live in a directory that only
# its owner can write, so that nobody else can plant a link in it.
# is_private DIR: a directory, not a link, owned by this user, that no
# one else may write.
is_private() {
  [ -d "$1" ] && [ ! -L "$1" ] || return 1
  set -f
  # ls -ldn is the portable way to the mode and owner, split into fields.
  # shellcheck disable=SC2012,SC2046
  set -- $(ls -ldn "$1")
  set +f
  case $1 in
    d????-??-*) [ "$3" = "$(id -u)" ] ;;
    *) return 1 ;;
  esac
}
# An end hook finds nothing to undo where the start hook could not have
# switched.
if [ "$launch" = end ] && { [ ! -e "$workdir" ] || ! is_private "$workdir"; }; then
  exit 0
fi
if [ ! -e "$workdir" ] && [ ! -L "$workdir" ]; then
  if ! { mkdir -p "$(dirname "$workdir")" && mkdir -m 700 "$workdir"; }; then
    say "$workdir: cannot make the directory; set SCANFIT_DIR"
    exit 1
  fi
fi
if ! is_private "$workdir"; then
  say "$workdir: not a directory of this user's that only they may write; set SCANFIT_DIR or chmod go-w it"
  exit 1
fi
mark=$workdir/launch

# This launch: the launcher process (past any hook script that called this
# one, and any subshell of the launcher's) by its process ID and start
# time, in this boot. Empty where /proc cannot tell, and then no launch
# is ever taken for this one.
newline='
'
this_launch() {
  pid=$PPID
  while [ -r "/proc/$pid/stat" ]; do
    stat=$(cat "/proc/$pid/stat") || return 0
    # The fields after the command's name, which may hold blanks.
    set -f
    # shellcheck disable=SC2086 # split into the stat fields on purpose
    set -- ${stat##*) }
    set +f
    # A hook script is run as "sh SCRIPT ..." or as SCRIPT itself: one of
    # the first two words. Under qemu-user on another machine's image,
    # binfmt_misc puts the emulator's path first and may repeat the
    # program's name: then it is one of the three after it.
    words=$(head -c 4096 "/proc/$pid/cmdline" | tr '\0' '\n')
    case ${words%%"$newline"*} in
      */qemu-* | *-binfmt-*) words=$(printf '%s\n' "$words" | sed -n '2,4p') ;;
      *) words=$(printf '%s\n' "$words" | head -n 2) ;;
    esac
    if printf '%s\n' "$words" | grep -Eq '(^|/)runcommand-on(start|end)\.sh$'; then
      pid=$2
      continue
    fi
    # A subshell of the launcher has the launcher's command line: the
    # launch is the process that forked it.
    if [ "$2" -gt 1 ] && cmp -s "/proc/$pid/cmdline" "/proc/$2/cmdline"; then
      pid=$2
      continue
    fi
    printf '%s %s %s\n' "$(cat /proc/sys/kernel/random/boot_id)" "$pid" "${20}"
    return 0
  done
}
# The mark of the last launch: its launcher, then the inode and path of the
# per-ROM file the start hook made for RetroArch, if it made one.
launched=
placed_before=
if [ -n "$launch" ] && [ -f "$mark" ] && [ ! -L "$mark" ]; then
  { IFS= read -r launched && IFS= read -r placed_before; } <"$mark" || :
fi
# mark_launch: notes this launch, and the per-ROM file it made, if any.
mark_launch() { printf '%s\n%s\n' "$(this_launch)" "$placed" >"$mark"; }
# Whatever the launch, the per-ROM file the start hook made goes, and only
# that file: the same inode with the same bytes as scanfit's fragment.
if [ -n "$launch" ] && [ -n "$placed_before" ]; then
  old_cfg=${placed_before#* }
  # shellcheck disable=SC2012 # the inode number, to know the file again
  if [ -f "$old_cfg" ] && [ ! -L "$old_cfg" ] && cmp -s "$old_cfg" "$workdir/retroarch.cfg" &&
    [ "$(ls -di "$old_cfg" | sed 's/ .*//')" = "${placed_before%% *}" ]; then
    rm -f "$old_cfg"
  fi
fi
[ -z "$launch" ] || rm -f "$mark"
case $launch in
  start)
    # An earlier launch that never ended is forgotten.
    ;;
  end)
    # Only a switch made for this very launch is undone.
    token=$(this_launch)
    if [ -z "$token" ] || [ "$launched" != "$token" ]; then
      exit 0
    fi
    # Under KMS, RetroArch has put the front end's mode back itself.
    [ -e /sys/module/vc4 ] && exit 0
    ;;
esac

# The settings files, each checked whole by scanfit-info and shown back as
# plain "key = value" lines; a value is only ever assigned.
user_conf=$HOME/.config/scanfit/scanfit.conf
# Nothing from the environment but the SCANFIT_ settings counts.
conf_monitor='' conf_clock='' conf_super='' conf_v_shift='' conf_geometry='' conf_fit='' conf_mode='' conf_table=''
monitor_from='' table_from=''
for conf in /etc/scanfit/scanfit.conf "$user_conf"; do
  [ -e "$conf" ] || continue
  if ! settings=$(scanfit-info --config "$conf" 2>&1); then
    say "$(last_line "$settings"); correct that line"
    exit 1
  fi
  while IFS= read -r setting; do
    value=${setting#* = }
    case ${setting%% = *} in
      monitor) conf_monitor=$value && monitor_from="monitor in $conf" ;;
      clock) conf_clock=$value ;;
      super) conf_super=$value ;;
      v_shift) conf_v_shift=$value ;;
      geometry) conf_geometry=$value ;;
      table) conf_table=$value && table_from="table in $conf" ;;
      fit) conf_fit=$value ;;
      mode) conf_mode=$value ;;
    esac
  done <<EOF
$settings
EOF
done

monitor=${SCANFIT_MONITOR:-${conf_monitor:-generic_15}}
clock=${SCANFIT_CLOCK:-${conf_clock:-legacy}}
super=${SCANFIT_SUPER:-${conf_super-}}
v_shift=${SCANFIT_V_SHIFT:-${conf_v_shift-}}
geometry=${SCANFIT_GEOMETRY:-${conf_geometry-}}
fit=${SCANFIT_FIT:-${conf_fit:-yes}}
mode=${SCANFIT_MODE:-${conf_mode:-2}}
default_table=$HOME/.config/scanfit/games.tsv
table=${SCANFIT_TABLE:-${conf_table:-$default_table}}
# Where each setting came from, for the line that says what to change.
[ -n "${SCANFIT_MONITOR-}" ] && monitor_from=SCANFIT_MONITOR
[ -n "${SCANFIT_TABLE-}" ] && table_from=SCANFIT_TABLE
monitor_from=${monitor_from:-"monitor in $user_conf"}
table_from=${table_from:-"table in $user_conf"}

case $mode in
  1 | 2) ;;
  *)
    say "mode $mode: 1 or 2; correct SCANFIT_MODE or mode in $user_conf"
    exit 1
    ;;
esac
case $fit in
  yes | no) ;;
  *)
    say "fit $fit: yes or no; correct SCANFIT_FIT or fit in $user_conf"
    exit 1
    ;;
esac

# The tables: the user's (the default one only if it exists), then the
# systems' own modes.
set -f
old_ifs=$IFS
IFS=:
set --
for path in $table; do
  [ -n "$path" ] || continue
  [ "$path" = "$default_table" ] && [ ! -e "$path" ] && [ -z "${SCANFIT_TABLE-}$conf_table" ] && continue
  set -- "$@" -t "$path"
done
IFS=$old_ifs
set +f
first_table=${table%%:*}
if [ -f "$here/systems.tsv" ]; then
  set -- "$@" -t "$here/systems.tsv"
elif [ -f /usr/share/scanfit/systems.tsv ]; then
  set -- "$@" -t /usr/share/scanfit/systems.tsv
fi
if [ "$#" -eq 0 ]; then
  [ "$quiet" = yes ] && exit 0
  say "$first_table: no game table; make it (scanfit-info --listxml) or set $table_from"
  exit 1
fi

# The game's row, found and checked by scanfit-info's own table reader.
found=$(scanfit-info "$@" --lookup "$game" --system "$system" 2>&1)
case $? in
  0) ;;
  4)
    [ "$quiet" = yes ] && exit 0
    say "$(last_line "$found"); add its row to $first_table"
    exit 1
    ;;
  2)
    say "$(last_line "$found"); correct that row"
    exit 1
    ;;
  *)
    say "$(last_line "$found"); make it or set $table_from"
    exit 1
    ;;
esac
# Where the row is: the comment field that ends the line.
row_at=${found##*# }

# Under the KMS display driver the mode goes out of the output the kernel
# drives: DPI (a GPIO video board) when its connector is connected, else
# HDMI, each with the limits of the Pi it runs on (no interlace on a Pi
# 0-4's DPI, HDMI up to 162 MHz on a Pi 0-3), which the stack's own clocks
# replace the clock setting with.
kms_stack() {
  stack=kms-hdmi
  for status in /sys/class/drm/card*-DPI-*/status; do
    [ "$(cat "$status" 2>/dev/null)" = connected ] && stack=kms-dpi
  done
  board=pi0-3
  case $({ tr -d '\0' </proc/device-tree/model; } 2>/dev/null) in
    # The 500 and the 400 are a 5 and a 4.
    *"Raspberry Pi 5"* | *"Compute Module 5"*) board=pi5 ;;
    *"Raspberry Pi 4"* | *"Compute Module 4"*) board=pi4 ;;
  esac
  printf '%s %s\n' "$stack" "$board"
}

# The options of the fit, when the mode is fitted.
if [ "$fit" = yes ]; then
  if [ "$mode" = 2 ] && [ -e /sys/module/vc4 ]; then
    read -r stack board <<EOF
$(kms_stack)
EOF
    set -- "$@" --fit --stack "$stack" --board "$board"
  else
    set -- "$@" --fit --clock "$clock"
  fi
  [ -z "$super" ] || set -- "$@" --super "$super"
  # The geometry first, so that a v_shift of its own outweighs its third
  # figure, as in a settings file.
  [ -z "$geometry" ] || set -- "$@" --geometry "$geometry"
  [ -z "$v_shift" ] || set -- "$@" --v-shift "$v_shift"
fi

# make_mode FORMAT FILE OPTION...: the game's mode in FORMAT, written to
# FILE: fitted to the monitor, or scanfit's own timing once the monitor is
# found to take it; the options name the tables and the fit. Says why and
# exits when there is none.
make_mode() {
  format=$1
  file=$2
  shift 2
  output=$(scanfit-info -m "$monitor" -f "$format" -o "$file" "$@" --lookup "$game" \
    --system "$system" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] && [ "$fit" = no ]; then
    verdict=$(printf '%s\n' "$output" | sed -n 's/^scanfit-info: monitor: //p')
    if [ -n "$verdict" ]; then
      say "$game: $verdict; change the row at $row_at, set $monitor_from, or fit = yes"
    else
      say "$game: no timing: $(last_line "$output"); change the row at $row_at"
    fi
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    say "$game: no fitted mode for $monitor: $(last_line "$output"); change the row at $row_at or set $monitor_from"
    exit 1
  fi
}

# RetroArch takes the game's mode from the per-ROM file the launcher
# appends to its configuration, "ROM.cfg"; the hook writes it only where
# there is none, and marks it as its own for the end hook. A file of the
# user's is left as it is, unless it includes scanfit's fragment.
# place_fragment FRAGMENT: 0 when RetroArch will read FRAGMENT.
place_fragment() {
  if [ -e "$cfg" ] || [ -L "$cfg" ]; then
    if [ -f "$cfg" ] && [ ! -L "$cfg" ] && grep -qxF "#include \"$1\"" "$cfg"; then
      return 0
    fi
    printf 'scanfit-switch: %s: %s\n' "$game" \
      "$cfg is not scanfit's and is left as it is; for scanfit's mode, add the line #include \"$1\" to it" >&2
    return 1
  fi
  # noclobber: the file is made new, never opened through a planted link.
  if ! (set -C && cat "$1" >"$cfg") 2>/dev/null; then
    printf 'scanfit-switch: %s: %s\n' "$game" "$cfg: cannot be made; the mode is not passed to RetroArch" >&2
    return 1
  fi
  # shellcheck disable=SC2012 # the inode number, to know the file again
  placed="$(ls -di "$cfg" | sed 's/ .*//') $cfg"
}
placed=
cfg=
if [ "$retroarch" = yes ]; then
  case $rom in
    '' | *"
"*) ;;
    *) cfg=$rom.cfg ;;
  esac
fi
fragment=$workdir/retroarch.cfg

# Under the KMS display driver the legacy commands change nothing: only
# RetroArch, which sets the mode itself while it runs, takes the game's.
if [ "$mode" = 2 ] && [ -e /sys/module/vc4 ]; then
  if [ -z "$cfg" ]; then
    say "$game: under the KMS display driver (/sys/module/vc4) only RetroArch sets a game's mode, and ${emulator:-the emulator} is not RetroArch; for other emulators one EDID holds the table's modes (scanfit-info -m MONITOR --fit -f edid -o FILE -t TABLE)"
    exit 1
  fi
  make_mode retroarch "$fragment" "$@"
  place_fragment "$fragment" || exit 1
  [ "$launch" != start ] || mark_launch
  exit 0
fi
if [ "$mode" = 2 ]; then
  for tool in vcgencmd tvservice fbset; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      say "$game: $tool: not found; install it, or run the hook where the display tools are"
      exit 1
    fi
  done
fi

# Mode 1 saves the fitted script where scanfit's mode 1 saves its own;
# with fit = no, scanfit itself saves its files once the check passed.
script=$workdir/switch.sh
[ "$mode" = 1 ] && [ "$fit" = yes ] && script=/root/scripts/game_res.sh
make_mode script "$script" "$@"

if [ "$mode" = 1 ] && [ "$fit" = no ]; then
  # The numbers of the row found, as scanfit-info printed them.
  tab=$(printf '\t')
  IFS=$tab read -r _ width height freq shift superres _ <<EOF
$found
EOF
  if ! output=$(cd "$workdir" && scanfit "$width" "$height" "$freq" "$shift" "$superres" 1 2>&1 >/dev/null); then
    say "$game: scanfit failed: $(last_line "$output")"
    exit 1
  fi
fi
if [ "$mode" = 2 ]; then
  # The script stops at its first failing command, with that status; its
  # trace names the command when the command itself says nothing.
  output=$(PS4='+ ' sh -x "$script" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ]; then
    command=$(printf '%s\n' "$output" | sed -n 's/^+ //p' | tail -n 1)
    cause=$(printf '%s\n' "$output" | sed -e '/^+ /d' -e '/^$/d' | tail -n 1)
    say "$game: ${command%% *} failed (status $status): ${cause:-it gave no reason}"
    exit 1
  fi
  # On the legacy firmware RetroArch runs at the refresh the launcher
  # rounds to whole Hz unless told the real one: the fragment carries the
  # refresh of the mode just set (the timing line's own), without a
  # timing for RetroArch to set again.
  if [ -n "$cfg" ]; then
    make_mode retroarch "$fragment.new" "$@"
    real=$(sed -n 's/^vcgencmd hdmi_timings \([^ ]* \)\{13\}\([0-9.]*\) .*/\2/p' "$script")
    if sed -e '/^crt_switch_timings /d' -e "s/^video_refresh_rate = .*/video_refresh_rate = \"$real\"/" \
      "$fragment.new" >"$fragment"; then
      place_fragment "$fragment" || placed=
    else
      printf 'scanfit-switch: %s: %s\n' "$game" "$fragment: cannot be written; the real refresh is not passed to RetroArch" >&2
    fi
    rm -f "$fragment.new"
  fi
fi
[ "$launch" != start ] || mark_launch
exit 0
