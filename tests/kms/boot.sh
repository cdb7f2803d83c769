#!/usr/bin/env bash
# Boots Debian's kernel in QEMU (software emulation, one CPU) on the guest
# root, with the test's files in the initramfs, and writes the serial
# console to standard output. The root image is opened with -snapshot, so
# the guest changes nothing in it.
# Usage: tests/kms/boot.sh ROOT_IMAGE PAYLOAD_DIR DEVICE [KERNEL_ARGS]
#   DEVICE: a -device value, such as virtio-gpu-pci,edid=on,xres=1280,yres=1024
#   PAYLOAD_DIR: guest.sh, base.cfg, game-*.cfg; an edid/ directory in it
#   goes where the kernel's firmware loader looks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1 payload=$2 device=$3 args=${4:-}

kernel=$(printf '%s\n' /boot/vmlinuz-* | sort -V | tail -n 1)
[ -f "$kernel" ] || { echo "boot.sh: no kernel in /boot" >&2; exit 1; }
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || { echo "boot.sh: no modules for $version" >&2; exit 1; }
busybox=$(command -v busybox) || { echo "boot.sh: busybox is missing" >&2; exit 1; }
# The initramfs has no C library: busybox-static's.
readelf -d "$busybox" 2>&1 | grep -q 'There is no dynamic section' ||
  { echo "boot.sh: $busybox is not static (busybox-static)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ramfs=$work/ramfs
mkdir -p "$ramfs"/{bin,proc,sys,dev,modules,payload,lib/firmware/edid}
cp "$busybox" "$ramfs/bin/busybox"
for tool in sh mount insmod sleep cat basename mkdir cp switch_root poweroff echo; do
  ln -s busybox "$ramfs/bin/$tool"
done
for m in virtio_pci virtio_blk ext4 virtio-gpu bochs; do
  modprobe -S "$version" --show-depends "$m"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' |
  # The emulated CPU lacks SSE 4.2; ext4 takes the generic crc32c after it.
  grep -v '/crc32c-intel\.ko' >"$work/modules"
[ -s "$work/modules" ] || { echo "boot.sh: modprobe lists no modules for $version" >&2; exit 1; }
while read -r ko; do cp "$ko" "$ramfs/modules/"; done <"$work/modules"
sed 's|.*/||' "$work/modules" >"$ramfs/modules.list"
cp "$here/init" "$ramfs/init"
chmod 755 "$ramfs/init"
cp -r "$payload"/. "$ramfs/payload/"
if [ -d "$payload/edid" ]; then
  cp "$payload"/edid/* "$ramfs/lib/firmware/edid/"
fi
(cd "$ramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd"

timeout 300 qemu-system-x86_64 -accel tcg -smp 1 -m 1024 -no-reboot -nodefaults -vga none \
  -display none -serial stdio -monitor none -snapshot \
  -device "$device" \
  -drive "file=$root,if=virtio,format=raw" \
  -kernel "$kernel" -initrd "$work/initrd" \
  -append "console=ttyS0 quiet panic=-1 $args" </dev/null
