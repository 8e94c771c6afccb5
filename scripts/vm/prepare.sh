#!/usr/bin/env bash
# Makes the emulated machine ready to run jobs and prints the folder of its image: the base image
# (image.sh) with the Wine prefixes added by one writable boot (bake.sh). Both stages are cached
# outside the clone, each keyed by its recipe; a cached stage costs nothing.
#
#   prepare.sh [LOG_DIR]     # the build log and the baking boot's console go to LOG_DIR
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
logs=${1:-$vm_cache/logs}
mkdir -p "$logs"

t=$(vm_now)
base=$(bash "$vm_dir/image.sh") || exit 1
vm_log "base image: $base ($(($(vm_now) - t)) s)"

key=$(vm_baked_key)
out=$vm_cache/baked-$key
if [ -f "$out/ready" ]; then
    touch "$out/ready"
    echo "$out"
    exit 0
fi
exec 9>"$vm_cache/baked-$key.lock"
if ! flock -n 9; then
    vm_log "waiting for another run that prepares this image (lock $vm_cache/baked-$key.lock)"
    flock 9
fi
if [ -f "$out/ready" ]; then
    echo "$out"
    exit 0
fi

t=$(vm_now)
work=$vm_cache/baking-$key
rm -rf "$work"
mkdir -p "$work/job" "$work/results"
cp --sparse=always "$base/root.img" "$work/root.img"
cp "$base/vmlinuz" "$base/initrd.img" "$work/"
cp "$vm_dir/bake.sh" "$work/job/job.sh"
cp "$vm_dir/guest-lib.sh" "$work/job/"
vm_log "making the Wine prefixes in the machine (one boot; console: $logs/vm-bake-console.log)"
bash "$vm_dir/boot.sh" "$work" "$work/job" "$work/results" "$logs/vm-bake-console.log" 3000 --writable
rc=$?
cp "$work/results/"*.log "$logs/" 2>/dev/null
if [ $rc -ne 0 ]; then
    vm_log "making the prefixes failed ($rc); see $logs/vm-bake-console.log and $logs/job.log"
    exit 1
fi
rm -rf "$work/job" "$work/results"
mv "$work" "$out"
touch "$out/ready"
vm_log "prefixes made in $(($(vm_now) - t)) s: $out"

# Stages that no run has used for a week go: each holds gigabytes.
find "$vm_cache" -maxdepth 2 -name ready -mtime +7 -printf '%h\n' 2>/dev/null | while read -r old; do
    vm_log "removing the unused $old"
    rm -rf "$old"
done
echo "$out"
