#!/usr/bin/env bash
# RetroArch and the kernel take scanfit-info's fragments as the timings
# they stand for: boots a Debian release's own kernel in QEMU (software
# emulation) with a virtio-gpu display on a root of the same release
# holding its retroarch, Mesa's software renderer and modetest; runs
# RetroArch, whose configuration turns its own mode switch on, with each
# fragment `-f retroarch` wrote (the fits the launcher hooks make for HDMI
# and DPI, a 2560-wide mode with positive horizontal sync, an interlaced
# timing and an interlaced fit, scanfit's own); reads the CRTC's mode back
# from debugfs while RetroArch runs and compares it, field by field, with
# the mode worked out by hand below, checks that it stays and that the
# console's mode comes back; and, with a multi-mode EDID from a game table loaded through
# drm.edid_firmware, compares the connector's mode list with the table's
# modes. A machine that cannot run it fails with the reason.
# Usage: tests/kms/kms.sh SCANFIT_INFO [BUILD_DIR [RELEASE]]   (as root)
#   RELEASE: bookworm (the default; RetroArch 1.14, Linux 6.1) or trixie
#   (RetroArch 1.20, Linux 6.12)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
info=$1
build=${2:-$here/../../build}/kms
release=${3:-bookworm}
failures=0
fail() { echo "FAIL: kms $release: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: kms $release: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "building the guest's root needs root (debootstrap and chroot)"
for tool in qemu-system-x86_64 debootstrap mkfs.ext4 busybox modprobe depmod dpkg-deb xz; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/test installs it)"
done
[ -x "$info" ] || die "$info is not a program"

mkdir -p "$build"
started=$(date +%s)
guest=$("$here/root.sh" "$build" "$release") || die "the guest could not be built"
root_s=$(($(date +%s) - started))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$work/payload
mkdir -p "$payload/edid"
cp "$here/guest.sh" "$here/base.cfg" "$payload/"

# NAME|ARGUMENTS|MODE: the fragment scanfit-info writes for the arguments
# (a single quoted --timings value is one argument), and the mode the CRTC
# must then have, worked out by hand: clock in kHz (RetroArch truncates
# the fragment's Hz), hdisplay hsync_start hsync_end htotal, vdisplay
# vsync_start vsync_end vtotal, and the flags (0x1 +hsync, 0x2 -hsync, 0x4
# +vsync, 0x8 -vsync, 0x10 interlace).
games=(
  # The start hook's fit for HDMI under KMS. 264 lines: the fewest whose
  # line rate at 59.185606 Hz reaches 15.625 kHz (15625 / 59.185606 =
  # 264.000). A blanking of 14.7 us is 0.22969 of that line, so the nominal
  # total is 1920 / 0.77031 = 2492.5; the nearest even total whose clock
  # 15,625 x total is whole kHz is 2496 (a multiple of 8), 39,000,000 Hz.
  # Its 576 blank pixels (14.769 us) scale the porches by 1.00471: 2.0 us
  # is 78.4 px, even 78; 4.7 us 184.2, even 184; 314 left. The monitor's
  # 0.064/0.192/1.024 ms are 1/3/16 lines; 40 - 3 - 17 = 20 spare lines
  # put 10 more in front: 11, 3, 26.
  "hdmi|-m generic_15 --fit --stack kms-hdmi --board pi4 320 224 59.185606|39000 1920 1998 2182 2496 224 235 238 264 0xa"
  # The start hook's fit for a Pi 5's DPI, the game's own width. 258 lines
  # (15625 / 60.606061 = 257.8); 258 x 60.606061 = 15,636.364 Hz =
  # 172,000 / 11, so a whole-kHz clock needs a total that is a multiple of
  # 11. The nominal total is 256 / (1 - 14.7e-6 x 15,636.364) = 332.4; the
  # nearest multiple, 330, makes 5,160,000 Hz (refresh 5,160,000 / (330 x
  # 258) = 60.606061). Its 74 blank pixels (14.341 us, x 0.97558): 2.0 us
  # is 10.07 px, 10; 4.7 us 23.66, 24; 40 left. Lines 1/3/16 as above; 34
  # - 3 - 17 = 14 spare, 7 more in front: 8, 3, 23.
  "dpi|-m generic_15 --fit --stack kms-dpi --board pi5 256 224 60.606061|5160 256 266 290 330 224 232 235 258 0xa"
  # As given: 2560 + 104 + 240 + 416 = 3320, 240 + 2 + 3 + 16 = 261,
  # positive horizontal and negative vertical sync; 51,991,200 Hz (3320 x
  # 261 x 60) is made as 51,991 kHz.
  "wide|--timings '2560 0 104 240 416 240 1 2 3 16 0 0 0 60 0 51991200 1'|51991 2560 2664 2904 3320 240 242 245 261 0x9"
  # As given, interlaced: 640 + 24 + 56 + 80 = 800 and a 525-line frame,
  # 45 blank lines. Per field RetroArch takes half the front porch (2) and
  # of the sync (3) and half the blanking in whole lines, 22, leaving a
  # back porch of 17; it doubles them: 480 + 4 = 484, 480 + 10 = 490 and
  # 480 + 44 = 524, so that vc4's fields of 262 and 263 lines give the
  # tube its 525.
  "interlaced|--timings '640 1 24 56 80 480 1 4 6 35 0 0 0 60 1 12587000 1'|12587 640 664 720 800 480 484 490 524 0x1a"
  # The fit of a 480-line game at 59.94 Hz, interlaced. The tube's frame
  # is odd: 523 lines, the fewest whose line rate reaches 15.625 kHz (521
  # makes 59.94 x 521 / 2 = 15,614 Hz), at 59.94 x 523 / 2 = 15,674.31 Hz.
  # The nominal total is 1920 / (1 - 14.7e-6 x 15,674.31) = 2494.8; 2495
  # needs 39,107,403 Hz and 2494 39,091,729, too far from a whole kHz, and
  # 2496 needs 39,123,077.8, 1.99 ppm from 39,123,000 Hz: 2 x 39,123,000 /
  # (2496 x 523) = 59.939881 Hz on the tube. Its 576 blank pixels scale the
  # porches by 1.00155: 78.4, 184.2, 314 left. The monitor's times are
  # 1/3/16 lines a field; the 43 blank lines of the frame leave 43 - 6 - 34
  # = 3 spare, under a whole line for each field's front (3 / 4): the
  # frame's porches and sync are 2, 6, 35. Per
  # field the fragment gives 1, 3 and 21 - 4 = 17, so RetroArch's mode is
  # 480 + 2 = 482, 480 + 8 = 488 and 480 + 42 = 522, and vc4's fields of
  # 261 and 262 lines give the tube its 523.
  "ntsc480i|-m generic_15 --fit 640 480 59.94|39123 1920 1998 2182 2496 480 482 488 522 0x1a"
  # scanfit's own 1920 240 60 0 2: 1920/80/224/321 (2545) by 240/2/3/16
  # (261) at 2545 x 261 x 60 = 39,854,700 Hz, made as 39,854 kHz.
  "own240|1920 240 60 0 2|39854 1920 2000 2224 2545 240 242 245 261 0xa"
)
for game in "${games[@]}"; do
  IFS='|' read -r name args _ <<<"$game"
  # The arguments are words, a quoted one kept whole.
  eval "set -- $args"
  "$info" -f retroarch -o "$payload/game-$name.cfg" "$@" ||
    die "scanfit-info -f retroarch $args failed"
done

# A game table's EDID, its first mode preferred; the table's modes as
# "W hss hse ht V vss vse vt kHz" from the 17 values of each fitted row.
printf '# name\twidth\theight\tfreq\n%s\n' \
  $'mslug\t320\t224\t59.185606' $'dkong\t256\t224\t60.606061' $'sf2\t384\t224\t59.637405' \
  $'smb\t256\t240\t60.098814' $'soccer\t320\t256\t50' >"$work/games.tsv"
"$info" -m generic_15 --fit -f edid -t "$work/games.tsv" -o "$payload/edid/crt.bin" >"$work/fits" ||
  die "the table's EDID was not written"
awk -F'\t' '$2 == "ok" { split($3, v, " ")
    printf "%d %d %d %d %d %d %d %d %d\n", v[1], v[1] + v[3], v[1] + v[3] + v[4],
      v[1] + v[3] + v[4] + v[5], v[6], v[6] + v[8], v[6] + v[8] + v[9], v[6] + v[8] + v[9] + v[10],
      v[16] / 1000 }' "$work/fits" | awk '!seen[$0]++' >"$work/table_modes"
read -r pw _ _ _ ph _ <"$work/table_modes"

started=$(date +%s)
"$here/boot.sh" "$guest" "$payload" "virtio-gpu-pci,edid=on,xres=$pw,yres=$ph" \
  "drm.edid_firmware=edid/crt.bin" >"$work/serial" 2>&1
boot_status=$?
vm_s=$(($(date +%s) - started))
tr -d '\r' <"$work/serial" | sed -n 's/^scanfit-kms: //p' | sed '/^done$/q' >"$work/results"
if ! grep -qx "done" "$work/results"; then
  tail -n 40 "$work/serial" >&2
  die "the guest did not finish (qemu status $boot_status): see its console above"
fi

if grep -q '^fail ' "$work/results"; then
  fail "the guest's start: $(grep '^fail ' "$work/results" | tr '\n' ' ')"
fi

# A state mode line: "NAME": vrefresh clock hdisplay hsync_start hsync_end
# htotal vdisplay vsync_start vsync_end vtotal type flags.
console=$(sed -n 's/^console //p' "$work/results")
[ -n "$console" ] || fail "no mode on the console's CRTC before RetroArch"
for game in "${games[@]}"; do
  IFS='|' read -r name _ want <<<"$game"
  fragment=$payload/game-$name.cfg
  got=$(sed -n "s/^mode game-$name //p" "$work/results")
  if [ -z "$got" ]; then
    fail "$name: RetroArch set no mode: $(grep -F "game-$name" "$work/results" | tr '\n' ' ')"
    continue
  fi
  read -r _ _ gclock ghd ghss ghse ght gvd gvss gvse gvt gtype gflags <<<"$got"
  have="$gclock $ghd $ghss $ghse $ght $gvd $gvss $gvse $gvt $gflags"
  [ "$have" = "$want" ] || fail "$name: the CRTC has [$have], not [$want]"
  [ "$gtype" = 0x0 ] || fail "$name: the mode's type is $gtype, not a mode of RetroArch's own (0x0)"
  replaced=$(sed -n "s/^replaced game-$name //p" "$work/results")
  [ -z "$replaced" ] || fail "$name: RetroArch replaced the mode with [$replaced]"
  # The frame and refresh the fragment's first line reports are the ones
  # the tube gets of the kernel's mode: an interlaced mode's fields are
  # half its lines and one more.
  interlaced=0 tube=$gvt
  [ $((gflags & 0x10)) -eq 0 ] || interlaced=1 tube=$((2 * (gvt / 2) + 1))
  read -r khz hz < <(awk -v c="$gclock" -v h="$ght" -v v="$tube" -v i="$interlaced" \
    'BEGIN { printf "%.3f %.6f\n", c / h, c * 1000 * (i ? 2 : 1) / (h * v) }')
  said=$(head -n 1 "$fragment")
  [[ $said == *": ${ghd}x$gvd "*", $tube lines"*", $khz kHz, $hz Hz"* ]] ||
    fail "$name: the fragment says [$said], the tube gets $tube lines at $khz kHz, $hz Hz"
  grep -qxF "video_refresh_rate = \"$hz\"" "$fragment" ||
    fail "$name: video_refresh_rate is not $hz, the refresh on the tube"
  back=$(sed -n "s/^back game-$name //p" "$work/results")
  [ "$back" = "$console" ] || fail "$name: after RetroArch the CRTC has [$back], not [$console]"
  echo "kms $release: $name: $got, $(sed -n "s/^after game-$name //p" "$work/results") after start"
done

# The connector's list: "WxH refresh hd hss hse ht vd vss vse vt kHz flags: ...; type: ..."
awk '/^connector-mode / { print $4, $5, $6, $7, $8, $9, $10, $11, $12 }' "$work/results" |
  sort >"$work/listed"
sort "$work/table_modes" >"$work/wanted"
cmp -s "$work/listed" "$work/wanted" ||
  fail "the connector lists [$(tr '\n' ',' <"$work/listed")], the table has [$(tr '\n' ',' <"$work/wanted")]"
preferred=$(awk '/^connector-mode .*type: preferred/ { print $4, $5, $6, $7, $8, $9, $10, $11, $12; exit }' \
  "$work/results")
[ "$preferred" = "$(head -n 1 "$work/table_modes")" ] ||
  fail "the preferred mode is [$preferred], not the table's first"
if grep -q '^connector-mode .*flags: .*[pP][hv]sync' "$work/results"; then
  fail "a listed mode has positive sync: $(grep -m1 'phsync\|pvsync' "$work/results")"
fi
echo "kms $release: connector: $(wc -l <"$work/listed") modes, as the table's EDID has them"
echo "kms $release: root image $(du -m --apparent-size "$guest.img" | cut -f1) MB ($(du -m "$guest.img" | cut -f1) MB used), ready in ${root_s} s; VM run ${vm_s} s"
[ "$failures" -eq 0 ] || exit 1
echo "kms $release: ok"
