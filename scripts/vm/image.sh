#!/usr/bin/env bash
# Makes the disk image of the emulated x86-64 machine that runs the 32-bit build where this kernel
# cannot execute 32-bit code: Debian bookworm with the i386 architecture, 32-bit and 64-bit Wine, a
# virtual display with a window manager, the tools of the end-to-end tests, and ctest. Debian's
# packages only, as root (debootstrap and a chroot).
#
# Prints the folder that holds vmlinuz, initrd.img and root.img. Idempotent: the image is cached in
# $VELMORA_VM_CACHE (default ~/.cache/velmora/vm), keyed by the content of this recipe, so a later
# run (or a fresh clone) reuses it and a changed recipe makes a new one. The second stage, bake.sh,
# adds ready Wine prefixes with one writable boot of the machine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ "$(id -u)" = 0 ] || { vm_log "making the image needs root (debootstrap, chroot)"; exit 1; }

suite=bookworm
mirror=http://deb.debian.org/debian
# What the guest runs: Wine for both architectures, X with a window manager, the end-to-end tests'
# tools, ctest and cpack (and the i686 strip that the release zip's cpack run calls).
packages=(
  linux-image-amd64
  wine wine32:i386 wine64
  xvfb xauth openbox xdotool x11-utils imagemagick fonts-dejavu-core
  python3 cmake binutils-mingw-w64-i686
)
# The initramfs only has to find the root disk: a short list of modules boots in seconds instead of
# the tens of seconds the default (every storage driver) costs under emulation.
initramfs_modules=(virtio_pci virtio_blk ext4 crc32c_generic)
image_size=24G # sparse: only what is written takes room

key=$(vm_base_key)
out=$vm_cache/base-$key
if [ -f "$out/ready" ]; then
    touch "$out/ready"
    echo "$out"
    exit 0
fi
mkdir -p "$vm_cache"
exec 9>"$vm_cache/base-$key.lock"
if ! flock -n 9; then
    vm_log "waiting for another build of this image to finish (lock $vm_cache/base-$key.lock)"
    flock 9
fi
if [ -f "$out/ready" ]; then
    echo "$out"
    exit 0
fi

start=$(vm_now)
work=$vm_cache/building-base-$key
rm -rf "$work" "$out"
mkdir -p "$work" "$vm_cache/debs"
root=$work/root
log=$work/build.log
vm_log "building the machine's image (a few minutes, mostly downloads; log: $log)"

# Everything below runs in a private mount namespace: the chroot's /proc, /sys and /dev go away
# with it, whatever happens to this script.
unshare --mount --propagation private bash -euo pipefail -s "$root" "$mirror" "$suite" "$vm_cache/debs" \
    "${initramfs_modules[*]}" "${packages[@]}" >"$log" 2>&1 <<'CHROOT' || { tail -n 30 "$log" >&2; vm_log "image build failed"; exit 1; }
root=$1 mirror=$2 suite=$3 debs=$4 modules=$5
shift 5
debootstrap --variant=minbase --include=kmod,procps --cache-dir="$debs" "$suite" "$root" "$mirror" </dev/null

cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
EOF
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/etc/initramfs-tools/conf.d"
echo MODULES=list >"$root/etc/initramfs-tools/conf.d/velmora"
tr ' ' '\n' <<<"$modules" >"$root/etc/initramfs-tools/modules"
echo velmora-vm >"$root/etc/hostname"

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/var/cache/apt/archives"
mount --bind "$debs" "$root/var/cache/apt/archives"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@" </dev/null; }
in_root dpkg --add-architecture i386
in_root apt-get update -q
# Two i386 triggers (glib-compile-schemas, gio-querymodules) cannot run in this chroot when the host
# kernel lacks 32-bit support; they print "Exec format error" and are harmless.
in_root apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "$@"
# The downloaded packages stay in the cache folder for the next build of a changed recipe.
umount "$root/var/cache/apt/archives"
rm -f "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*_Packages
rm -f "$root/usr/sbin/policy-rc.d"
CHROOT

# PID 1 of the machine: mounts what every job needs, runs job.sh from the second disk, powers off.
cat >"$root/usr/local/sbin/velmora-boot" <<'BOOT'
#!/bin/sh
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin
export PATH HOME=/root LANG=C.UTF-8
# The initramfs hands over /sys, /dev and /proc already mounted.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm /job
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname velmora-vm
status=1
if mount -o ro /dev/vdb /job; then
    bash /job/job.sh
    status=$?
fi
echo "velmora-boot: job exited with $status"
# Nothing may keep the root file system busy: a clean, read-only root before power-off leaves its
# journal clean for the next boot.
kill -TERM -1 2>/dev/null
sleep 1
kill -KILL -1 2>/dev/null
umount /job 2>/dev/null
sync
mount -o remount,ro / 2>/dev/null
sync
echo o >/proc/sysrq-trigger
sleep 30
BOOT
chmod +x "$root/usr/local/sbin/velmora-boot"

mkdir -p "$work/out"
kernel=$(ls "$root"/boot/vmlinuz-* | sort -V | tail -n 1)
initrd=$(ls "$root"/boot/initrd.img-* | sort -V | tail -n 1)
cp "$kernel" "$work/out/vmlinuz"
cp "$initrd" "$work/out/initrd.img"
truncate -s "$image_size" "$work/out/root.img"
mkfs.ext4 -q -L velmora-root -d "$root" "$work/out/root.img" >>"$log" 2>&1
cp "$log" "$work/out/build.log"
if grep -q " $root" /proc/mounts; then
    vm_log "something is still mounted under $root; leaving it"
    exit 1
fi
rm -rf "$root"
mv "$work/out" "$out"
rm -rf "$work"
touch "$out/ready"
vm_log "image ready in $(($(vm_now) - start)) s: $out"
echo "$out"
