#!/usr/bin/env bash
# Start-up cost of scanfit against a plain C program doing the same work,
# in instructions counted by callgrind (repeatable where wall time is not).
# Usage: bench/startup.sh SCANFIT [LIMIT]   (LIMIT defaults to 1.10)
# Prints one line per case and fails when a ratio is over the limit.
set -eu
scanfit=$(realpath "$1")
limit=${2:-1.10}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cc -O2 -ffp-contract=off -o "$scratch/plain" "$here/plain.c"

# instructions FILES PROGRAM ARGS...: total instructions of one run in a
# fresh directory holding FILES other files, with the same small
# environment for every program.
instructions() {
  local dir files=$1
  shift
  dir=$(mktemp -d "$scratch/run.XXXXXX")
  if [ "$files" -gt 0 ]; then
    (cd "$dir" && seq -f 'rom%05.0f.zip' "$files" | xargs touch)
  fi
  (cd "$dir" && env -i PATH=/usr/bin:/bin valgrind --tool=callgrind \
    --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  rm -rf "$dir"
}

worst=ok
# A launcher's working directory may be a ROM folder: the cost must not
# grow with what else the directory holds.
for run in "0 320 240 60 0 0 3" "0 320 240 60 0 0 0" "20000 320 240 60 0 0 0"; do
  files=${run%% *}
  args=${run#* }
  # shellcheck disable=SC2086
  ours=$(instructions "$files" "$scanfit" $args)
  # shellcheck disable=SC2086
  plain=$(instructions "$files" "$scratch/plain" $args)
  ratio=$(awk -v a="$ours" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')
  printf 'scanfit %-18s %5d files: %8d instructions, plain C %8d: %sx\n' "$args" "$files" "$ours" "$plain" "$ratio"
  if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
    worst=over
  fi
done
if [ "$worst" = over ]; then
  echo "start-up cost over ${limit}x a plain C program" >&2
  exit 1
fi
