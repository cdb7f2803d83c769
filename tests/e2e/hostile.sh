#!/usr/bin/env bash
# The saved outputs in hostile and failing places: links and FIFOs planted
# by another user in a sticky directory, a file the user may not write, a
# FIFO without a reader, a full file system, a file size limit, a lock held
# by someone else, and runs killed at random moments. Whatever this
# machine's fs.protected_* settings are, the outcome is the same.
. "$(dirname "$0")/lib.sh"

cmd_320='vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1'

# no_temporaries DIR: fails if a temporary file is left in DIR.
no_temporaries() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.scanfit-*' | wc -l)
  [ "$left" -eq 0 ] || fail "$left temporary file(s) left in $1"
}

as_root=false
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && as_root=true

if $as_root; then
  chmod 755 "$scratch"
  nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }

  case_name="links and a FIFO of another user in a sticky directory are refused"
  shared="$scratch/shared"
  mkdir "$shared" "$scratch/elsewhere"
  chmod 1777 "$shared"
  echo precious >"$scratch/elsewhere/victim"
  nobody ln -s "$scratch/elsewhere/victim" "$shared/game_res.sh"
  nobody ln -s "$scratch/elsewhere/created.cfg" "$shared/retroarch_game.cfg"
  nobody mkfifo "$shared/timings.txt"
  (cd "$shared" && timeout 10 "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 1
  printf 'scanfit: timings.txt: Permission denied\nscanfit: retroarch_game.cfg: Permission denied\nscanfit: game_res.sh: Permission denied\n' \
    | expect_stderr
  echo precious | expect_file "$scratch/elsewhere/victim"
  expect_dir_holds "$scratch/elsewhere" victim
  expect_dir_holds "$shared" timings.txt retroarch_game.cfg game_res.sh

  case_name="the same directory without the sticky bit follows the links"
  chmod 0777 "$shared"
  rm "$shared/timings.txt"
  (cd "$shared" && "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 0
  expect_no_stderr
  [ -s "$scratch/elsewhere/created.cfg" ] || fail "the dangling link's target was not created"
  grep -qx "$cmd_320" "$scratch/elsewhere/victim" || fail "the link's target was not replaced"
  [ -L "$shared/game_res.sh" ] || fail "the link itself was replaced"
  no_temporaries "$shared"
  no_temporaries "$scratch/elsewhere"

  # The hard link: with fs.protected_hardlinks off, anyone may link any
  # file into a directory they can write; with it on, only a file they
  # could read and write themselves. The setting is turned off just for
  # nobody's ln of root's private file, and back on at once; where it
  # cannot be changed, the file is one nobody may write, which the kernel
  # lets them link. The rule does not ask who made a link, so the outcome
  # is the same.
  hardlinks=/proc/sys/fs/protected_hardlinks
  # plant_link FILE NAME: nobody links FILE as NAME.
  plant_link() {
    if [ "$(cat "$hardlinks" 2>/dev/null)" = 1 ] && echo 0 2>/dev/null >"$hardlinks"; then
      nobody ln "$1" "$2"
      local made=$?
      echo 1 >"$hardlinks"
      return $made
    fi
    [ "$(cat "$hardlinks" 2>/dev/null)" = 0 ] || chmod 666 "$1"
    nobody ln "$1" "$2"
  }
  for place in "1777 0" "0777 0" "0770 0:65534" "0755 65534"; do
    case_name="a log hard-linked by nobody into a directory of mode/owner $place is refused"
    linked="$scratch/linked"
    mkdir "$linked"
    chown "${place#* }" "$linked"
    chmod "${place% *}" "$linked"
    printf 'precious\n' >"$scratch/elsewhere/log-victim"
    chmod 600 "$scratch/elsewhere/log-victim"
    plant_link "$scratch/elsewhere/log-victim" "$linked/timings.txt" \
      || fail "nobody could not make the link"
    (cd "$linked" && "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
    status=$?
    expect_status 1
    echo "scanfit: timings.txt: Too many links" | expect_stderr
    echo precious | expect_file "$scratch/elsewhere/log-victim"
    grep -qx "$cmd_320" "$linked/game_res.sh" || fail "the script was not written"
    no_temporaries "$linked"
    rm -rf "$linked" "$scratch/elsewhere/log-victim"
  done

  case_name="a log with a second name in root's own directory is appended to"
  linked="$scratch/linked"
  mkdir -m 755 "$linked"
  printf 'mine\n' >"$scratch/elsewhere/own-log"
  ln "$scratch/elsewhere/own-log" "$linked/timings.txt"
  (cd "$linked" && "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 0
  expect_no_stderr
  printf 'mine\n%s\n' "$cmd_320" | expect_file "$scratch/elsewhere/own-log"
  rm -rf "$linked" "$scratch/elsewhere/own-log"

  case_name="a log the user may write but not read is appended to as it is"
  # It cannot be read to find a cut line, so even one is left: the line
  # goes after it.
  mkdir "$scratch/wonly"
  chown 65534:65534 "$scratch/wonly"
  printf 'one\nvcgen' >"$scratch/wonly/timings.txt"
  chown 65534:65534 "$scratch/wonly/timings.txt"
  chmod 200 "$scratch/wonly/timings.txt"
  (cd "$scratch/wonly" && nobody "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 0
  expect_no_stderr
  printf 'one\nvcgen%s\n' "$cmd_320" | expect_file "$scratch/wonly/timings.txt"

  case_name="a file the user made read-only is left alone"
  mkdir "$scratch/user"
  chown 65534:65534 "$scratch/user"
  (cd "$scratch/user" && nobody "${scanfit_cmd[@]}" 320 240 60 0 0 0 >/dev/null 2>&1 &&
    chmod 444 retroarch_game.cfg && cp retroarch_game.cfg "$scratch/fragment.before")
  (cd "$scratch/user" && nobody "${scanfit_cmd[@]}" 320 224 60 30 1 0 >"$scratch/out" 2>"$scratch/err")
  status=$?
  expect_status 1
  echo "scanfit: retroarch_game.cfg: Permission denied" | expect_stderr
  expect_file "$scratch/user/retroarch_game.cfg" <"$scratch/fragment.before"
  grep -q '^vcgencmd hdmi_timings 1920 ' "$scratch/user/game_res.sh" || fail "the script was not written"
  expect_dir_holds "$scratch/user" timings.txt retroarch_game.cfg game_res.sh
  chmod 700 "$scratch"
fi

case_name="a FIFO without a reader is reported at once; a link to /dev/null works"
mkfifo timings.txt
ln -s /dev/null game_res.sh
timeout 10 "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
echo "scanfit: timings.txt: No such device or address" | expect_stderr
[ -L game_res.sh ] || fail "the link to /dev/null was replaced"
[ -p timings.txt ] || fail "the FIFO was replaced"
clean_work

case_name="a lock held by someone else is waited on for a second only"
echo "first line" >timings.txt
flock timings.txt sleep 5 &
holder=$!
sleep 0.3
start=$(date +%s%N)
run 320 240 60 0 0 0
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
expect_status 1
echo "scanfit: timings.txt: Resource temporarily unavailable" | expect_stderr
echo "first line" | expect_file timings.txt
[ "$elapsed_ms" -lt 4000 ] || fail "the run waited $elapsed_ms ms for the lock"
[ -s game_res.sh ] || fail "the script was not written"
clean_work

case_name="a file size limit: reported, the log byte-identical, the rest written"
head -c 1000 /dev/zero | tr '\0' '#' >timings.txt
cp timings.txt "$scratch/log.before"
(ulimit -f 1 && exec "${scanfit_cmd[@]}" 320 240 60 0 0 0 >"$scratch/out" 2>"$scratch/err")
status=$?
expect_status 1
echo "scanfit: timings.txt: File too large" | expect_stderr
expect_file timings.txt <"$scratch/log.before"
grep -qx "$cmd_320" game_res.sh || fail "the script was not written"
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
clean_work

if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  case_name="a full file system: every output reported, old files whole"
  run 320 240 60 0 0 0
  # Old outputs in a 16 KiB tmpfs, the log ending 40 bytes short of a page,
  # and the rest filled up.
  cat >"$scratch/full.sh" <<'EOF_FULL'
before=$1
mount -t tmpfs -o size=16k tmpfs "$2" || exit 99
cd "$2" || exit 99
shift 2
head -c 4056 /dev/zero | tr '\0' '#' >timings.txt
printf 'old fragment\n' >retroarch_game.cfg
printf 'old script\n' >game_res.sh
head -c 65536 /dev/zero >filler 2>/dev/null
"$@" >/dev/null
status=$?
cmp -s timings.txt "$before" || echo "log changed" >&2
cat retroarch_game.cfg game_res.sh >&2
ls -A >&2
exit $status
EOF_FULL
  head -c 4056 /dev/zero | tr '\0' '#' >"$scratch/log.before"
  mkdir "$scratch/small"
  unshare -m bash "$scratch/full.sh" "$scratch/log.before" "$scratch/small" \
    "${scanfit_cmd[@]}" 320 240 60 0 0 0 2>"$scratch/err"
  status=$?
  expect_status 1
  cat <<'EOF_ERR' | expect_stderr
scanfit: timings.txt: No space left on device
scanfit: retroarch_game.cfg: No space left on device
scanfit: game_res.sh: No space left on device
old fragment
old script
filler
game_res.sh
retroarch_game.cfg
timings.txt
EOF_ERR
  clean_work
fi

# storm SIGNAL: 150 runs, each killed with SIGNAL at a random moment.
storm() {
  for _ in $(seq 150); do
    "${scanfit_cmd[@]}" 320 240 60 0 0 0 >/dev/null 2>&1 &
    local pid=$!
    sleep "0.00$((RANDOM % 8))"
    kill -s "$1" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}

case_name="runs stopped by SIGTERM, SIGINT, SIGHUP and SIGQUIT leave no temporary"
for sig in TERM INT HUP QUIT; do
  storm "$sig" &
done
wait
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
[ "$(sort -u timings.txt)" = "$cmd_320" ] || fail "the log holds a torn line"
clean_work

case_name="after runs killed by SIGKILL, the next run leaves no temporary"
storm KILL
run 320 240 60 0 0 0
expect_status 0
expect_dir_holds . timings.txt retroarch_game.cfg game_res.sh
grep -qx "$cmd_320" game_res.sh || fail "the script is not whole"

finish
