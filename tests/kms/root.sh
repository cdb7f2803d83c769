#!/usr/bin/env bash
# Builds the guest's root file system once: a minimal Debian with
# RetroArch, Mesa's software renderer and modetest, packed as an ext4
# image. The image is kept under DIR and named after a hash of the
# package list and this script, so a second run reuses it.
# Usage: tests/kms/root.sh DIR    (prints the image's path)
# Needs root (debootstrap, chroot), debootstrap and mkfs.ext4.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
# The host's own release, whose mirror is in its apt sources.
# shellcheck source=/dev/null
suite=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
suite=${suite:-bookworm}
packages="retroarch libgl1-mesa-dri libgbm1 libegl-mesa0 libegl1 libgl1 libgles2 libdrm-tests kmod busybox"

key=$( (echo "$suite $packages"; cat "$here/root.sh") | sha256sum | cut -c1-16)
image=$dir/root-$key.img
if [ -s "$image" ]; then
  echo "$image"
  exit 0
fi

# The mirror apt already uses: no other host need be reachable.
# shellcheck source=SCRIPTDIR/../../scripts/debian-mirror.sh
. "$here/../../scripts/debian-mirror.sh"
url=$(debian_mirror) || exit 1

mkdir -p "$dir"
work=$(mktemp -d "$dir/root-build.XXXXXX")
tree=$work/tree
cleanup() {
  for m in dev/pts dev sys proc; do
    mountpoint -q "$tree/$m" 2>/dev/null && umount -l "$tree/$m"
  done
  rm -rf "$work"
}
trap cleanup EXIT

start=$(date +%s)
echo "root.sh: debootstrap $suite from $url" >&2
debootstrap --variant=minbase "$suite" "$tree" "$url" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
mount --bind /proc "$tree/proc"
mount --bind /sys "$tree/sys"
mount --bind /dev "$tree/dev"
mount --bind /dev/pts "$tree/dev/pts"
printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
chmod 755 "$tree/usr/sbin/policy-rc.d"
# shellcheck disable=SC2086 # the list is words
chroot "$tree" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
  "apt-get update -qq && apt-get install -y -qq --no-install-recommends $packages && apt-get clean" \
  >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; exit 1; }
for m in dev/pts dev sys proc; do umount -l "$tree/$m"; done
# Nothing the test reads: fonts (RetroArch's menu draws its own), documents,
# manual pages, translations.
rm -rf "$tree"/usr/share/fonts/truetype/noto "$tree"/usr/share/doc "$tree"/usr/share/man \
  "$tree"/usr/share/locale "$tree"/usr/share/info "$tree"/var/lib/apt/lists/*
mkdir -p "$tree/usr/lib/firmware/edid"

kb=$(du -sk "$tree" | cut -f1)
size_mb=$((kb * 13 / 10 / 1024 + 64))
# Quiet as it is, it still names each file it copies: kept off the image's path.
mkfs.ext4 -q -F -d "$tree" "$work/root.img" "${size_mb}M" >"$work/mkfs.log" 2>&1 ||
  { tail -n 20 "$work/mkfs.log" >&2; exit 1; }
mv "$work/root.img" "$image"
# Images of an older package list or script are of no more use.
for old in "$dir"/root-*.img; do
  [ "$old" = "$image" ] || rm -f "$old"
done
echo "root.sh: built $image from $((kb / 1024)) MB in $(($(date +%s) - start)) s" >&2
echo "$image"
