#!/usr/bin/env bash
# Runs every test: the native build (optimised, then with ASan and UBSan), the Windows builds under
# Wine (unit, conformance and end-to-end tests on a virtual display), the run command from nothing,
# and each fuzz target for a short bounded time. Installs what is missing first. Prints each phase's
# time and ends with one line: "N passed, M failed".
#
# The product is the 32-bit build. Where this kernel cannot execute 32-bit x86 code, its whole ctest
# runs inside an emulated x86-64 machine (scripts/vm/, its image cached outside the tree); the
# x86-64 build of the same sources runs under Wine here as the fast lane. The machine's lane (its
# image, its Wine prefixes, then its tests once the 32-bit build is there) runs in the background
# while the host builds and tests the rest: it is the longest part of a run.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
run_start=$(date +%s)

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

jobs=$(nproc)
logs=$root/build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
passed=0
failed=0
failures=()
phases=()

note_fail() { failed=$((failed + $2)); failures+=("$1"); }

# Phase times: "phase NAME" starts one (ending the one before), "phase" ends the last.
phase_name='' phase_t0=0
phase() {
    local now
    now=$(date +%s)
    if [ -n "$phase_name" ]; then
        phases+=("$(printf '%-36s %5d s' "$phase_name" $((now - phase_t0)))")
        echo "   ($phase_name: $((now - phase_t0)) s)"
    fi
    phase_name=${1:-} phase_t0=$now
}

build() { # preset
    phase "build $1"
    echo "== build $1"
    if ! { cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs"; } >"$logs/build-$1.log" 2>&1; then
        tail -n 40 "$logs/build-$1.log"
        note_fail "build $1" 1
        return 1
    fi
}

# The GoogleTest programs of a build, each run once with all its tests and counted per test (see
# scripts/vm/whole_programs.py): where a process start costs more than most tests, as with
# AddressSanitizer or under Wine, this takes a minute or two instead of a quarter of an hour.
run_whole_programs() { # preset
    local out=$logs/whole-$1 line p f
    phase "test $1 (whole programs)"
    echo "== test $1: GoogleTest programs, each run whole"
    python3 scripts/vm/whole_programs.py "build/$1" "$out" 1800 >"$logs/whole-$1.log" 2>&1
    line=$(tail -n 1 "$out/gtest-summary.txt" 2>/dev/null)
    if ! read -r p _ f _ <<<"$line" || [ -z "$p" ]; then
        tail -n 40 "$logs/whole-$1.log"
        note_fail "whole programs $1 (no result)" 1
        return
    fi
    grep -v '^FAILED ' "$out/gtest-summary.txt" | sed '$d' | sed 's/^/   /'
    passed=$((passed + p))
    if [ "$f" -gt 0 ]; then
        grep '^FAILED ' "$out/gtest-summary.txt" | head -n 40 | sed 's/^/   /'
        note_fail "whole programs $1" "$f"
    fi
}

run_ctest() { # preset [extra ctest args]
    local preset=$1; shift
    phase "test $preset${*:+ ($*)}"
    echo "== test $preset $*"
    ctest --preset "$preset" -j"$jobs" --timeout 600 "$@" >"$logs/ctest-$preset.log" 2>&1
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest-$preset.log" | tail -n 1)
    if [ -z "$line" ]; then
        tail -n 40 "$logs/ctest-$preset.log"
        note_fail "ctest $preset (no result)" 1
        return
    fi
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    echo "   $line"
    passed=$((passed + total - bad))
    if [ "$bad" -gt 0 ]; then
        sed -n '/The following tests FAILED/,$p' "$logs/ctest-$preset.log"
        note_fail "ctest $preset" "$bad"
    fi
}

# --- a display and a Wine prefix of our own -------------------------------------------------------
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${vm_lane_pid:-}" ] && kill -- "-$vm_lane_pid" 2>/dev/null
}
trap cleanup EXIT

start_display() {
    [ -n "${xvfb_pid:-}" ] && return
    if [ -n "${DISPLAY:-}" ] && [ "${CI:-}" != "true" ] && xdpyinfo >/dev/null 2>&1; then
        return
    fi
    local n
    for n in $(seq 90 120); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    # Without a window manager every hide or destroy of a top-level window costs Wine two seconds.
    openbox >"$logs/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 0.5
}

start_wine() { # loader prefix-name build-folder
    export WINEPREFIX=$root/build/$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    "$1" wineboot -i >"$logs/wineboot-$2.log" 2>&1
    # A server that stays up keeps every test start at tens of milliseconds instead of seconds; one
    # program that stays keeps Wine's own system processes up too, which the server alone does not:
    # without it they end and start again with every test program, which on a busy machine costs
    # seconds per start. wineserver -k ends both.
    wineserver -p
    "$1" "$3/tests/wine_anchor.exe" </dev/null >/dev/null 2>&1 &
    # The first program of the session waits for it to come up. Generous: a busy machine is slow.
    timeout 300 "$1" cmd /c exit </dev/null >/dev/null 2>&1
}

# The emulated machine's lane, in a session of its own (an interrupted run ends it with everything
# it started): the image (mostly downloads and package installs) and the Wine prefixes, each taken
# from the cache when it has them; then, once the 32-bit build is there, the 32-bit build's whole
# ctest in the machine. Each step's time goes to vm-lane-times.txt.
can_run_32=''
/usr/lib/wine/wine --version >/dev/null 2>&1 && can_run_32=1
vm_lane() {
    local t image
    t=$(date +%s)
    if ! image=$(bash scripts/vm/prepare.sh "$logs" 2>"$logs/vm-prepare.log" | tail -n 1) || [ -z "$image" ]; then
        echo "prepare $(($(date +%s) - t))" >>"$logs/vm-lane-times.txt"
        echo "emulated machine (image)" >"$logs/vm-lane-failed.txt"
        return 1
    fi
    sed -n 's/^vm: base image: .* (\([0-9]*\) s)$/image \1/p; s/^vm: prefixes made in \([0-9]*\) s.*/prefixes \1/p' \
        "$logs/vm-prepare.log" >>"$logs/vm-lane-times.txt"
    t=$(date +%s)
    while [ ! -e "$logs/mingw32-built" ]; do
        if [ -e "$logs/mingw32-failed" ]; then
            echo "waiting for the mingw32 build $(($(date +%s) - t))" >>"$logs/vm-lane-times.txt"
            return 1
        fi
        sleep 2
    done
    echo "waiting for the mingw32 build $(($(date +%s) - t))" >>"$logs/vm-lane-times.txt"
    t=$(date +%s)
    bash scripts/vm/ctest.sh "$image" "$root/build/mingw32" "$logs" >"$logs/vm-ctest.log" 2>&1
    echo "tests in the machine $(($(date +%s) - t))" >>"$logs/vm-lane-times.txt"
}
if [ -z "$can_run_32" ]; then
    echo "== the emulated x86-64 machine's lane runs in the background (logs: build/test-logs/vm*)"
    vm_lane_t0=$(date +%s)
    export -f vm_lane
    export logs root
    setsid bash -c vm_lane >"$logs/vm-lane.log" 2>&1 &
    vm_lane_pid=$!
fi

# --- the 32-bit build first: the machine's tests wait for it --------------------------------------
if build mingw32; then
    touch "$logs/mingw32-built"
else
    touch "$logs/mingw32-failed"
fi

# --- formatting ----------------------------------------------------------------------------------
echo "== format"
if bash scripts/check_format.sh >"$logs/format.log" 2>&1; then
    passed=$((passed + 1))
else
    head -n 40 "$logs/format.log"
    note_fail "format" 1
fi

# --- native --------------------------------------------------------------------------------------
# The optimised build runs every test in a process of its own (ctest's way); the sanitizer build runs
# its GoogleTest programs whole, where each process start costs more than most of its tests.
if build native; then run_ctest native; fi
if build native-asan; then
    run_whole_programs native-asan
    run_ctest native-asan -LE '^gtest$'
fi

# --- Windows builds under Wine --------------------------------------------------------------------
# The product is the 32-bit build. Where this machine cannot execute 32-bit x86 code (no IA-32
# emulation in its kernel), its whole ctest runs in the emulated machine (above): the unit and
# Windows tests, the conformance run, the release zip and the end-to-end tests in a 64-bit and a
# 32-bit prefix.
if [ -n "$can_run_32" ] && [ -e "$logs/mingw32-built" ]; then
    start_display
    start_wine /usr/lib/wine/wine wineprefix-test32 "$root/build/mingw32"
    run_whole_programs mingw32
    run_ctest mingw32 -LE '^gtest$'
    wineserver -k >/dev/null 2>&1
fi
if build mingw64; then
    start_display
    start_wine /usr/lib/wine/wine64 wineprefix-test64 "$root/build/mingw64"
    run_whole_programs mingw64
    run_ctest mingw64 -LE '^gtest$'
    wineserver -k >/dev/null 2>&1
fi

# --- the run command from nothing ----------------------------------------------------------------
# A new user's first "bash scripts/run.sh": a copy of the tree with no build folder and no prefix,
# no display. It builds only the program and must leave its screenshot.
phase "run.sh from nothing"
echo "== run.sh from nothing"
fresh=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fresh.XXXXXX")
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$fresh" -xf -
if env -u DISPLAY -u WINEPREFIX -u WINEARCH bash "$fresh/scripts/run.sh" >"$logs/run-from-nothing.log" 2>&1 &&
    shot=$(ls "$fresh"/build/velmora-window.png 2>/dev/null) &&
    [ "$(identify -format '%w' "$shot" 2>/dev/null)" -gt 100 ]; then
    passed=$((passed + 1))
    cp "$shot" "$logs/run-from-nothing.png"
else
    tail -n 20 "$logs/run-from-nothing.log"
    note_fail "run.sh from nothing" 1
fi
rm -rf "$fresh"

# --- fuzz targets, briefly -----------------------------------------------------------------------
# The same runs as scripts/fuzz.sh's long ones, for a few seconds each.
phase "fuzz"
echo "== fuzz (${VELMORA_FUZZ_SECONDS:-20}s per target)"
VELMORA_FUZZ_LOGS=$logs/fuzz VELMORA_FUZZ_FINDINGS=$logs/fuzz-findings VELMORA_FUZZ_PARALLEL=$jobs \
    bash scripts/fuzz.sh --seconds "${VELMORA_FUZZ_SECONDS:-20}" >"$logs/fuzz.log" 2>&1
fuzz_line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$logs/fuzz.log" | tail -n 1)
if [ -z "$fuzz_line" ]; then
    tail -n 30 "$logs/fuzz.log"
    note_fail "fuzz (no result)" 1
else
    grep -E '^fuzz_' "$logs/fuzz.log" | sed 's/^/   /'
    passed=$((passed + ${fuzz_line%% passed*}))
    fuzz_failed=$(sed -E 's/.*passed, ([0-9]+) failed/\1/' <<<"$fuzz_line")
    [ "$fuzz_failed" -gt 0 ] && { tail -n 30 "$logs/fuzz.log"; note_fail "fuzz" "$fuzz_failed"; }
fi

# --- the emulated machine's results -------------------------------------------------------------
if [ -n "${vm_lane_pid:-}" ]; then
    phase "waiting for the emulated machine"
    echo "== the emulated machine's lane (waiting for it to end)"
    wait "$vm_lane_pid"
    vm_lane_pid=''
    sed 's/^/   /' "$logs/vm-prepare.log"
    if [ -e "$logs/vm-lane-failed.txt" ]; then
        note_fail "$(cat "$logs/vm-lane-failed.txt")" 1
    elif [ -e "$logs/mingw32-built" ]; then
        sed 's/^/   /' "$logs/vm-ctest.log" | tail -n 60
        read -r vm_passed vm_failed <"$logs/vm/counts.txt" 2>/dev/null || { vm_passed=0 vm_failed=1; }
        passed=$((passed + vm_passed))
        [ "$vm_failed" -eq 0 ] || note_fail "mingw32 in the emulated machine" "$vm_failed"
    fi
fi

phase
echo
echo "Phase times:"
printf '   %s\n' "${phases[@]}"
if [ -n "${vm_lane_t0:-}" ]; then
    echo "   the emulated machine's lane, alongside the phases above (from the start of the run):"
    while read -r line; do
        printf '      %-38s %5d s\n' "${line% *}" "${line##* }"
    done <"$logs/vm-lane-times.txt"
    [ ! -e "$logs/vm/results/job.log" ] || grep -E '^== guest:' "$logs/vm/results/job.log" | sed 's/^/      /'
fi
echo "   total $(($(date +%s) - run_start)) s"
echo
[ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
echo "Logs: build/test-logs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
