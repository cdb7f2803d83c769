#!/bin/sh
# scanfit-switch.sh [-q] [-s SYSTEM] NAME: switches the screen to the game's
# mode from a game table, fitted to the monitor by scanfit-info (or, with
# SCANFIT_FIT=no, scanfit's own timing once scanfit-info has found that the
# monitor takes it). Called by the launcher hooks beside it.
#
# The row looked up is, in this order: SYSTEM/NAME, NAME, then the same two
# without regard to case; the first row of the best kind wins. Whatever
# stops the switch (no row, a malformed row, a mode the monitor cannot
# take, a display tool missing or failing, the KMS display driver) leaves
# the screen as it is, says why in one line on standard error and gives
# status 1; -q makes a missing row no fault (status 0, no word).
#
# The game table holds one game per line, fields separated by tabs:
#   name  width  height  freq  [shift  [superres]]
# Lines starting with "#" and blank lines are skipped, as is a trailing
# field starting with "#". "scanfit-info --listxml" makes one from MAME's
# list; "scanfit-info -m MONITOR [--fit] -t TABLE" checks it whole.

# Settings, each also taken from the environment.
monitor=${SCANFIT_MONITOR:-generic_15}  # a preset or HMIN-HMAX:VMIN-VMAX
table=${SCANFIT_TABLE:-$HOME/.config/scanfit/games.tsv}
fit=${SCANFIT_FIT:-yes}         # yes: fit the mode to the monitor; no: scanfit's own timing
clock=${SCANFIT_CLOCK:-legacy}  # the clocks the output makes (scanfit-info --clock)
mode=${SCANFIT_MODE:-2}         # 2: switch now; 1: save /root/scripts/game_res.sh
# Where the fitted switch script and scanfit's timings.txt log are kept.
workdir=${SCANFIT_DIR:-$HOME/.local/state/scanfit}

quiet=no
system=
while [ "$#" -gt 1 ]; do
  case $1 in
    -q) quiet=yes ;;
    -s) system=$2 && shift ;;
    *) break ;;
  esac
  shift
done
if [ "$#" -ne 1 ] || [ -z "$1" ]; then
  echo "usage: scanfit-switch.sh [-q] [-s SYSTEM] NAME" >&2
  exit 2
fi
game=$1

say() { printf 'scanfit-switch: %s; the screen is left as it is\n' "$*" >&2; }
is_whole() { case ${1#-} in '' | *[!0-9]*) return 1 ;; esac; }
is_decimal() { case ${1#-} in '' | . | *[!0-9.]* | *.*.*) return 1 ;; esac; }

case $mode in
  1 | 2) ;;
  *)
    say "SCANFIT_MODE=$mode: 1 or 2"
    exit 1
    ;;
esac
case $fit in
  yes | no) ;;
  *)
    say "SCANFIT_FIT=$fit: yes or no"
    exit 1
    ;;
esac
if [ ! -r "$table" ]; then
  say "$table: cannot read the game table"
  exit 1
fi

# The best row for the game, as "LINE<TAB>FIELDS..." (nothing when there
# is none). Names go through the environment, so that no byte of theirs
# is taken for awk syntax.
tab=$(printf '\t')
row=$(SCANFIT_SYSTEM=$system SCANFIT_NAME=$game awk '
  BEGIN {
    FS = "\t+"
    name = ENVIRON["SCANFIT_NAME"]
    sys_name = ENVIRON["SCANFIT_SYSTEM"]
    full = sys_name "/" name
    lower_full = tolower(full)
    lower_name = tolower(name)
  }
  {
    sub(/\r$/, "")
    sub(/^\t+/, "")
  }
  /^[ \t]*#/ || /^[ \t]*$/ { next }
  {
    kind = 0
    if (sys_name != "" && $1 == full) kind = 1
    else if ($1 == name) kind = 2
    else if (sys_name != "" && tolower($1) == lower_full) kind = 3
    else if (tolower($1) == lower_name) kind = 4
    if (kind == 0 || (best != 0 && kind >= best)) next
    best = kind
    found = NR
    for (i = 2; i <= NF && substr($i, 1, 1) != "#"; i++) found = found "\t" $i
    if (best == 1) exit
  }
  END { if (best != 0) print found }
' "$table") || {
  say "$table: cannot read the game table"
  exit 1
}
if [ -z "$row" ]; then
  [ "$quiet" = yes ] && exit 0
  say "$game: not in $table"
  exit 1
fi
IFS=$tab read -r line width height freq shift superres extra <<EOF
$row
EOF
shift=${shift:-0}
superres=${superres:-0}
if [ -n "$extra" ] || ! is_whole "$width" || ! is_whole "$height" || ! is_decimal "$freq" ||
  ! is_whole "$shift" || ! is_whole "$superres"; then
  say "$table:$line: malformed row for $game"
  exit 1
fi

# Under the KMS display driver the legacy commands change nothing: say so
# rather than pretend.
if [ "$mode" = 2 ] && [ -e /sys/module/vc4 ]; then
  say "$game: the KMS display driver is active (/sys/module/vc4): vcgencmd, tvservice and fbset change nothing; see scanfit-info -f kms-dpi or -f edid"
  exit 1
fi
if [ "$mode" = 2 ]; then
  for tool in vcgencmd tvservice fbset; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      say "$game: $tool: not found"
      exit 1
    fi
  done
fi
mkdir -p "$workdir" || {
  say "$workdir: cannot make the directory"
  exit 1
}

# last_line TEXT: the last non-empty line of TEXT, its cause.
last_line() { printf '%s\n' "$1" | sed '/^$/d' | tail -n 1; }

if [ "$fit" = no ]; then
  # The monitor's verdict first: a timing it cannot take never reaches it.
  verdict=$(scanfit-info -m "$monitor" -- "$width" "$height" "$freq" "$shift" "$superres" 2>&1)
  case $? in
    0) ;;
    3)
      say "$game: $(printf '%s\n' "$verdict" | sed -n 's/^monitor: //p')"
      exit 1
      ;;
    *)
      say "$game: no timing for $width x $height at $freq Hz"
      exit 1
      ;;
  esac
  # Capturing the output waits for scanfit's display commands to finish.
  if ! output=$(cd "$workdir" && scanfit "$width" "$height" "$freq" "$shift" "$superres" "$mode" 2>&1 >/dev/null); then
    say "$game: scanfit failed: $(last_line "$output")"
    exit 1
  fi
  exit 0
fi

# The game's mode fitted to the monitor, as a switch script.
script=$workdir/switch.sh
[ "$mode" = 1 ] && script=/root/scripts/game_res.sh
if ! output=$(scanfit-info -m "$monitor" --fit --clock "$clock" -f script -o "$script" -- \
  "$width" "$height" "$freq" "$shift" 2>&1 >/dev/null); then
  say "$game: no fitted mode for $monitor: $(last_line "$output")"
  exit 1
fi
[ "$mode" = 1 ] && exit 0
# The script stops at its first failing command, with that status.
output=$(sh "$script" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ]; then
  say "$game: the switch failed (status $status): $(last_line "$output")"
  exit 1
fi
exit 0
