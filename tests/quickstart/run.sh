#!/usr/bin/env bash
# The README's quick start, run as a new user would run it: a clean Debian
# arm64 root under qemu-user, the arm64 package, the "sh" blocks of the
# README's "Quick start" section in order as the launcher's user (with
# Debian's sudo), then one game launched through the installed hooks the
# way the launcher calls them, with stand-ins for the Pi's display tools.
# Usage: tests/quickstart/run.sh ARM64_DEB [RELEASE]
#   RELEASE: the Debian release of the root, bookworm (the default) or
#   trixie, from the archive in the host's apt sources.
set -euo pipefail
deb=$(realpath "$1")
release=${2:-bookworm}
case $release in
  '' | *[!a-z]*) echo "quick start: $release: not a release's code name" >&2; exit 1 ;;
esac
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/debian-mirror.sh"

fail() {
  echo "quick start: $*" >&2
  exit 1
}

# arm64 programs run through qemu-user's binfmt entry, which the chroot
# needs preloaded (flag F), as Debian's qemu-user-static registers it.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    fail "cannot mount $binfmt, so no arm64 program can run here"
fi
# Our own entry, found before any other (the kernel tries the newest
# first), also takes the credentials from the program run (flag C), so that
# sudo is setuid as on the Pi; it goes again when the test ends.
entry=scanfit-quickstart-aarch64
[ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
sed -e "s/^:qemu-aarch64:/:$entry:/" -e 's/:[A-Z]*$/:PCF/' /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register" 2>/dev/null ||
  fail "cannot register qemu-aarch64 with binfmt_misc (is qemu-user-static installed?)"

# The clean root, built once: debootstrap's minimal system and sudo.
cache=$top/build/quickstart
packages=sudo
image=$cache/$release-arm64-minbase-$packages.tar
root=$cache/root-$release
cleanup() {
  [ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
  for m in dev/pts dev proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  return 0
}
trap cleanup EXIT
if [ ! -f "$image" ]; then
  mkdir -p "$cache"
  build=$cache/build-$release
  rm -rf "$build"
  mirror=$(debian_mirror) || fail "no archive to build the root from"
  echo "== quick start: building a Debian $release arm64 root from $mirror"
  debootstrap --arch=arm64 --variant=minbase "$release" "$build" "$mirror" >"$cache/debootstrap-$release.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap-$release.log" >&2; fail "debootstrap $release failed"; }
  chroot "$build" apt-get install -y -qq --no-install-recommends "$packages" >/dev/null
  chroot "$build" apt-get clean
  tar -C "$build" -cf "$image.part" .
  mv "$image.part" "$image"
  rm -rf "$build"
fi
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$image"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

in_root() { chroot "$root" "$@"; }
as_pi() { chroot "$root" su - pi -c "$1"; }

# A Pi of a RetroPie-style layout: the user pi, allowed sudo, the
# launcher's hook directory and a ROM; the display tools stand-ins that
# note each call.
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
in_root useradd -m -s /bin/bash pi
echo 'pi ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/pi"
mkdir -p "$root/opt/retropie/configs/all" "$root/home/pi/RetroPie/roms/arcade"
: >"$root/home/pi/RetroPie/roms/arcade/mslug.zip"
in_root chown -R pi:pi /opt/retropie/configs /home/pi/RetroPie
for tool in vcgencmd tvservice fbset; do
  printf '#!/bin/sh\necho "%s $*" >>/tmp/display-calls\n' "$tool" >"$root/usr/bin/$tool"
  chmod 755 "$root/usr/bin/$tool"
done
cp "$deb" "$root/home/pi/"
in_root chown pi:pi "/home/pi/${deb##*/}"

# The README's own commands, as the user types them.
awk '/^## Quick start/ { on = 1; next } on && /^## / { exit }
     on && /^```sh$/ { code = 1; next } code && /^```$/ { code = 0; next } code { print }' \
  "$top/README.md" >"$root/home/pi/quickstart.sh"
[ -s "$root/home/pi/quickstart.sh" ] || fail "the README has no sh blocks under \"## Quick start\""
echo "== quick start: running the README's commands on $release"
sed 's/^/  /' "$root/home/pi/quickstart.sh"
as_pi 'set -e; . ./quickstart.sh' || fail "a command of the quick start failed"

# A launch, as runcommand makes it: from one launcher process, the start
# hook with the system, the emulator, the ROM and the command, then the
# end hook (the trailing "true" keeps the shell from running the end hook
# in its own place, as the launcher, which goes on after it, never does).
rom=/home/pi/RetroPie/roms/arcade/mslug.zip
command="/opt/retropie/emulators/mame/mame mslug"
hooks=/opt/retropie/configs/all
rm -f "$root/tmp/display-calls" "$root/tmp/start-calls"
as_pi "$hooks/runcommand-onstart.sh arcade mame $rom '$command' || exit 1
mv /tmp/display-calls /tmp/start-calls
$hooks/runcommand-onend.sh arcade mame $rom '$command' || exit 2
true" || fail "the $([ $? -eq 1 ] && echo start || echo end) hook failed"
calls=$(cat "$root/tmp/start-calls" 2>/dev/null || true)
printf '%s\n' "$calls" | sed 's/^/  start hook: /'
grep -q '^vcgencmd hdmi_timings 1920 1 [0-9]* [0-9]* [0-9]* 224 ' <<<"$calls" ||
  fail "the start hook set no timing for the game's 224 lines"
grep -q '^tvservice ' <<<"$calls" || fail "the start hook did not switch the output"
calls=$(cat "$root/tmp/display-calls" 2>/dev/null || true)
printf '%s\n' "$calls" | sed 's/^/  end hook: /'
# Back to the table's default row, the front end's 320 x 240 at 60 Hz.
grep -q '^vcgencmd hdmi_timings 1920 1 [0-9]* [0-9]* [0-9]* 240 ' <<<"$calls" ||
  fail "the end hook did not bring the front end's mode back"
echo "== quick start: passed on $release"
