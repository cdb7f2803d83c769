#!/usr/bin/env bash
# The log under SIGKILL: a write can be stopped between two pages, leaving
# part of a line at the end of the log. Thousands of runs, each killed at a
# random moment with the log ending just short of a page boundary, then one
# clean run: every line of the log is whole.
# SCANFIT_KILLED_RUNS sets the count (bench/killed_log.sh runs more).
. "$(dirname "$0")/lib.sh"

cmd_320='vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1'
# The line and its newline: 85 bytes.
line_size=$((${#cmd_320} + 1))
page=4096

runs=${SCANFIT_KILLED_RUNS:-3000}
if [ -z "${SCANFIT_KILLED_RUNS:-}" ] && [ "${#scanfit_cmd[@]}" -gt 1 ]; then
  runs=300  # under an emulator a run takes some fifty times as long
fi

# A FIFO that never has anything to read: read -t on it sleeps for a
# fraction of a millisecond without starting a process.
mkfifo "$scratch/never"
exec {never}<>"$scratch/never"
nap() { read -r -t "$1" -u "$never" _ || true; }

# size_of FILE: its size in bytes, 0 when missing.
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# ends_whole: the log is empty or ends with a newline.
ends_whole() { [ -z "$(tail -c 1 timings.txt 2>/dev/null)" ]; }

case_name="$runs runs killed by SIGKILL, then a clean one: every log line whole"
# The kill comes at a moment that follows the append: a little later after
# a run killed before it, a little earlier after one killed past it, each
# step random, so that most kills land around the write itself.
at_us=1500
cut=0
finished=0
size=0
whole=true
for _ in $(seq "$runs"); do
  if $whole; then
    # A filler line ("#", blanks, newline) that ends the log 1 to
    # line_size - 1 bytes short of a page boundary, so that the next line
    # crosses it. A cut line is left as it is, for the next run to mend.
    short=$((RANDOM % (line_size - 1) + 1))
    gap=$(((page - size % page - short + page) % page))
    [ "$gap" -lt 2 ] && gap=$((gap + page))
    printf '#%*s\n' $((gap - 2)) '' >>timings.txt
    size=$((size + gap))
  fi
  before=$size
  "${scanfit_cmd[@]}" 320 240 60 0 0 0 >/dev/null 2>&1 &
  pid=$!
  printf -v moment '0.%06d' "$at_us"
  nap "$moment"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null && finished=$((finished + 1))
  size=$(size_of timings.txt)
  # Steps grow with the moment, so that it is found in a few dozen runs
  # under an emulator too.
  step=$((RANDOM % (at_us / 8 + 100)))
  whole=true
  if ! ends_whole; then
    whole=false
    cut=$((cut + 1))
  elif [ "$size" -gt "$before" ]; then
    at_us=$((at_us > step ? at_us - step : 0))
  else
    at_us=$((at_us + step))
  fi
done
run 320 240 60 0 0 0
expect_status 0
expect_no_stderr
[ -z "$(tail -c 1 timings.txt)" ] || fail "the log does not end with a newline"
bad=$(grep -c -v -x -e "$cmd_320" -e '# *' timings.txt)
[ "$bad" -eq 0 ] || fail "$bad cut line(s): $(grep -n -v -x -e "$cmd_320" -e '# *' timings.txt | head -n 3)"
# Every run that ended on its own wrote its line, and a cut-off never
# takes a whole line with it.
whole=$(grep -c -x -e "$cmd_320" timings.txt)
[ "$whole" -ge $((finished + 1)) ] || fail "$whole whole lines for $((finished + 1)) finished runs"
echo "$runs killed runs: $cut left a cut line, $finished finished first; kills near ${at_us} us" >&2

finish
