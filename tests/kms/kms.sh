#!/usr/bin/env bash
# RetroArch and the kernel take scanfit-info's timings as it reports them:
# boots Debian's kernel in QEMU (software emulation) with a virtio-gpu
# display on a Debian root holding Debian's retroarch, Mesa's software
# renderer and modetest; runs RetroArch with the fragment `-f retroarch`
# wrote for a 15 kHz game, a 31 kHz one and an interlaced one; reads the
# CRTC's mode back from debugfs while RetroArch runs and compares it field
# by field with the reported timing; and, with a multi-mode EDID from a
# game table loaded through drm.edid_firmware, compares the connector's
# mode list with the table's modes. A machine that cannot run it fails
# with the reason.
# Usage: tests/kms/kms.sh SCANFIT_INFO [BUILD_DIR]   (as root)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
info=$1
build=${2:-$here/../../build}/kms
failures=0
fail() { echo "FAIL: kms: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: kms: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "building the guest's root needs root (debootstrap and chroot)"
for tool in qemu-system-x86_64 debootstrap mkfs.ext4 busybox modprobe; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/test installs it)"
done
ls /boot/vmlinuz-* >/dev/null 2>&1 || die "no kernel in /boot (linux-image-amd64)"
[ -x "$info" ] || die "$info is not a program"

mkdir -p "$build"
started=$(date +%s)
root=$("$here/root.sh" "$build") || die "the guest's root could not be built"
root_s=$(($(date +%s) - started))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$work/payload
mkdir -p "$payload/edid"
cp "$here/guest.sh" "$here/base.cfg" "$payload/"

# NAME ARGUMENTS: the fragment scanfit-info writes, whose seventeen values
# are the timing it reports for RetroArch. Fitted ones have whole-kHz
# clocks; scanfit's own 1920 240 60 0 2 has 39,854,700 Hz, which RetroArch
# truncates.
games=(
  "mslug -m generic_15 --fit 320 224 59.185606"
  "vga480 -m arcade_31 --fit 640 480 59.940000"
  "ntsc480i -m generic_15 --fit 640 480 59.940000"
  "own240 1920 240 60 0 2"
)
for game in "${games[@]}"; do
  read -r name args <<<"$game"
  # shellcheck disable=SC2086 # the arguments are words
  "$info" -f retroarch -o "$payload/game-$name.cfg" $args ||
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
"$here/boot.sh" "$root" "$payload" "virtio-gpu-pci,edid=on,xres=$pw,yres=$ph" \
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
  read -r name _ <<<"$game"
  fragment=$payload/game-$name.cfg
  read -r ha _ hfp hs hbp va _ vfp vs vbp _ _ _ _ interlaced clock _ <<<"$(
    sed -n 's/^crt_switch_timings = "\(.*\)"$/\1/p' "$fragment")"
  got=$(sed -n "s/^mode game-$name //p" "$work/results")
  if [ -z "$got" ]; then
    fail "$name: RetroArch set no mode: $(grep -F "game-$name" "$work/results" | tr '\n' ' ')"
    continue
  fi
  # RetroArch truncates the clock to kHz and doubles an interlaced
  # timing's vertical porch and sync; its flags are negative sync on both
  # axes (0x2 | 0x8) and interlace (0x10).
  k=1 flags=0xa
  [ "$interlaced" = 1 ] && k=2 flags=0x1a
  vss=$((va + k * vfp)) vse=$((va + k * (vfp + vs))) vt=$((va + k * (vfp + vs + vbp)))
  ht=$((ha + hfp + hs + hbp))
  want="$((clock / 1000)) $ha $((ha + hfp)) $((ha + hfp + hs)) $ht $va $vss $vse $vt 0x0 $flags"
  read -r _ _ gclock ghd ghss ghse ght gvd gvss gvse gvt gtype gflags <<<"$got"
  have="$gclock $ghd $ghss $ghse $ght $gvd $gvss $gvse $gvt $gtype $gflags"
  [ "$have" = "$want" ] || fail "$name: the CRTC has [$have], scanfit-info [$want]"
  # The frame and refresh the fragment's first line reports are the ones
  # the tube gets of the kernel's mode: an interlaced mode's fields are
  # half its lines and one more.
  tube=$gvt
  [ "$interlaced" = 1 ] && tube=$((2 * (gvt / 2) + 1))
  read -r khz hz < <(awk -v c="$gclock" -v h="$ght" -v v="$tube" -v i="$interlaced" \
    'BEGIN { printf "%.3f %.6f\n", c / h, c * 1000 * (i ? 2 : 1) / (h * v) }')
  said=$(head -n 1 "$fragment")
  [[ $said == *": ${ha}x$va "*", $tube lines"*", $khz kHz, $hz Hz"* ]] ||
    fail "$name: the fragment says [$said], the tube gets $tube lines at $khz kHz, $hz Hz"
  grep -qxF "video_refresh_rate = \"$hz\"" "$fragment" ||
    fail "$name: video_refresh_rate is not $hz, the refresh on the tube"
  back=$(sed -n "s/^back game-$name //p" "$work/results")
  [ "$back" = "$console" ] || fail "$name: after RetroArch the CRTC has [$back], not [$console]"
  echo "kms: $name: $got, $(sed -n "s/^after game-$name //p" "$work/results") after start"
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
echo "kms: connector: $(wc -l <"$work/listed") modes, as the table's EDID has them"
echo "kms: root image $(du -m --apparent-size "$root" | cut -f1) MB ($(du -m "$root" | cut -f1) MB used), ready in ${root_s} s; VM run ${vm_s} s"
[ "$failures" -eq 0 ] || exit 1
echo "kms: ok"
