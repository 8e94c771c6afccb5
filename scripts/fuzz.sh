#!/usr/bin/env bash
# Runs every fuzz target (clang, libFuzzer, ASan and UBSan: the `fuzz` preset) for MINUTES each,
# two at a time, and reports executions, coverage and corpus size per target.
#
#   bash scripts/fuzz.sh [MINUTES] [TARGET...]     # default: 30 minutes, every target
#   bash scripts/fuzz.sh --seconds N [TARGET...]   # the test command's short run
#
# Each target keeps its corpus between runs outside the source tree, in $VELMORA_FUZZ_CORPUS
# (default ~/.cache/velmora/fuzz-corpus/TARGET), seeded from fuzz/seeds, the project's own image and
# form files and ../shared/testdata. A target whose format has a dictionary gets it (fuzz/dict).
# Targets run in fork mode, so a finding does not end the run: every crash, leak, timeout or
# out-of-memory input is kept in $VELMORA_FUZZ_FINDINGS/TARGET (default build/fuzz-findings) and
# fails the target. Logs go to $VELMORA_FUZZ_LOGS (default build/fuzz-logs); at most
# $VELMORA_FUZZ_PARALLEL targets (default 2) run at once. Ends with "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=1800
if [ "${1:-}" = "--seconds" ]; then
    seconds=$2
    shift 2
elif [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$(($1 * 60))
    shift
fi
parallel=${VELMORA_FUZZ_PARALLEL:-2}
corpus_root=${VELMORA_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/fuzz-corpus}
logs=${VELMORA_FUZZ_LOGS:-$root/build/fuzz-logs}
findings_root=${VELMORA_FUZZ_FINDINGS:-$root/build/fuzz-findings}
mkdir -p "$logs" "$corpus_root" "$findings_root" "$root/build"
# A folder of this run's own: another run may be going on beside it.
work=$(mktemp -d "$root/build/fuzz-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! { cmake --preset fuzz && cmake --build --preset fuzz -j"$parallel"; } >"$logs/build-fuzz.log" 2>&1; then
    tail -n 40 "$logs/build-fuzz.log"
    echo "0 passed, 1 failed"
    exit 1
fi
# The targets run from copies: fork mode starts each job from the binary on disk, which a rebuild
# during a long run must not replace.
bin=$work/bin
mkdir -p "$bin"
for f in "$root"/build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && cp "$f" "$bin/"
done

# What each target reads: the file kinds that seed it and the dictionaries of its formats.
seed_kinds() {
    case $1 in
    fuzz_bmp) echo "bmp dib" ;;
    fuzz_gif) echo "gif" ;;
    fuzz_ico) echo "ico cur" ;;
    fuzz_form_file) echo "vlmform" ;;
    fuzz_load_stream) echo "png bmp gif ico cur" ;;
    *) echo "" ;;
    esac
}
dictionaries() {
    case $1 in
    fuzz_bmp | fuzz_ico) echo "bmp" ;;
    fuzz_gif) echo "gif" ;;
    fuzz_form_file) echo "form_file" ;;
    fuzz_load_stream) echo "png bmp gif" ;;
    *) echo "" ;;
    esac
}

# A folder of seeds per target: its own seeds and every file of its kinds the project and the
# shared test data hold (libFuzzer reads folders, not single files).
prepare_seeds() { # target
    local dir=$work/seeds/$1 kind f
    rm -rf "$dir" && mkdir -p "$dir"
    [ -d "fuzz/seeds/$1" ] && cp fuzz/seeds/"$1"/* "$dir"/ 2>/dev/null
    for kind in $(seed_kinds "$1"); do
        while IFS= read -r -d '' f; do
            cp "$f" "$dir/$(basename "$(dirname "$f")")_$(basename "$f")"
        done < <(find assets tests fuzz/seeds ../shared/testdata -type f -iname "*.$kind" -print0 2>/dev/null)
    done
    echo "$dir"
}

prepare_dict() { # target; prints the dictionary's path, or nothing
    local names d out=$work/dict/$1.dict
    names=$(dictionaries "$1")
    [ -n "$names" ] || return 0
    mkdir -p "$work/dict"
    : >"$out"
    for d in $names; do cat "fuzz/dict/$d.dict" >>"$out"; done
    echo "$out"
}

run_target() { # target; writes $logs/TARGET.log and TARGET.result
    local name=$1 corpus=$corpus_root/$1 findings=$findings_root/$1 seeds dict args
    mkdir -p "$corpus"
    rm -rf "$findings" && mkdir -p "$findings"
    seeds=$(prepare_seeds "$name")
    dict=$(prepare_dict "$name")
    args=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds"
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/")
    [ -n "$dict" ] && args+=(-dict="$dict")
    "$bin/$name" "${args[@]}" "$corpus" "$seeds" >"$logs/$name.log" 2>&1
    local stats count
    stats=$(grep -E '^#[0-9]+: cov: ' "$logs/$name.log" | tail -n 1)
    count=$(find "$findings" -type f | wc -l)
    printf '%s\t%s\t%s\t%s\n' "$name" "$count" "$(find "$corpus" -type f | wc -l)" "$stats" >"$logs/$name.result"
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$bin"/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time; logs in $logs"
running=0
for name in "${targets[@]}"; do
    if [ ! -x "$bin/$name" ]; then
        echo "no fuzz target $name"
        exit 1
    fi
    rm -f "$logs/$name.result"
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

passed=0
failed=0
for name in "${targets[@]}"; do
    IFS=$'\t' read -r _ count corpus stats <"$logs/$name.result" || { count=1 corpus=? stats="no result"; }
    # "#RUNS: cov: C ft: F corp: N exec/s E oom/timeout/crash: O/T/C time: Ss job: J dft_time: D"
    execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$stats")
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$stats")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$stats")
    printf '%-18s execs %-10s cov %-6s ft %-7s corpus %-6s findings %s\n' "$name" "${execs:-?}" "${cov:-?}" \
        "${ft:-?}" "$corpus" "$count"
    if [ "$count" -eq 0 ] && [ -n "$stats" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        [ "$count" -gt 0 ] && find "$findings_root/$name" -type f | sed 's/^/    /'
        grep -E 'ERROR: libFuzzer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error' "$logs/$name.log" |
            sort | uniq -c | head -n 10
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
