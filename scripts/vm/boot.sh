#!/usr/bin/env bash
# Boots the emulated x86-64 machine once, headless, to run one job, and powers it off.
#
#   boot.sh IMAGE_DIR JOB_DIR RESULTS_DIR CONSOLE_LOG LIMIT_SECONDS [--writable]
#
# IMAGE_DIR holds vmlinuz, initrd.img and root.img (image.sh, prepare.sh). JOB_DIR becomes a
# read-only disk that the guest mounts at /job; its job.sh runs as root once the machine is up.
# RESULTS_DIR is shared writable with the guest at /results (9p). The root disk is opened in
# snapshot mode, so the cached image never changes, unless --writable. The machine has no network.
#
# Exits with the job's status (which the job writes to /results/status), or 124 when the machine
# was still running at LIMIT_SECONDS and was killed, or 125 when it stopped without a status.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ $# -ge 5 ] || { echo "usage: boot.sh IMAGE_DIR JOB_DIR RESULTS_DIR CONSOLE_LOG LIMIT_SECONDS [--writable]" >&2; exit 2; }
image=$1 job=$2 results=$3 console=$4 limit=$5
snapshot=on
[ "${6:-}" = --writable ] && snapshot=off
[ -f "$job/job.sh" ] || { vm_log "no job.sh in $job"; exit 2; }
mkdir -p "$results" "$(dirname "$console")"
rm -f "$results/status"

# The job's files as a disk of their own: a few seconds to make, and read at disk speed in the
# guest (a 9p share is an order of magnitude slower for bulk reads).
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-vm.XXXXXX")
trap 'rm -rf "$work"' EXIT
kib=$(du -sk --apparent-size "$job" | cut -f1)
truncate -s $(((kib * 5 / 4 + 65536) * 1024)) "$work/job.img"
if ! mkfs.ext4 -q -E root_owner=0:0 -d "$job" "$work/job.img"; then
    vm_log "could not make the job disk from $job"
    exit 2
fi

# TCG: this machine has no KVM. SMAP must stay off: with it every 32-bit Wine process crashed the
# guest kernel on Wine's 32-bit iret.
cmd=(qemu-system-x86_64 -accel tcg,thread=multi -cpu max,smap=off -smp 2 -m "${VELMORA_VM_MEMORY:-4G}"
    -display none -vga none -no-reboot -nic none -monitor none -serial "file:$console"
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img"
    -append "console=ttyS0 root=/dev/vda rw init=/usr/local/sbin/velmora-boot panic=-1 loglevel=4"
    -drive "file=$image/root.img,if=virtio,format=raw,snapshot=$snapshot"
    -drive "file=$work/job.img,if=virtio,format=raw,readonly=on"
    -fsdev "local,id=results,path=$results,security_model=none"
    -device "virtio-9p-pci,fsdev=results,mount_tag=results")

# A hung guest is killed at the limit; the job's own time limits end well before it.
timeout --kill-after=20 "$limit" "${cmd[@]}" </dev/null >"$work/qemu.out" 2>&1
rc=$?
if [ -s "$work/qemu.out" ]; then
    cat "$work/qemu.out" >>"$console"
fi
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    vm_log "the machine was still running after $limit s and was stopped; its console: $console"
    exit 124
fi
if [ ! -f "$results/status" ]; then
    vm_log "the machine stopped (qemu exit $rc) without its job's status; its console: $console"
    tail -n 20 "$console" >&2
    exit 125
fi
exit "$(cat "$results/status")"
