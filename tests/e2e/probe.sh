#!/usr/bin/env bash
# The file layer against what a probe run as root tried: descriptor links
# (/dev/stdout, /dev/fd/N, a deleted file behind one), long nested link
# texts, a FIFO as a table, tables through process substitution, links of
# another user in a sticky directory, planted and left-over temporaries,
# runs in two PID namespaces sharing one directory, a directory that may
# be written but not read, and over-long paths in error lines.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a info_cmd <<<"$SCANFIT_INFO"

cmd_320='vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1'
fragment_320=$'custom_viewport_width = "320"\ncustom_viewport_height = "240"\naspect_ratio_index = "23"'

# slot_names TARGET: the fixed temporary names a run may use for TARGET
# (".scanfit-" FNV-1a of the name in hex "-" slot ".tmp").
slot_names() {
  local h=2166136261 i c
  for ((i = 0; i < ${#1}; i++)); do
    printf -v c '%d' "'${1:i:1}"
    h=$(((h ^ c) * 16777619 & 0xffffffff))
  done
  for i in 0 1 2 3; do
    printf '.scanfit-%08x-%d.tmp\n' "$h" "$i"
  done
}

as_root=false
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && as_root=true
pid_ns=false
unshare -pf --mount-proc true 2>/dev/null && pid_ns=true
nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }

run_info() {
  "${info_cmd[@]}" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
}

# expect_only_warnings: standard error holds warning lines at most.
expect_only_warnings() {
  ! grep -v '^scanfit-info: warning: ' "$scratch/err" || fail "unexpected standard error"
}

# The EDID of 320x240@60 written to a plain file, the reference for the
# descriptor cases.
"${info_cmd[@]}" -f edid -o "$scratch/ref.bin" 320 240 60 0 0 2>/dev/null || fail "reference EDID"

case_name="descriptor links are opened as the kernel opens them"
for target in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
  "${info_cmd[@]}" -f edid -o "$target" 320 240 60 0 0 2>"$scratch/err" | cat >"$scratch/piped.bin"
  status=${PIPESTATUS[0]}
  expect_status 0
  expect_only_warnings
  cmp -s "$scratch/piped.bin" "$scratch/ref.bin" || fail "$target through a pipe differs"
done
# A log linked to /dev/stdout: the line comes out twice, the link stays.
ln -s /dev/stdout timings.txt
"${scanfit_cmd[@]}" 320 240 60 0 0 0 2>"$scratch/err" | cat >"$scratch/out"
status=${PIPESTATUS[0]}
expect_status 0
expect_no_stderr
[ "$(grep -cx "$cmd_320" "$scratch/out")" -eq 2 ] || fail "the log line did not reach the pipe"
[ -L timings.txt ] || fail "the link to /dev/stdout was replaced"
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
clean_work
# A deleted file behind a descriptor is written in place; no name is made.
exec 7<>out.bin
rm out.bin
"${info_cmd[@]}" -f edid -o /dev/fd/7 320 240 60 0 0 2>"$scratch/err"
status=$?
expect_status 0
expect_only_warnings
cmp -s "/proc/$$/fd/7" "$scratch/ref.bin" || fail "the deleted file does not hold the EDID"
exec 7>&-
expect_dir_holds .
clean_work

case_name="three nested links of 4 KiB of text each are walked"
mkdir real
dots=$(printf './%.0s' $(seq 2000))
ln -s "${dots}real" B
ln -s "B/${dots}." A
ln -s "A/${dots}timings.txt" timings.txt
[ "$(readlink timings.txt | wc -c)" -gt 4000 ] || fail "the link text is short"
run 320 240 60 0 0 0
expect_status 0
expect_no_stderr
echo "$cmd_320" | expect_file real/timings.txt
clean_work

case_name="a FIFO as a table is refused at once; standard input and a substitution are read"
row=$'pacman\t224\t288\t60.606061'
mkfifo late.fifo
# Nobody ever writes it: a wait would end only at the timeout's status 124.
timeout 10 "${info_cmd[@]}" -m generic_15 -t late.fifo >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
grep -qxF "scanfit-info: late.fifo: not a regular file (a FIFO or a device): not read" "$scratch/err" ||
  fail "a FIFO table: $(cat "$scratch/err")"
for form in substitution stdin; do
  if [ $form = substitution ]; then
    "${info_cmd[@]}" -m generic_15 -t <(sleep 0.2 && printf '%s\n' "$row") >"$scratch/out" 2>"$scratch/err"
  else
    printf '%s\n' "$row" | "${info_cmd[@]}" -m generic_15 -t /dev/stdin >"$scratch/out" 2>"$scratch/err"
  fi
  status=$?
  expect_no_stderr
  grep -qx '1 game: .*' "$scratch/out" || fail "-t through $form"
done
clean_work

case_name="an over-long path still ends its error line with the reason"
long="$scratch/missing/$(printf 'd%.0s' $(seq 200))"
long="$long/$long/$long/$long/$long/f"
run_info -f edid -o "$long" 320 240 60 0 0
expect_status 1
grep -v '^scanfit-info: warning: ' "$scratch/err" >"$scratch/error"
mv "$scratch/error" "$scratch/err"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "not one line: $(wc -l <"$scratch/err")"
tail -c 28 "$scratch/err" | grep -qx ': No such file or directory' || fail "the reason was cut: $(tail -c 60 "$scratch/err")"
head -c 14 "$scratch/err" | grep -qx 'scanfit-info: ' || fail "the line does not start with the program"
grep -q "^scanfit-info: ${scratch:0:20}.*\.\.\..*/f: " "$scratch/err" || fail "the path is not shortened in its middle"
clean_work

case_name="an output in procfs or sysfs gives the real reason"
# procfs makes no new files: the new file that would replace /proc/version
# cannot be made, so root hears that; anyone else may not open it to be
# written. sysfs refuses the new file as the kernel refuses any create in
# a directory that cannot hold one.
if [ "$(id -u)" -eq 0 ]; then proc_reason="Operation not supported"; else proc_reason="Permission denied"; fi
for target in "/proc/version:$proc_reason" "/proc/scanfit-new:Operation not supported" \
  "/proc/self/scanfit-new:Operation not supported" "/sys/kernel/scanfit-new:Permission denied"; do
  run_info -f edid -o "${target%%:*}" 320 240 60 0 0
  expect_status 1
  grep -v '^scanfit-info: warning: ' "$scratch/err" >"$scratch/error"
  echo "scanfit-info: ${target%%:*}: ${target#*:}" | expect_file "$scratch/error"
done
(cd /proc && "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
status=$?
expect_status 1
printf 'scanfit: %s: Operation not supported\n' timings.txt retroarch_game.cfg game_res.sh | expect_stderr

case_name="a temporary is live while its lock is held, a leftover once it is not"
# The lock, not a process number, tells a live run from a killed one: a
# number can be reused, or belong to another PID namespace.
for name in retroarch_game.cfg game_res.sh; do
  slot_names "$name" | while read -r slot; do echo left >"$slot"; done
done
live=$(slot_names game_res.sh | head -n 1)
(exec 8<"$live" && flock 8 && exec sleep 30) &
holder=$!
sleep 0.3
run 320 240 60 0 0 0
expect_status 0
expect_no_stderr
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh "$live"
echo left | expect_file "$live"
kill "$holder"
wait "$holder" 2>/dev/null
run 320 240 60 0 0 0
expect_status 0
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
clean_work

if $as_root; then
  chmod 755 "$scratch"

  case_name="-t as root does not follow another user's link in a sticky directory"
  mkdir -m 700 "$scratch/private"
  printf 'secret_game\t320\t240\t60\n' >"$scratch/private/games.tsv"
  mkdir -m 1777 "$scratch/shared"
  nobody ln -s "$scratch/private/games.tsv" "$scratch/shared/games.tsv"
  run_info -m generic_15 -t "$scratch/shared/games.tsv"
  expect_status 1
  echo "scanfit-info: $scratch/shared/games.tsv: Permission denied" | expect_stderr
  grep -q secret_game "$scratch/out" && fail "the private table was read"
  chmod 0777 "$scratch/shared"
  run_info -m generic_15 -t "$scratch/shared/games.tsv"
  grep -q '^secret_game' "$scratch/out" || fail "the link in a plain directory was not followed"
  rm -rf "$scratch/shared"

  case_name="temporary names planted by another user do not stop the run"
  mkdir -m 1777 "$scratch/shared"
  for name in retroarch_game.cfg game_res.sh; do
    slot_names "$name" | while read -r slot; do nobody touch "$scratch/shared/$slot"; done
  done
  before=$(ls -A "$scratch/shared" | wc -l)
  # As the first process of a PID namespace, the run's number is known.
  first=()
  $pid_ns && first=(unshare -pf --mount-proc)
  (cd "$scratch/shared" && "${first[@]}" "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 0
  expect_no_stderr
  printf '%s\n' "$fragment_320" | expect_file "$scratch/shared/retroarch_game.cfg"
  [ "$(ls -A "$scratch/shared" | wc -l)" -eq $((before + 3)) ] || fail "names were added or lost: $(ls -A "$scratch/shared")"
  rm -rf "$scratch/shared"

  case_name="a directory that may be written but not read: leftovers still go"
  mkdir -m 0333 "$scratch/blind"
  chown 65534:65534 "$scratch/blind"
  for slot in $(slot_names retroarch_game.cfg); do
    nobody sh -c "echo left >'$scratch/blind/$slot'"
  done
  (cd "$scratch/blind" && nobody "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 0
  expect_no_stderr
  chmod 0755 "$scratch/blind"
  expect_dir_holds "$scratch/blind" timings.txt retroarch_game.cfg game_res.sh
  rm -rf "$scratch/blind"

  if $pid_ns; then
    case_name="two PID namespaces writing one directory: no run fails"
    mkdir "$scratch/both"
    loop='fails=0; for i in $(seq 500); do "$@" 320 240 60 0 0 0 >/dev/null 2>&1 || fails=$((fails + 1)); done; echo "$fails"'
    (cd "$scratch/both" && unshare -pf --mount-proc bash -c "$loop" loop "${scanfit_cmd[@]}" >"$scratch/fails.1") &
    (cd "$scratch/both" && unshare -pf --mount-proc bash -c "$loop" loop "${scanfit_cmd[@]}" >"$scratch/fails.2") &
    wait
    [ "$(cat "$scratch/fails.1" "$scratch/fails.2")" = $'0\n0' ] ||
      fail "failed runs: $(cat "$scratch/fails.1" "$scratch/fails.2" | tr '\n' ' ')"
    [ "$(wc -l <"$scratch/both/timings.txt")" -eq 1000 ] || fail "the log lost lines"
    expect_dir_holds "$scratch/both" timings.txt retroarch_game.cfg game_res.sh
  fi
  chmod 700 "$scratch"
fi

finish
