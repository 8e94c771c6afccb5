#!/usr/bin/env bash
# Runs every test: the native build (optimised, then with ASan and UBSan), the Windows build under
# Wine (unit, conformance and end-to-end tests on a virtual display), and each fuzz target for a short
# bounded time. Installs what is missing first. Ends with one line: "N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

jobs=$(nproc)
logs=$root/build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
passed=0
failed=0
failures=()

note_fail() { failed=$((failed + $2)); failures+=("$1"); }

build() { # preset
    echo "== build $1"
    if ! { cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs"; } >"$logs/build-$1.log" 2>&1; then
        tail -n 40 "$logs/build-$1.log"
        note_fail "build $1" 1
        return 1
    fi
}

run_ctest() { # preset [extra ctest args]
    local preset=$1; shift
    echo "== test $preset"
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

start_wine() { # loader prefix-name
    export WINEPREFIX=$root/build/$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    "$1" wineboot -i >"$logs/wineboot-$2.log" 2>&1
    # A server that stays up keeps every test start at tens of milliseconds instead of seconds.
    wineserver -p
}

# --- native --------------------------------------------------------------------------------------
if build native; then run_ctest native; fi
if build native-asan; then run_ctest native-asan; fi

# --- Windows builds under Wine --------------------------------------------------------------------
# The product is the 32-bit build. Some machines cannot execute 32-bit x86 code at all (no IA-32
# emulation in their kernel): there it is only built, and the same sources built for x86-64 are
# what runs under Wine.
if build mingw32; then
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then
        start_display
        start_wine /usr/lib/wine/wine wineprefix-test32
        run_ctest mingw32
        wineserver -k >/dev/null 2>&1
    else
        echo "   32-bit x86 programs cannot run on this machine: the mingw32 build is compiled, not run"
        # The release zip's check runs no Windows code: the product build's zip is still checked.
        echo "== release zip mingw32"
        if cmake --build --preset mingw32 --target check_release_zip >"$logs/release-zip-mingw32.log" 2>&1; then
            passed=$((passed + 1))
        else
            tail -n 20 "$logs/release-zip-mingw32.log"
            note_fail "release zip mingw32" 1
        fi
    fi
fi
if build mingw64; then
    start_display
    start_wine /usr/lib/wine/wine64 wineprefix-test64
    run_ctest mingw64
    wineserver -k >/dev/null 2>&1
fi

# --- fuzz targets, briefly -----------------------------------------------------------------------
# The same runs as scripts/fuzz.sh's long ones, for a few seconds each.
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

echo
[ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
echo "Logs: build/test-logs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
