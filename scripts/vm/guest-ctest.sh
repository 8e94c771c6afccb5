#!/usr/bin/env bash
# Runs inside the emulated machine (as /job/job.sh): the whole ctest of a Windows build, with the
# source tree, the build and the shared test data at the same absolute paths as on the host, so that
# the paths ctest and the tests were configured with hold unchanged. The tree and the build are
# copied onto the root disk (a snapshot: everything of this boot is discarded at power-off except
# what goes to /results), where the end-to-end tests can link their prefixes to the ready ones.
#
# /job/env names: SRC (the source tree), BUILD (the build folder), TESTDATA (the shared test data;
# TESTDATA_AS_BUILT, the same as the build names it, through any link),
# CTEST_TIMEOUT (seconds per test), WHOLE_PROGRAMS (1: GoogleTest programs run once each, see below),
# PYTHONS (the interpreters the build's test commands name), CTEST_ARGS (ctest's selection, when only
# some tests are to run).
. /job/guest-lib.sh
. /job/env

guest_phase "copying the source tree and the build, mounting the test data"
# /tmp is memory here: a tree that lives under /tmp on the host goes to the disk, with room for the
# tests' prefixes (linked to the baked ones, which needs the same file system).
case "$SRC" in /tmp/*) umount /tmp ;; esac
touch /tmp/job-start
mkdir -p "$SRC"
cp -a /job/src/. "$SRC/" && cp -a /job/build/. "$SRC/build/" || guest_finish 2
for data in "$TESTDATA" "${TESTDATA_AS_BUILT:-$TESTDATA}"; do
    mountpoint -q "$data" && continue
    mkdir -p "$data" && mount --bind /job/testdata "$data" || guest_finish 2
done

for python in $PYTHONS; do
    [ -e "$python" ] || { mkdir -p "$(dirname "$python")" && ln -s /usr/bin/python3 "$python"; }
done

# A display with a window manager: without one Wine's windows have no frame and every hide of a
# top-level window costs seconds.
Xvfb :90 -screen 0 1280x1024x24 -nolisten tcp >/results/xvfb.log 2>&1 &
export DISPLAY=:90
for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
openbox >/results/openbox.log 2>&1 &

# The prefixes were made when the image was (bake.sh); the root disk is a snapshot, so what the
# tests change in them is gone at power-off. The end-to-end tests copy them instead of making their
# own, which costs minutes here.
export VELMORA_WINE_PREFIX_TEMPLATE_WIN32=/opt/velmora/prefix-win32
export VELMORA_WINE_PREFIX_TEMPLATE_WIN64=/opt/velmora/prefix-win64
export WINEPREFIX=/opt/velmora/prefix-win32 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

guest_phase "starting the Wine session"
wineserver -p
# One program that stays keeps Wine's system processes up for the whole run; without it they end
# and start again with every test program, which costs seconds each under emulation.
anchor=$(find "$BUILD" -name wine_anchor.exe | head -n 1)
if [ -n "$anchor" ]; then
    wine "$anchor" </dev/null >/dev/null 2>&1 &
fi
# The first program of a session waits for the session to come up; later ones start in seconds.
timeout 600 wine cmd /c exit </dev/null >/dev/null 2>&1
guest_phase "Wine session up"

cd "$BUILD" || guest_finish 2
status=0
if [ -n "${CTEST_ARGS:-}" ]; then
    # A chosen part of the tests only, when working on them.
    guest_phase "ctest $CTEST_ARGS"
    # shellcheck disable=SC2086
    ctest --test-dir "$BUILD" $CTEST_ARGS -j2 --timeout "$CTEST_TIMEOUT" --output-on-failure \
        >/results/ctest.log 2>&1 || status=1
elif [ "${WHOLE_PROGRAMS:-1}" = 1 ]; then
    # Each GoogleTest program runs once with all its tests, its report counted per test: ctest
    # would start one process per test, and a Wine process takes seconds to start here.
    guest_phase "GoogleTest programs, each run whole"
    python3 /job/whole_programs.py "$BUILD" /results "$CTEST_TIMEOUT" || status=1
    guest_phase "the other tests through ctest"
    ctest --test-dir "$BUILD" -LE '^gtest$' -j2 --timeout "$CTEST_TIMEOUT" --output-on-failure \
        >/results/ctest.log 2>&1 || status=1
else
    guest_phase "ctest"
    ctest --test-dir "$BUILD" -j2 --timeout "$CTEST_TIMEOUT" --output-on-failure >/results/ctest.log 2>&1 || status=1
fi
guest_phase "tests done"
tail -n 25 /results/ctest.log

# What the tests left for people to look at: screenshots and the end-to-end tests' notes.
mkdir -p /results/files
(cd "$SRC/build" && find . -type f -newer /tmp/job-start \( -name '*.png' -o -name '*.txt' -o -name '*.log' \) \
    -size -4M -not -path '*/prefix/*' -print0 | tar --null -T - -cf - | tar -C /results/files -xf -)
wineserver -k 2>/dev/null
guest_finish $status
