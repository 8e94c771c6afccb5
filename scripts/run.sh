#!/usr/bin/env bash
# Builds Velmora.exe and runs it under Wine. With a display ($DISPLAY) the window opens there and the
# script returns when it is closed. Without one it starts a virtual display, saves a screenshot of
# the window, says where, and stops everything it started.
# With --designer [FORM] it runs VelmoraDesigner.exe instead, on FORM (default: the main window's
# form, assets/frm_main.vlmform, which the build embeds in Velmora.exe).
# Installs what is missing first; a second run reuses the build and the Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

program=Velmora folder=app title='^Quorvane - Velmora$' form=''
if [ "${1:-}" = --designer ]; then
    program=VelmoraDesigner folder=designer title='^Velmora Designer'
    form=$(realpath "${2:-assets/frm_main.vlmform}")
    [ -f "$form" ] || { echo "run: no form file $form" >&2; exit 1; }
fi

bash scripts/setup.sh

# The product is the 32-bit build. Some machines cannot execute 32-bit x86 code at all (no IA-32
# emulation in their kernel), and there Wine's 32-bit loader cannot start: run the same sources
# built for x86-64 instead.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    preset=mingw32 loader=/usr/lib/wine/wine arch=win32
else
    echo "run: this machine cannot run 32-bit x86 programs; running the x86-64 build of $program.exe" >&2
    preset=mingw64 loader=/usr/lib/wine/wine64 arch=win64
fi

echo "run: building $program.exe ($preset)" >&2
build_log=$root/build/run-build-$preset.log
mkdir -p "$root/build"
# Configured once; the build step configures again by itself when a CMake file changes.
configure() { [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset"; }
if ! { configure && cmake --build --preset "$preset" --target "$program" -j"$(nproc)"; } >"$build_log" 2>&1; then
    tail -n 40 "$build_log" >&2
    echo "run: the build failed; the whole log is $build_log" >&2
    exit 1
fi
exe=$root/build/$preset/$folder/$program.exe
# Wine sees the root of this machine's file system as drive Z:.
args=()
[ -z "$form" ] || args=("Z:${form//\//\\}")

# A prefix of our own, kept between runs: the first run makes it (about 20 s), later ones reuse it.
export WINEPREFIX=$root/build/wineprefix-run-$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$arch" = win32 ]; then export WINEARCH=win32; else unset WINEARCH; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "run: making the Wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    "$loader" wineboot -i >"$root/build/run-wineboot-$arch.log" 2>&1
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "run: starting $program.exe on display $DISPLAY" >&2
    exec "$loader" "$exe" "${args[@]}"
fi

# No display: a virtual one with a window manager (without one Wine's windows have no frame and
# every hide costs seconds), the program, one screenshot, then everything stopped again.
xvfb_pid='' wm_pid='' app_pid=''
cleanup() {
    set +e
    if [ -n "$app_pid" ]; then
        wineserver -k >/dev/null 2>&1
        wait "$app_pid" 2>/dev/null
    fi
    [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb chooses a free display number and writes it to the file once it is ready for clients.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
number=''
for _ in $(seq 200); do
    number=$(tr -dc 0-9 <"$display_file")
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
rm -f "$display_file"
if [ -z "$number" ]; then
    echo "run: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

echo "run: no display set; running $program.exe on a virtual display ($DISPLAY)" >&2
"$loader" "$exe" "${args[@]}" >/dev/null 2>&1 &
app_pid=$!
if ! window=$(timeout 60 xdotool search --sync --onlyvisible --name "$title" | head -n 1) ||
    [ -z "$window" ]; then
    echo "run: the window did not appear within a minute" >&2
    exit 1
fi
sleep 1 # let it paint
shot=$root/build/${program,,}-window.png
import -window "$window" -frame "$shot"
echo "Screenshot of the $program window: $shot"
