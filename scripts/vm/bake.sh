#!/usr/bin/env bash
# Runs inside the emulated machine once, on a writable copy of the base image: makes the Wine
# prefixes that every later boot starts from (a 32-bit one, and a 64-bit one where 32-bit programs
# run under WOW64). Making a prefix costs minutes in the guest; copying one costs seconds. The two
# are made side by side: each wineboot keeps mostly one processor busy, and the machine has two.
. /job/guest-lib.sh
# No .NET or HTML engine to install, and no desktop menu entries to write (a program start each).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p /opt/velmora

# Every later boot relies on this: a 32-bit program starts in the prefix.
check_32bit_start() { # arch log
    if ! timeout 900 /usr/lib/wine/wine cmd /c exit </dev/null >>"$2" 2>&1; then
        echo "guest: a 32-bit program does not start in the $1 prefix"
        return 1
    fi
    timeout 120 wineserver -w
}

make_win32() {
    export WINEPREFIX=/opt/velmora/prefix-win32 WINEARCH=win32
    local log=/results/wineboot-win32.log
    rm -rf "$WINEPREFIX"
    guest_phase "making the win32 prefix"
    timeout 1500 /usr/lib/wine/wine wineboot -i </dev/null >"$log" 2>&1 || { echo "guest: wineboot of the win32 prefix failed"; return 1; }
    timeout 120 wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || return 1
    check_32bit_start win32 "$log" || return 1
    guest_phase "win32 prefix made"
}

make_win64() {
    export WINEPREFIX=/opt/velmora/prefix-win64
    unset WINEARCH
    local log=/results/wineboot-win64.log
    rm -rf "$WINEPREFIX"
    guest_phase "making the win64 prefix"
    timeout 1500 /usr/lib/wine/wine64 wineboot -i </dev/null >"$log" 2>&1 || { echo "guest: wineboot of the win64 prefix failed"; return 1; }
    timeout 120 wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || return 1
    # The 64-bit wineboot installs the 64-bit half and then starts the 32-bit installer of the
    # prefix's other half (syswow64); that one cannot start, for want of 32-bit libraries such as
    # ws2_32 and zlib1 there. Put Wine's 32-bit libraries in place as a 32-bit prefix has them, then
    # run only that 32-bit step, as wineboot would have (its "Wow64Install" section of wine.inf:
    # the 32-bit registrations and the x86 side-by-side assemblies, common controls 6 among them).
    # A 32-bit "wineboot -u" would do the same but first redo the whole 64-bit half, which costs as
    # long again here.
    guest_phase "completing the 32-bit half of the win64 prefix"
    local wow=$WINEPREFIX/drive_c/windows/syswow64 f
    for f in /usr/lib/i386-linux-gnu/wine/i386-windows/*; do
        case "$f" in *16) continue ;; esac
        [ -e "$wow/${f##*/}" ] || [ -L "$wow/${f##*/}" ] || cp "$f" "$wow/"
    done
    timeout 1500 /usr/lib/wine/wine 'C:\windows\syswow64\rundll32.exe' setupapi,InstallHinfSection Wow64Install 128 \
        'Z:\usr\share\wine\wine.inf' </dev/null >>"$log" 2>&1 || { echo "guest: the 32-bit half of the win64 prefix failed"; return 1; }
    timeout 120 wineserver -w
    check_32bit_start win64 "$log" || return 1
    guest_phase "win64 prefix made"
}

make_win32 &
win32=$!
make_win64 &
win64=$!
status=0
wait $win32 || status=1
wait $win64 || status=1
du -sh /opt/velmora/prefix-* 2>/dev/null
guest_phase "prefixes made"
guest_finish $status
