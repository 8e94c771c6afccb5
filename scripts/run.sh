#!/usr/bin/env bash
# Builds Velmora.exe and runs it under Wine. With a display ($DISPLAY) the window opens there and the
# script returns when it is closed. Without one it starts a virtual display, saves a screenshot of
# the window, says where, and stops everything it started.
# With --designer [FORM] it runs VelmoraDesigner.exe instead, on FORM (default: the main window's
# form, assets/frm_main.vlmform, which the build embeds in Velmora.exe).
# With --win32 it runs the 32-bit build, the product, whatever the machine: where this kernel cannot
# execute 32-bit code, inside the emulated x86-64 machine of scripts/vm/ (headless; the screenshot
# goes to build/velmora-win32-window.png).
# Installs what is missing first; a second run reuses the build and the Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

program=Velmora folder=app title='^Quorvane - Velmora$' form='' win32=''
while [ $# -gt 0 ]; do
    case "$1" in
    --win32) win32=1 ;;
    --designer)
        program=VelmoraDesigner folder=designer title='^Velmora Designer'
        form=assets/frm_main.vlmform
        if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then
            form=$2
            shift
        fi
        ;;
    *) echo "usage: run.sh [--win32] [--designer [FORM]]" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$form" ]; then
    form=$(realpath "$form")
    [ -f "$form" ] || { echo "run: no form file $form" >&2; exit 1; }
fi

bash scripts/setup.sh

# The product is the 32-bit build. Some machines cannot execute 32-bit x86 code at all (no IA-32
# emulation in their kernel), and there Wine's 32-bit loader cannot start: run the same sources
# built for x86-64 instead, or with --win32 the 32-bit build in the emulated machine.
vm=''
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    preset=mingw32 loader=/usr/lib/wine/wine arch=win32
elif [ -n "$win32" ]; then
    preset=mingw32 vm=1
else
    echo "run: this machine cannot run 32-bit x86 programs; running the x86-64 build of $program.exe" >&2
    echo "run: (bash scripts/run.sh --win32 runs the 32-bit build in an emulated machine)" >&2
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

if [ -n "$vm" ]; then
    # The 32-bit build in the emulated machine: its image is made on the first run (minutes) and
    # cached outside the tree; the program runs in the machine's 32-bit prefix on its own display.
    job=$root/build/vm-run
    rm -rf "$job" && mkdir -p "$job"
    cp "$exe" "$job/"
    cp scripts/vm/guest-run.sh "$job/job.sh"
    cp scripts/vm/guest-lib.sh "$job/"
    {
        echo "PROGRAM='$program.exe'"
        echo "TITLE='$title'"
        if [ -n "$form" ]; then
            cp "$form" "$job/form.vlmform"
            echo "FORM=form.vlmform"
        fi
    } >"$job/env"
    echo "run: preparing the emulated machine (the first time: about 15 minutes)" >&2
    image=$(bash scripts/vm/prepare.sh "$root/build/vm-logs") || { echo "run: the emulated machine could not be made" >&2; exit 1; }
    echo "run: running the 32-bit $program.exe in the emulated machine (a few minutes)" >&2
    rm -rf "$root/build/vm-run-results"
    if ! bash scripts/vm/boot.sh "$image" "$job" "$root/build/vm-run-results" "$root/build/vm-logs/run-console.log" 1800; then
        cat "$root/build/vm-run-results/job.log" >&2 2>/dev/null
        echo "run: the program did not show its window in the emulated machine; see build/vm-logs/run-console.log" >&2
        exit 1
    fi
    shot=$root/build/${program,,}-win32-window.png
    cp "$root/build/vm-run-results/window.png" "$shot"
    rm -rf "$job"
    echo "Screenshot of the 32-bit $program window: $shot"
    exit 0
fi

# Wine sees the root of this machine's file system as drive Z:.
args=()
[ -z "$form" ] || args=("Z:${form//\//\\}")

export WINEPREFIX=$root/build/wineprefix-run-$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$arch" = win32 ]; then export WINEARCH=win32; else unset WINEARCH; fi

# A prefix of our own, kept between runs: the first run makes it (about 20 s), later ones reuse it.
# It is made on the display the program will use, and its Wine session must be over before the
# program starts: a session begun without the display would keep the program's window off it.
make_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "run: making the Wine prefix $WINEPREFIX" >&2
        rm -rf "$WINEPREFIX"
        "$loader" wineboot -i >"$root/build/run-wineboot-$arch.log" 2>&1
        timeout 60 wineserver -w
    fi
}

if [ -n "${DISPLAY:-}" ]; then
    make_prefix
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
make_prefix

echo "run: no display set; running $program.exe on a virtual display ($DISPLAY)" >&2
"$loader" "$exe" "${args[@]}" >/dev/null 2>&1 &
app_pid=$!
# Generous: a busy machine is slow to start Wine; only a program that never shows its window waits
# this long.
if ! window=$(timeout 300 xdotool search --sync --onlyvisible --name "$title" | head -n 1) ||
    [ -z "$window" ]; then
    echo "run: the window did not appear within five minutes" >&2
    exit 1
fi
sleep 1 # let it paint
shot=$root/build/${program,,}-window.png
import -window "$window" -frame "$shot"
echo "Screenshot of the $program window: $shot"
