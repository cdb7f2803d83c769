#!/usr/bin/env bash
# Boots a guest's own kernel in QEMU (software emulation, one CPU) on its
# root, with the test's files in the initramfs, and writes the serial
# console to standard output. The root image is opened with -snapshot, so
# the guest changes nothing in it.
# Usage: tests/kms/boot.sh GUEST PAYLOAD_DIR DEVICE [KERNEL_ARGS]
#   GUEST: the path root.sh prints (GUEST.img, GUEST.kernel/)
#   KMS_MONITOR in the environment: a -monitor value (default none), for a
#   test that asks QEMU for a screen dump.
#   DEVICE: a -device value, such as virtio-gpu-pci,edid=on,xres=1280,yres=1024
#   PAYLOAD_DIR: guest.sh, base.cfg, game-*.cfg; an edid/ directory in it
#   goes where the kernel's firmware loader looks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
guest=$1 payload=$2 device=$3 args=${4:-}
root=$guest.img kernel=$guest.kernel

if [ ! -f "$root" ] || [ ! -f "$kernel/vmlinuz" ] || [ ! -s "$kernel/modules.list" ]; then
  echo "boot.sh: $guest: no guest there (tests/kms/root.sh builds it)" >&2
  exit 1
fi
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
cp "$kernel"/modules/*.ko "$ramfs/modules/"
cp "$kernel/modules.list" "$ramfs/modules.list"
cp "$here/init" "$ramfs/init"
chmod 755 "$ramfs/init"
cp -r "$payload"/. "$ramfs/payload/"
if [ -d "$payload/edid" ]; then
  cp "$payload"/edid/* "$ramfs/lib/firmware/edid/"
fi
(cd "$ramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd"

timeout 300 qemu-system-x86_64 -accel tcg -smp 1 -m 1024 -no-reboot -nodefaults -vga none \
  -display none -serial stdio -monitor "${KMS_MONITOR:-none}" -snapshot \
  -device "$device" \
  -drive "file=$root,if=virtio,format=raw" \
  -kernel "$kernel/vmlinuz" -initrd "$work/initrd" \
  -append "console=ttyS0 quiet panic=-1 $args" </dev/null
