#!/usr/bin/env bash
# Runs inside the emulated machine (as /job/job.sh): starts one program of the 32-bit build on a
# virtual display in the machine's 32-bit Wine prefix and saves a screenshot of its window to
# /results/window.png. /job/env names PROGRAM (the .exe in /job), TITLE (a pattern of the window's
# title) and FORM (a file in /job to open, or nothing).
. /job/guest-lib.sh
. /job/env

Xvfb :90 -screen 0 1280x1024x24 -nolisten tcp >/results/xvfb.log 2>&1 &
export DISPLAY=:90
for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
openbox >/results/openbox.log 2>&1 &
export WINEPREFIX=/opt/velmora/prefix-win32 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

guest_phase "starting $PROGRAM"
args=()
[ -z "${FORM:-}" ] || args=("Z:\\job\\$FORM")
wine "/job/$PROGRAM" "${args[@]}" </dev/null >/results/program.log 2>&1 &
# The first Wine program of a boot brings the whole session up: tens of seconds under emulation.
window=$(timeout 900 xdotool search --sync --onlyvisible --name "$TITLE" 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
    echo "guest: no window titled like '$TITLE' appeared"
    guest_finish 1
fi
guest_phase "window shown"
# Let it paint: the window is mapped before its first paint has reached the screen.
sleep 5
import -window "$window" -frame /results/window.png
guest_phase "screenshot taken"
wineserver -k
guest_finish 0
