# Sourced by every job that runs inside the emulated machine (as /job/guest-lib.sh): mounts the
# results share, copies what the job prints there, and writes the job's status at its end.
set -uo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin LANG=C.UTF-8 HOME=/root
guest_t0=$(date +%s)
modprobe 9pnet_virtio 2>/dev/null
modprobe 9p 2>/dev/null
mkdir -p /results
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 results /results; then
    echo "guest: the results share could not be mounted"
    exit 1
fi
exec > >(tee -a /results/job.log) 2>&1

# Seconds since the job began, for the phase times it prints.
guest_elapsed() { echo $(($(date +%s) - guest_t0)); }
guest_phase() { echo "== guest: $* (at $(guest_elapsed) s)"; }
guest_finish() {
    echo "$1" >/results/status
    sync
    exit "$1"
}
