#!/usr/bin/env bash
# scanfit-info end to end: usage, a report, a refused timing; it never
# writes a file.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"

for args in "" "320 240 60 0" "320 240 60 0 0 0"; do
  case_name="usage with [$args]"
  # shellcheck disable=SC2086
  run $args
  expect_status 2
  [ ! -s "$scratch/out" ] || fail "usage went to standard output"
  head -n 1 "$scratch/err" | grep -qx 'scanfit-info: five numbers are needed' \
    || fail "no reason on standard error"
  # One reason and a pointer to the help, never the whole help.
  printf '%s\n' 'scanfit-info: five numbers are needed' "Try 'scanfit-info --help'." | expect_stderr
done

case_name="report for 320 x 240 at 60 Hz"
run 320 240 60 0 0
expect_status 0
expect_no_stderr
grep -qx 'line rate: 14.815 kHz' "$scratch/out" || fail "line rate"
grep -qx 'refresh: 56.762 Hz (requested 60.000 Hz, -5.40%)' "$scratch/out" || fail "refresh"
grep -qx 'command: vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1' \
  "$scratch/out" || fail "command line"
expect_dir_holds .

case_name="gap row"
run 320 300 60 0 0
expect_status 2
[ ! -s "$scratch/out" ] || fail "a report was printed"
echo "scanfit-info: no vertical total for 300 lines at 60.000000 Hz" | expect_stderr

case_name="out of range"
run 320 240 60 99999999999 0
expect_status 2
echo "scanfit-info: timing out of range for 320 x 240 at 60.000000 Hz, shift 2147483647" | expect_stderr
expect_dir_holds .

case_name="reader gone: status 1 and a message, not a signal"
mkfifo "$scratch/fifo"
exec 3<>"$scratch/fifo" 4>"$scratch/fifo"
exec 3<&-
"${scanfit_cmd[@]}" 320 240 60 0 0 >&4 2>"$scratch/err"
status=$?
exec 4>&-
expect_status 1
echo "scanfit-info: standard output: Broken pipe" | expect_stderr

# The completion offers exactly the names the program takes.
complete_words() {
  bash -c '. "$1"; COMP_WORDS=(scanfit-info "$2" ""); COMP_CWORD=2; _scanfit_info; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$(dirname "$0")/../../completion/scanfit-info" "$1"
}
case_name="completion of formats"
mapfile -t words < <(complete_words -f)
[ "${#words[@]}" -eq 8 ] || fail "${#words[@]} formats offered"
for format in "${words[@]}"; do
  run -f "$format" -o "$scratch/f" 1920 240 59.94 0 2
  expect_status 0
done
case_name="completion of monitors: every preset --list-monitors shows"
mapfile -t words < <(complete_words -m)
run --list-monitors
expect_status 0
mapfile -t listed < <(grep -v '^  ' "$scratch/out" | sed 's/:.*//')
[ "${words[*]}" = "${listed[*]}" ] || fail "completion [${words[*]}], list [${listed[*]}]"
for monitor in "${words[@]}"; do
  run -m "$monitor" 1920 240 59.94 0 2
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "$monitor: status $status"
done
# Every listed range, as it is printed, is one -m takes.
run --list-monitors
grep '^  ' "$scratch/out" | sed 's/^  //' >"$scratch/ranges"
while IFS= read -r range; do
  run -m "$range" 1920 240 59.94 0 2
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "[$range]: status $status"
done <"$scratch/ranges"

case_name="monitor verdicts and their statuses"
run -m generic_15 1920 240 59.94 0 2
expect_status 0
grep -qx 'monitor: in range for generic_15 (15.644 kHz, 59.940 Hz)' "$scratch/out" || fail "in range"
run -m generic_15 320 240 60 0 0
expect_status 3
grep -qx 'monitor: out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz' \
  "$scratch/out" || fail "out of range"
# Other formats keep their bytes; the verdict goes to standard error.
run -f config-hdmi -m arcade_31 1920 240 59.94 0 2
expect_status 3
grep -q '^hdmi_timings=1920 1 80 224 321 ' "$scratch/out" || fail "config lines missing"
echo 'scanfit-info: monitor: out of range for arcade_31: line rate 15.644 kHz is below 31.400 kHz' |
  expect_stderr
# An out-of-range -o file is not written, not even replaced.
echo old >"$scratch/crt.bin"
run -f edid -o "$scratch/crt.bin" -m arcade_31 1920 240 59.94 0 2
expect_status 3
[ "$(cat "$scratch/crt.bin")" = old ] || fail "-o file written"
grep -qx "scanfit-info: $scratch/crt.bin: not written: the timing is out of the monitor's range" \
  "$scratch/err" || fail "no word on the withheld file"
# A usage error outweighs everything, a failed write outweighs the verdict.
run -m nosuch 320 240 60 0 0
expect_status 2
run -m generic_15 -o "$scratch/none/f" 1920 240 59.94 0 2
expect_status 1
"${scanfit_cmd[@]}" -m generic_15 320 240 60 0 0 >/dev/full 2>"$scratch/err"
status=$?
expect_status 1

case_name="a game table, from a file and from standard input"
printf 'ok\t1920\t240\t59.94\t0\t2\n# skipped\ngap\t320\t300\t60\n' >"$scratch/games.tsv"
run -m generic_15 -t "$scratch/games.tsv"
expect_status 3
expect_stdout <<'OUT'
ok	1920x240	15.644 kHz	59.940 Hz	ok
gap	320x300	-	-	no timing: no vertical total for 300 lines at 60.000000 Hz
2 games: 1 ok, 0 out of range, 1 without a timing
OUT
"${scanfit_cmd[@]}" -m generic_15 -t - <<<$'ok\t1920\t240\t59.94\t0\t2' >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
grep -qx '1 game: 1 ok, 0 out of range, 0 without a timing' "$scratch/out" || fail "stdin table"
run -m generic_15 -t "$scratch/nosuch.tsv"
expect_status 1
echo "scanfit-info: $scratch/nosuch.tsv: No such file or directory" | expect_stderr
run -m generic_15 -t <(sleep 0.2; printf 'gap\t320\t300\t60\n')
expect_status 3
grep -qx '1 game: 0 ok, 0 out of range, 1 without a timing' "$scratch/out" || fail "piped table"

case_name="a table of exactly 4 MiB is read, one byte more is refused"
# One row, then comment lines up to 4,194,304 bytes in all: the row is 20
# bytes, each comment line 1,000 (a "#", 998 "x" and the newline), the last
# one shorter to end on the limit.
row=$'ok\t1920\t240\t59.94\n'
{
  printf '%s' "$row"
  comment="#$(printf 'x%.0s' $(seq 998))"
  left=$((4194304 - ${#row}))
  while [ "$left" -ge 1000 ]; do printf '%s\n' "$comment"; left=$((left - 1000)); done
  printf '%s\n' "${comment:0:left-1}"
} >"$scratch/limit.tsv"
[ "$(stat -c %s "$scratch/limit.tsv")" -eq 4194304 ] || fail "the fixture is $(stat -c %s "$scratch/limit.tsv") bytes"
for form in file stdin; do
  if [ $form = file ]; then run -m generic_15 -t "$scratch/limit.tsv"; else run -m generic_15 -t - <"$scratch/limit.tsv"; fi
  expect_status 0
  expect_no_stderr
  grep -qx '1 game: 1 ok, 0 out of range, 0 without a timing' "$scratch/out" || fail "the 4 MiB table from the $form"
done
echo >>"$scratch/limit.tsv"
run -m generic_15 -t "$scratch/limit.tsv"
expect_status 1
echo "scanfit-info: $scratch/limit.tsv: File too large" | expect_stderr
run -m generic_15 -t - <"$scratch/limit.tsv"
expect_status 1
echo "scanfit-info: standard input: File too large" | expect_stderr

case_name="--version"
run --version
expect_status 0
grep -qx 'scanfit-info [0-9][0-9.]*' "$scratch/out" || fail "version: $(cat "$scratch/out")"

finish
