#!/bin/sh
# scanfit-switch.sh [-q] NAME: switches the screen to the timing a game
# table gives for NAME, once scanfit-info has found the monitor can take it.
# Called by the launcher hooks beside it. Without a row for NAME, or with a
# timing out of the monitor's range, nothing changes, the reason goes to
# standard error and the status is 1 (-q: no row for NAME is no fault:
# status 0, no word).
#
# The game table holds one game per line, fields separated by tabs:
#   name  width  height  freq  [shift  [superres]]
# Lines starting with "#" and blank lines are skipped; the first row whose
# name matches wins. "scanfit-info -m MONITOR -t TABLE" checks it whole.

# Settings, each also taken from the environment.
monitor=${SCANFIT_MONITOR:-generic_15}  # a preset or HMIN-HMAX:VMIN-VMAX
table=${SCANFIT_TABLE:-$HOME/.config/scanfit/games.tsv}
mode=${SCANFIT_MODE:-2}  # 2: switch now; 1: save /root/scripts/game_res.sh
# scanfit runs here, so that its timings.txt log stays in one place.
workdir=${SCANFIT_DIR:-$HOME/.local/state/scanfit}

quiet=no
if [ "${1-}" = -q ]; then
  quiet=yes
  shift
fi
if [ "$#" -ne 1 ]; then
  echo "usage: scanfit-switch.sh [-q] NAME" >&2
  exit 2
fi
game=$1

say() { printf 'scanfit-switch: %s\n' "$*" >&2; }
is_whole() { case ${1#-} in '' | *[!0-9]*) return 1 ;; esac; }
is_decimal() { case ${1#-} in '' | . | *[!0-9.]* | *.*.*) return 1 ;; esac; }

if [ ! -r "$table" ]; then
  say "$table: cannot read the game table"
  exit 1
fi

# Finds the first row for the game: sets width, height, freq, shift, superres.
tab=$(printf '\t')
found=no
line=0
while IFS=$tab read -r name width height freq shift superres extra || [ -n "${name-}" ]; do
  line=$((line + 1))
  case $name in '' | '#'*) continue ;; esac
  if [ "$name" = "$game" ]; then
    found=yes
    break
  fi
done <"$table"

if [ "$found" = no ]; then
  [ "$quiet" = yes ] && exit 0
  say "$game: not in $table; the screen is left as it is"
  exit 1
fi
shift=${shift:-0}
superres=${superres:-0}
if [ -n "$extra" ] || ! is_whole "$width" || ! is_whole "$height" || ! is_decimal "$freq" ||
  ! is_whole "$shift" || ! is_whole "$superres"; then
  say "$table:$line: malformed row for $game; the screen is left as it is"
  exit 1
fi

# The monitor's verdict first: a timing it cannot take never reaches it.
verdict=$(scanfit-info -m "$monitor" -- "$width" "$height" "$freq" "$shift" "$superres")
case $? in
  0) ;;
  3)
    say "$game: $(printf '%s\n' "$verdict" | sed -n 's/^monitor: //p'); the screen is left as it is"
    exit 1
    ;;
  *)
    say "$game: no timing for $width x $height at $freq Hz; the screen is left as it is"
    exit 1
    ;;
esac

mkdir -p "$workdir" || exit 1
# Capturing the output waits for scanfit's display commands to finish.
if ! output=$(cd "$workdir" && scanfit "$width" "$height" "$freq" "$shift" "$superres" "$mode" 2>&1); then
  printf '%s\n' "$output" >&2
  say "$game: scanfit failed"
  exit 1
fi
