#!/usr/bin/env bash
# Runs the whole ctest of a Windows build inside the emulated x86-64 machine, for a host whose
# kernel cannot execute 32-bit code.
#
#   ctest.sh IMAGE_DIR BUILD_DIR LOG_DIR
#
# IMAGE_DIR comes from prepare.sh. The source tree, the build and the shared test data go to the
# guest on a disk of their own and are mounted there at the paths they have here. The guest's
# console, its job's output, the test programs' reports and the tests' screenshots land in
# LOG_DIR/vm/. The last line printed is "N passed, M failed", also written to LOG_DIR/vm/counts.txt;
# the exit status is 0 only when every test passed. VELMORA_VM_CTEST_ARGS (e.g. "-L e2e") runs only
# the tests ctest selects with them.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[ $# -eq 3 ] || { echo "usage: ctest.sh IMAGE_DIR BUILD_DIR LOG_DIR" >&2; exit 2; }
image=$1
build=$(cd "$2" && pwd)
logs=$3/vm
src=$(cd "$vm_dir/../.." && pwd)
case "$build" in
"$src"/build/*) ;;
*) vm_log "the build must be a folder of $src/build"; exit 2 ;;
esac
testdata=$(sed -n 's/^VELMORA_TESTDATA:PATH=//p' "$build/CMakeCache.txt")
testdata=${testdata:-$src/../shared/testdata}
# The programs were built with the path as configured, which may pass through a link to the data.
testdata_as_built=$(realpath -s -m "$testdata")
testdata=$(realpath -m "$testdata")

rm -rf "$logs"
mkdir -p "$logs"
counts() { echo "$1 $2" >"$logs/counts.txt"; echo "$1 passed, $2 failed"; }

# The job's disk: the source tree without its builds, the build without its object files (links,
# not copies, while it is put together), the test data, and the scripts the guest runs.
t=$(vm_now)
job=$src/build/vm-job
rm -rf "$job"
mkdir -p "$job/src/build" "$job/build" "$job/testdata"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$job/src" -xf -
cp -al "$build" "$job/build/"
find "$job/build" \( -name '*.obj' -o -name '*.o' -o -name '*.a' -o -name '.ninja_*' \) -type f -delete
[ -d "$testdata" ] && cp -a "$testdata/." "$job/testdata/"
cp "$vm_dir/guest-ctest.sh" "$job/job.sh"
cp "$vm_dir/guest-lib.sh" "$vm_dir/whole_programs.py" "$job/"
# The interpreters the build found for its test scripts; the guest has Debian's at those paths.
pythons=$(sed -n -e 's/^VELMORA_PYTHON3:FILEPATH=//p' -e 's/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p' \
    "$build/CMakeCache.txt" | sort -u | tr '\n' ' ')
cat >"$job/env" <<EOF
SRC='$src'
BUILD='$build'
TESTDATA='$testdata'
TESTDATA_AS_BUILT='$testdata_as_built'
PYTHONS='$pythons'
CTEST_TIMEOUT=${VELMORA_VM_TEST_TIMEOUT:-1800}
WHOLE_PROGRAMS=${VELMORA_VM_WHOLE_PROGRAMS:-1}
CTEST_ARGS='${VELMORA_VM_CTEST_ARGS:-}'
EOF
vm_log "job disk prepared in $(($(vm_now) - t)) s"

# The limit ends a hung machine; a normal run takes a fraction of it.
limit=${VELMORA_VM_LIMIT:-3000}
t=$(vm_now)
vm_log "running the tests in the emulated machine (at most $limit s; console: $logs/console.log)"
bash "$vm_dir/boot.sh" "$image" "$job" "$logs/results" "$logs/console.log" "$limit"
rc=$?
rm -rf "$job"
vm_log "the machine ran for $(($(vm_now) - t)) s (status $rc)"
grep -E '^== guest:' "$logs/results/job.log" 2>/dev/null | sed 's/^/   /'

passed=0 failed=0
summary=$logs/results/gtest-summary.txt
if [ -f "$summary" ]; then
    grep -v '^FAILED ' "$summary" | sed '$d' | sed 's/^/   /'
    failed_lines=$(grep -c '^FAILED ' "$summary")
    grep '^FAILED ' "$summary" | head -n 40 | sed 's/^/   /'
    [ "$failed_lines" -le 40 ] || echo "   ... and $((failed_lines - 40)) more (all in $summary)"
    read -r p _ f _ < <(tail -n 1 "$summary")
    passed=$((passed + p)) failed=$((failed + f))
fi
line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/results/ctest.log" 2>/dev/null | tail -n 1)
if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    echo "   ctest: $line"
    sed -n '/The following tests FAILED/,$p' "$logs/results/ctest.log" | sed 's/^/   /'
    passed=$((passed + total - bad)) failed=$((failed + bad))
fi
if [ ! -f "$summary" ] && [ -z "$line" ]; then
    failed=$((failed + 1))
    vm_log "no test results came back from the machine"
elif [ $rc -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    vm_log "the machine's job ended with status $rc"
fi
counts "$passed" "$failed"
[ "$failed" -eq 0 ]
