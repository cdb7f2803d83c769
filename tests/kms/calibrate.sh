#!/usr/bin/env bash
# scanfit-calibrate on a real kernel: boots Debian's kernel in QEMU with a
# virtio-gpu display (the guest of kms.sh), runs scanfit-calibrate on the
# card with keys sent through a pseudo-terminal, and checks that each key's
# geometry reaches the CRTC (debugfs's mode: the shift in the porches, the
# size in the total and the clock at the same line rate), that the screen
# QEMU dumps shows the pattern with its border on the active edges, that
# Enter writes the settings file keeping its other lines, and that Enter,
# Escape and SIGTERM bring the console's mode back.
# Usage: tests/kms/calibrate.sh SCANFIT_CALIBRATE SCANFIT_INFO [BUILD_DIR]   (as root)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
calibrate=$1 info=$2
build=${3:-$here/../../build}/kms
failures=0
fail() { echo "FAIL: kms calibrate: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: kms calibrate: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "building the guest's root needs root (debootstrap and chroot)"
[ -x "$calibrate" ] || die "$calibrate is not a program"
mkdir -p "$build"
# The guest of the host's own release, so that the program runs there with
# the host's libraries.
# shellcheck source=/dev/null
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
guest=$("$here/root.sh" "$build" "${release:-bookworm}") || die "the guest could not be built"

work=$(mktemp -d)
trap 'exec 4>&- 5>&-; rm -rf "$work"' EXIT
payload=$work/payload
mkdir -p "$payload/lib"
cp "$here/calibrate_guest.sh" "$payload/guest.sh"
cp "$calibrate" "$payload/scanfit-calibrate"
# The libraries it was linked with, as the host has them (the guest is of
# the host's release): libpng, zlib and libdrm.
ldd "$calibrate" | awk '$3 ~ /^\// && $1 ~ /^lib(png|z|drm)/ { print $3 }' |
  while read -r lib; do cp -L "$lib" "$payload/lib/"; done

# QEMU's monitor through two FIFOs, held open here at both ends so that
# neither side waits for the other.
mkfifo "$work/monitor.in" "$work/monitor.out"
exec 4<>"$work/monitor.in" 5<>"$work/monitor.out"
cat <&5 >/dev/null &
drain=$!
KMS_MONITOR="pipe:$work/monitor" "$here/boot.sh" "$guest" "$payload" \
  "virtio-gpu-pci,edid=on,xres=1024,yres=768" >"$work/serial" 2>&1 &
boot=$!
dumped=0
while kill -0 "$boot" 2>/dev/null; do
  if [ "$dumped" = 0 ] && grep -q '^scanfit-kms: dump pattern' "$work/serial"; then
    echo "screendump $work/pattern.ppm" >&4
    dumped=1
  fi
  sleep 0.5
done
wait "$boot"
boot_status=$?
kill "$drain" 2>/dev/null
tr -d '\r' <"$work/serial" | sed -n 's/^scanfit-kms: //p' | sed '/^done$/q' >"$work/results"
if ! grep -qx "done" "$work/results"; then
  tail -n 40 "$work/serial" >&2
  die "the guest did not finish (qemu status $boot_status): see its console above"
fi

# A mode line: "NAME": vrefresh clock hd hss hse ht vd vss vse vt type flags.
mode_of() { sed -n "s/^mode $1 \"[^\"]*\": //p" "$work/results"; }
# What scanfit-info fits for the geometry, in the same fields (RetroArch's
# whole-kHz clock, as the program fits under KMS).
fitted() {
  local v
  read -r -a v <<<"$("$info" -m generic_15 --fit -f retroarch --geometry "$1" 320 224 59.185606 |
    sed -n 's/^crt_switch_timings = "\(.*\)"$/\1/p')"
  local ha=${v[0]} hfp=${v[2]} hs=${v[3]} hbp=${v[4]} va=${v[5]} vfp=${v[7]} vs=${v[8]} vbp=${v[9]}
  echo "$((v[15] / 1000)) $ha $((ha + hfp)) $((ha + hfp + hs)) $((ha + hfp + hs + hbp))" \
    "$va $((va + vfp)) $((va + vfp + vs)) $((va + vfp + vs + vbp))"
}
fields() { read -r _ clock hd hss hse ht vd vss vse vt _; echo "$clock $hd $hss $hse $ht $vd $vss $vse $vt"; }

console=$(sed -n 's/^console //p' "$work/results")
[ -n "$console" ] || fail "no mode on the console's CRTC"
start=$(mode_of enter-start | fields)
[ "$start" = "$(fitted 1.0:0:0)" ] || fail "the first mode is [$start], scanfit-info fits [$(fitted 1.0:0:0)]"
read -r c0 hd0 hss0 hse0 ht0 vd0 vss0 vse0 vt0 <<<"$start"
# Right: one game pixel, 1920 / 320 = 6 of the mode's, from the front
# porch to the back: the sync starts and ends 6 pixels sooner.
right=$(mode_of right | fields)
[ "$right" = "$c0 $hd0 $((hss0 - 6)) $((hse0 - 6)) $ht0 $vd0 $vss0 $vse0 $vt0" ] ||
  fail "right: [$right] from [$start]"
# Down: one line from the front porch to the back.
down=$(mode_of down | fields)
[ "$down" = "$c0 $hd0 $((hss0 - 6)) $((hse0 - 6)) $ht0 $vd0 $((vss0 - 1)) $((vse0 - 1)) $vt0" ] ||
  fail "down: [$down] from [$start]"
# Wider by 0.01: a shorter total at a lower clock, the same line rate
# within the clock's kHz, the active pixels as they were.
wider=$(mode_of wider | fields)
read -r c1 hd1 _ _ ht1 _ _ _ vt1 <<<"$wider"
[ "$wider" = "$(fitted 1.01:6:1)" ] || fail "wider: [$wider], scanfit-info fits [$(fitted 1.01:6:1)]"
if ! { [ "$hd1" = "$hd0" ] && [ "$ht1" -lt "$ht0" ] && [ "$c1" -lt "$c0" ] && [ "$vt1" = "$vt0" ]; }; then
  fail "wider: [$wider] is not shorter in total and clock than [$start]"
fi
awk -v a="$c0" -v b="$ht0" -v c="$c1" -v d="$ht1" 'BEGIN { r = (c / d) / (a / b); exit !(r > 0.9999 && r < 1.0001) }' ||
  fail "wider: the line rate moved from $c0/$ht0 to $c1/$ht1 kHz"
narrower=$(mode_of narrower | fields)
[ "$narrower" = "$down" ] || fail "narrower again: [$narrower], not [$down]"

for run in enter escape term; do
  back=$(sed -n "s/^back $run //p" "$work/results")
  [ "$back" = "$console" ] || fail "$run: after it the CRTC has [$back], not the console's [$console]"
done
# 0 after Enter and Escape; 128 + 15 after SIGTERM.
want_status() {
  [ "$(sed -n "s/^status $1 //p" "$work/results")" = "$2" ] ||
    fail "$1: status $(sed -n "s/^status $1 //p" "$work/results"), not $2: $(grep "^log" "$work/results" | head -n 3)"
}
want_status enter 0
want_status escape 0
want_status term 143
conf=$(sed -n 's/^conf //p' "$work/results")
[ "$conf" = "monitor = generic_15|# kept as it is|fit = yes|geometry = 1.00:6:1|" ] ||
  fail "the settings file Enter wrote: [$conf]"

# The dump: a PPM of the mode's active size, 1920 x 224. The border is
# one game pixel, six of the mode's: columns 0-5 and 1914-1919 lit on row
# 100, 6 and 1913 dark; rows 0 and 223 lit at column 600 (game column 100),
# row 1 dark; the grid's column 16 (96-101) lit and 102 dark.
dump=$work/pattern.ppm
if [ ! -s "$dump" ]; then
  fail "QEMU wrote no screen dump"
else
  header=$(head -c 16 "$dump" | tr '\n' ' ')
  [ "$header" = "P6 1920 224 255 " ] || fail "the dump is [$header], not a 1920 x 224 picture"
  red() { od -An -tu1 -j $((16 + ($2 * 1920 + $1) * 3)) -N 1 "$dump" | tr -d ' '; }
  for lit in "0 100 255" "5 100 255" "6 100 0" "1913 100 0" "1914 100 255" "1919 100 255" \
    "600 0 255" "600 223 255" "600 1 0" "96 100 255" "101 100 255" "102 100 0"; do
    read -r x y want <<<"$lit"
    got=$(red "$x" "$y")
    [ "$got" = "$want" ] || fail "the dump has $got at $x,$y, not $want"
  done
fi
echo "kms calibrate: start [$start], wider [$wider], console [$console]"
[ "$failures" -eq 0 ] || exit 1
echo "kms calibrate: ok"
