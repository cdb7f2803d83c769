#!/usr/bin/env bash
# Saved outputs of modes 0 and 1 on the real disk: exact bytes, replacing,
# appending, failures reported with status 1, and no stray file anywhere.
. "$(dirname "$0")/lib.sh"

cmd_320='vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1'
cmd_1920='vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 0 0 60.000000 0 39103020.000000 1'

# script COMMAND: the switch script for a command line.
script() {
  printf '%s\ntvservice -e  "DMT 87" > /dev/null\nsleep 0.3\nfbset -depth 8 && fbset -depth 24\nsleep 0.3\n' "$1"
}
# fragment WIDTH HEIGHT
fragment() {
  printf 'custom_viewport_width = "%s"\ncustom_viewport_height = "%s"\naspect_ratio_index = "23"\n' "$1" "$2"
}

case_name="mode 0 writes the three outputs"
run 320 240 60 0 0 0
expect_status 0
expect_no_stderr
{ echo_lines 320 240 60.000000 0 0 0; echo "$cmd_320"; } | expect_stdout
echo "$cmd_320" | expect_file timings.txt
fragment 320 240 | expect_file retroarch_game.cfg
script "$cmd_320" | expect_file game_res.sh
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
[ ! -x game_res.sh ] || fail "the script was made executable"

case_name="a second run grows the log and replaces the rest"
run 320 224 60 30 1 0
expect_status 0
printf '%s\n%s\n' "$cmd_320" "$cmd_1920" | expect_file timings.txt
fragment 1920 224 | expect_file retroarch_game.cfg
script "$cmd_1920" | expect_file game_res.sh
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
clean_work

for mode in 3 -1; do
  case_name="mode $mode writes nothing"
  run 320 240 60 0 0 "$mode"
  expect_status 0
  echo_lines 320 240 60.000000 0 0 "$mode" | expect_stdout
  expect_dir_holds .
done

case_name="standard output full: files written, status 1"
"${scanfit_cmd[@]}" 320 240 60 0 0 0 >/dev/full 2>"$scratch/err"
status=$?
expect_status 1
echo "scanfit: standard output: No space left on device" | expect_stderr
fragment 320 240 | expect_file retroarch_game.cfg
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
clean_work

case_name="standard output closed early: files written, status 1"
mkfifo "$scratch/fifo"
exec 3<>"$scratch/fifo" 4>"$scratch/fifo"
exec 3<&-
"${scanfit_cmd[@]}" 320 240 60 0 0 0 >&4 2>"$scratch/err"
status=$?
exec 4>&-
expect_status 1
echo "scanfit: standard output: Broken pipe" | expect_stderr
script "$cmd_320" | expect_file game_res.sh
echo "$cmd_320" | expect_file timings.txt
clean_work

case_name="mode 1 without the system directories"
mkdir "$scratch/sys"
# Only the log can be written; both system files are reported.
if [ -d /root/resolution ] || [ -d /root/scripts ]; then
  echo "skipped: this machine has the system directories" >&2
else
  run 320 240 60 0 0 1
  expect_status 1
  printf 'scanfit: /root/resolution/game.cfg: No such file or directory\nscanfit: /root/scripts/game_res.sh: No such file or directory\n' | expect_stderr
  echo "$cmd_320" | expect_file timings.txt
  expect_dir_holds . timings.txt
fi
clean_work

if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  # A private mount namespace with a scratch directory over /root, so the
  # real system directories are never touched.
  case_name="mode 1 writes under /root"
  mkdir -p "$scratch/root/resolution" "$scratch/root/scripts"
  unshare -m bash -c 'mount --bind "$1" /root && shift && cd "$0" && exec "$@"' \
    "$scratch/work" "$scratch/root" "${scanfit_cmd[@]}" 320 224 60 30 1 1 >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 0
  expect_no_stderr
  echo "$cmd_1920" | expect_file timings.txt
  expect_dir_holds . timings.txt
  fragment 1920 224 | expect_file "$scratch/root/resolution/game.cfg"
  script "$cmd_1920" | expect_file "$scratch/root/scripts/game_res.sh"
  expect_dir_holds "$scratch/root/resolution" game.cfg
  expect_dir_holds "$scratch/root/scripts" game_res.sh
  clean_work

  case_name="read-only directory: status 1, old files whole"
  run 320 240 60 0 0 0
  unshare -m bash -c 'mount --bind -o ro "$0" "$0" && cd "$0" && exec "$@"' \
    "$scratch/work" "${scanfit_cmd[@]}" 320 224 60 30 1 0 >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 1
  printf 'scanfit: timings.txt: Read-only file system\nscanfit: retroarch_game.cfg: Read-only file system\nscanfit: game_res.sh: Read-only file system\n' \
    | expect_stderr
  fragment 320 240 | expect_file retroarch_game.cfg
  expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
  clean_work
else
  echo "skipped: mode 1 under /root and the read-only directory need root and unshare" >&2
fi

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  # A user who may not give files away still keeps the group of a replaced
  # file when it belongs to that group (here: nobody, in group 100).
  case_name="a replace by another user keeps owner where allowed, group where a member"
  chmod 755 "$scratch"
  chmod 777 .
  run 320 240 60 0 0 0
  chown 0:100 retroarch_game.cfg
  chmod 664 retroarch_game.cfg
  chmod 666 timings.txt game_res.sh
  setpriv --reuid=65534 --regid=65534 --groups=100 -- "${scanfit_cmd[@]}" 320 224 60 30 1 0 \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
  expect_status 0
  expect_no_stderr
  [ "$(stat -c '%u:%g %a' retroarch_game.cfg)" = "65534:100 664" ] \
    || fail "fragment is $(stat -c '%u:%g %a' retroarch_game.cfg)"
  fragment 1920 224 | expect_file retroarch_game.cfg
  expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
  chmod 700 "$scratch"
  clean_work
fi

case_name="32 runs at once leave whole lines and whole files"
: >"$scratch/err"
for i in $(seq 32); do
  "${scanfit_cmd[@]}" 320 240 60 0 0 0 >/dev/null 2>>"$scratch/err" &
done
wait
expect_no_stderr
[ "$(wc -l <timings.txt)" -eq 32 ] || fail "timings.txt has $(wc -l <timings.txt) lines"
[ "$(sort -u timings.txt)" = "$cmd_320" ] || fail "timings.txt holds a torn line"
fragment 320 240 | expect_file retroarch_game.cfg
script "$cmd_320" | expect_file game_res.sh
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh

finish
