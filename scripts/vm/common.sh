# Shared by the scripts of the emulated machine: where its cache lives and how its entries are keyed.
# Sourced, not run.

# Outside the clone, so that a fresh clone (CI makes one for every run) finds what an earlier run built.
vm_cache=${VELMORA_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/vm}
vm_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A key made from the content of the given files: a changed recipe gets a new cache entry.
vm_key() { cat "$@" | sha256sum | cut -c1-16; }

# The base image: Debian and its packages. The baked image adds the Wine prefixes to it.
vm_base_key() { vm_key "$vm_dir/image.sh"; }
vm_baked_key() { { vm_base_key; cat "$vm_dir/bake.sh" "$vm_dir/guest-lib.sh"; } | sha256sum | cut -c1-16; }

vm_log() { printf 'vm: %s\n' "$*" >&2; }

# Seconds since the epoch, to print phase times.
vm_now() { date +%s; }
