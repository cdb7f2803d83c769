#!/usr/bin/env bash
# Builds the guest of one Debian release once: a minimal root with
# RetroArch, Mesa's software renderer and modetest, packed as an ext4
# image, and the release's own kernel beside it with the modules the
# initramfs loads, unpacked, in the order they load. Both are kept under
# DIR and named after the release and a hash of the package list and this
# script, so a second run reuses them.
# Usage: tests/kms/root.sh DIR RELEASE   (prints the guest's path: PATH.img
#   is the root, PATH.kernel/ holds vmlinuz, modules.list and modules/)
# Needs root (debootstrap, chroot), debootstrap, mkfs.ext4, depmod and xz.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1 suite=$2
case $suite in
  '' | *[!a-z]*) echo "root.sh: $suite: not a release's code name" >&2; exit 1 ;;
esac
packages="retroarch libgl1-mesa-dri libgbm1 libegl-mesa0 libegl1 libgl1 libgles2 libdrm-tests kmod busybox"
# What the initramfs loads before the root is there: the disk, its file
# system, and both display drivers.
modules="virtio_pci virtio_blk ext4 virtio-gpu bochs"

key=$( (echo "$suite $packages $modules"; cat "$here/root.sh") | sha256sum | cut -c1-16)
guest=$dir/$suite-$key
if [ -s "$guest.img" ] && [ -s "$guest.kernel/modules.list" ]; then
  echo "$guest"
  exit 0
fi

# The mirror apt already uses, with the release's suite: no other host
# need be reachable, and debootstrap checks the release against Debian's
# keyring.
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
# The kernel is the release's own, fetched by the root's apt (so from the
# same archive) but only unpacked, outside the root: installing it would
# build an initramfs the test does not use.
mkdir -p "$tree/tmp/kernel"
# shellcheck disable=SC2086 # the list is words
chroot "$tree" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
  "apt-get update -qq && apt-get install -y -qq --no-install-recommends $packages && apt-get clean &&
   image=\$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1) &&
   [ -n \"\$image\" ] && cd /tmp/kernel && apt-get download -qq \"\$image\"" \
  >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; exit 1; }
for m in dev/pts dev sys proc; do umount -l "$tree/$m"; done

kernel=$work/kernel
mkdir -p "$kernel/unpacked" "$kernel/modules"
dpkg-deb -x "$tree"/tmp/kernel/linux-image-*.deb "$kernel/unpacked"
rm -rf "$tree/tmp/kernel"
vmlinuz=$(printf '%s\n' "$kernel"/unpacked/boot/vmlinuz-* | head -n 1)
[ -f "$vmlinuz" ] || { echo "root.sh: the $suite kernel package holds no vmlinuz" >&2; exit 1; }
version=${vmlinuz##*/vmlinuz-}
# depmod and modprobe look under DIR/lib/modules; a release whose kernel
# package keeps them under /usr (merged) is linked there.
if [ ! -d "$kernel/unpacked/lib/modules" ] && [ -d "$kernel/unpacked/usr/lib/modules" ]; then
  mkdir -p "$kernel/unpacked/lib"
  ln -s ../usr/lib/modules "$kernel/unpacked/lib/modules"
fi
depmod -b "$kernel/unpacked" "$version"
# shellcheck disable=SC2086 # the list is words
for m in $modules; do
  modprobe -d "$kernel/unpacked" -S "$version" --show-depends "$m"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' |
  # The emulated CPU lacks SSE 4.2; ext4 takes the generic crc32c after it.
  grep -v '/crc32c-intel\.ko' >"$kernel/paths"
[ -s "$kernel/paths" ] || { echo "root.sh: modprobe lists no modules for $version" >&2; exit 1; }
# busybox's insmod takes plain modules only: a release that compresses
# them (trixie's are .ko.xz) has them unpacked here.
while read -r ko; do
  name=${ko##*/}
  case $name in
    *.ko) cp "$ko" "$kernel/modules/$name" ;;
    *.ko.xz) xz -dc "$ko" >"$kernel/modules/${name%.xz}" ;;
    *) echo "root.sh: $ko: a module packed in a way this test cannot unpack" >&2; exit 1 ;;
  esac
  echo "${name%.xz}"
done <"$kernel/paths" >"$kernel/modules.list"
cp "$vmlinuz" "$kernel/vmlinuz"
rm -rf "$kernel/unpacked" "$kernel/paths"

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
# Guests of an older package list or script are of no more use, nor are
# root images of the one release this test once had.
for old in "$dir/$suite"-* "$dir"/root-*.img; do
  case $old in "$guest".*) ;; *) rm -rf "$old" ;; esac
done
rm -rf "$guest.kernel"
mv "$kernel" "$guest.kernel"
mv "$work/root.img" "$guest.img"
echo "root.sh: built $suite's guest ($version) from $((kb / 1024)) MB in $(($(date +%s) - start)) s" >&2
echo "$guest"
