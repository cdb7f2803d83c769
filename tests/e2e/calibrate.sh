#!/usr/bin/env bash
# scanfit-calibrate on the legacy firmware stack, with the display tools
# as fakes that note their calls and a file standing in for /dev/fb0; keys
# come through a pseudo-terminal (util-linux's script), as from a console.
# SCANFIT names scanfit-calibrate here.
. "$(dirname "$0")/lib.sh"

if ! command -v script >/dev/null; then
  echo "SKIP: no script(1) for a pseudo-terminal"
  exit 77
fi
mkdir -p "$scratch/bin" "$scratch/system" "$scratch/home/.config/scanfit"
for tool in vcgencmd tvservice fbset; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$scratch/calls" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
conf=$scratch/home/.config/scanfit/scanfit.conf

# calibrate KEYS...: runs it on a new framebuffer file, each key sent once
# the display commands of the one before have run (three a mode); the key
# "hangup" closes the terminal instead.
calibrate() {
  : >"$scratch/fb"
  : >"$scratch/calls"
  rm -f "$scratch/keys" && mkfifo "$scratch/keys"
  HOME=${home:-$scratch/home} SCANFIT_SYSTEM_ROOT=$scratch/system PATH="$scratch/bin:$PATH" \
    script -q -e -c "${scanfit_cmd[*]} --fb $scratch/fb 320 224 59.185606" /dev/null \
    <"$scratch/keys" >"$scratch/out" 2>&1 &
  local pid=$! want=3 n key
  exec 3>"$scratch/keys"
  # A run that ends early must not end the test with SIGPIPE.
  trap "" PIPE
  for key in "$@"; do
    n=0
    while [ "$(wc -l <"$scratch/calls")" -lt "$want" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
    if [ "$key" = hangup ]; then
      # The terminal goes away: script's end of it closes.
      kill -KILL "$pid"
    else
      printf '%b' "$key" >&3 2>/dev/null
    fi
    want=$((want + 3))
  done
  wait "$pid" 2>/dev/null
  status=$?
  exec 3>&-
}

# The Neo-Geo's mode on generic_15 (see fit_test.cc): 1920 of 2492 at
# 38,937,500 Hz, porches 78, 183 and 311; 224 lines, 11, 3 and 26.
neogeo='1920 1 78 183 311 224 1 11 3 26 0 0 0 59.185606 0 38937500.000000 1'
# One game pixel right is 1920 / 320 = 6 pixels from the front porch to
# the back.
right='1920 1 72 183 317 224 1 11 3 26 0 0 0 59.185606 0 38937500.000000 1'

case_name="Right then Enter: the mode for each, the pattern in the framebuffer, the geometry saved"
printf 'monitor = generic_15\n# mine\n' >"$conf"
printf 'default\t320\t240\t60\n' >"$scratch/home/.config/scanfit/games.tsv"
calibrate '\033[C' '\r'
expect_status 0
expected=$(printf '%s\n' "vcgencmd hdmi_timings $neogeo" "tvservice -e DMT 87" \
  "fbset -g 1920 224 1920 224 32" "vcgencmd hdmi_timings $right" "tvservice -e DMT 87" \
  "fbset -g 1920 224 1920 224 32")
[ "$(sed -n 1,6p "$scratch/calls")" = "$expected" ] ||
  fail "the calls were [$(head -n 6 "$scratch/calls" | tr '\n' '|')]"
# Then the front end's own mode, the default row's 240 lines, as the end
# hook puts it back.
sed -n 7p "$scratch/calls" | grep -q '^vcgencmd hdmi_timings 1920 1 [0-9]* [0-9]* [0-9]* 240 1 ' ||
  fail "the front end's mode is not put back: [$(sed -n '7,$p' "$scratch/calls" | tr '\n' '|')]"
[ "$(sed -n 8p "$scratch/calls")" = "tvservice -e DMT 87" ] || fail "no mode switch back"
[ "$(wc -l <"$scratch/calls")" -eq 9 ] || fail "$(wc -l <"$scratch/calls") calls, not 9"
printf 'monitor = generic_15\n# mine\ngeometry = 1.00:6:0\n' | expect_file "$conf"
# 1920 x 224 pixels of 4 bytes; the border is game column 0 (x 0-5) and
# column 319 (x 1914-1919), lit, and x 6 dark, on line 100.
[ "$(stat -c %s "$scratch/fb")" -eq $((1920 * 224 * 4)) ] ||
  fail "the framebuffer holds $(stat -c %s "$scratch/fb") bytes"
pixel() { od -An -tu1 -j $((($2 * 1920 + $1) * 4)) -N 3 "$scratch/fb" | tr -s ' ' | sed 's/^ //'; }
for at in "0 100 255 255 255" "5 100 255 255 255" "6 100 0 0 0" "1914 100 255 255 255" \
  "1913 100 0 0 0" "600 0 255 255 255" "600 223 255 255 255"; do
  read -r x y want <<<"$at"
  [ "$(pixel "$x" "$y")" = "$want" ] || fail "pixel $x,$y is [$(pixel "$x" "$y")], not [$want]"
done

case_name="Escape without a default row: the preferred mode back, nothing saved"
printf 'monitor = generic_15\n' >"$conf"
printf 'mslug\t320\t224\t59.185606\n' >"$scratch/home/.config/scanfit/games.tsv"
calibrate '\033'
expect_status 0
[ "$(tail -n 1 "$scratch/calls")" = "tvservice -p" ] || fail "the last call is [$(tail -n 1 "$scratch/calls")]"
printf 'monitor = generic_15\n' | expect_file "$conf"

# At 1.14 the total is 2492 / 1.14 = 2186 at 2186 x 15625 Hz, 266 blank:
# 36, 85 and 145 pixels, 1.054, 2.489 and 4.245 us, each at least half the
# monitor's. At 1.15 it is 2167 with 247 blank, whose sync 247 x 4.7 /
# 14.7 = 79.0 -> 79 pixels lasts 79 / 33.859375 = 2.333 us, under 2.35.
case_name="a wider picture than the porches allow is refused and the picture stays"
printf 'monitor = generic_15\ngeometry = 1.14:0:0\n' >"$conf"
calibrate ']' 'q'
expect_status 0
grep -q "refused: size 1.15 leaves the sync at 2.333 us" "$scratch/out" ||
  fail "no refusal: $(tr '\r\n' '  ' <"$scratch/out")"
# One mode set and one put back: the refused one never.
[ "$(grep -c hdmi_timings "$scratch/calls")" -eq 1 ] && [ "$(tail -n 1 "$scratch/calls")" = "tvservice -p" ] ||
  fail "the refused size was set: $(tr '\n' '|' <"$scratch/calls")"

case_name="a first save makes the user's settings directory"
home=$scratch/newcomer
mkdir -m 755 "$home"
calibrate '\033[C' '\r'
expect_status 0
printf 'geometry = 1.00:6:0\n' | expect_file "$home/.config/scanfit/scanfit.conf"
unset home

case_name="a FIFO as the settings file is refused at once, not waited on"
home=$scratch/fifo-home
mkdir -p "$home/.config/scanfit"
mkfifo "$home/.config/scanfit/scanfit.conf"
HOME=$home SCANFIT_SYSTEM_ROOT=$scratch/system timeout 10 "${scanfit_cmd[@]}" --pattern "$scratch/p.png" \
  320 224 59.185606 >"$scratch/out" 2>&1
status=$?
expect_status 2
grep -qxF "scanfit-calibrate: $home/.config/scanfit/scanfit.conf: not a regular file (a FIFO or a device): not read" \
  "$scratch/out" || fail "the FIFO: $(cat "$scratch/out")"
unset home

case_name="a lost terminal puts the mode back"
printf 'monitor = generic_15\n' >"$conf"
calibrate hangup
n=0
while [ "$(tail -n 1 "$scratch/calls")" != "tvservice -p" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
[ "$(tail -n 1 "$scratch/calls")" = "tvservice -p" ] ||
  fail "after the hangup the calls are [$(tr '\n' '|' <"$scratch/calls")]"

finish
