#!/usr/bin/env bash
# Runs inside the emulated machine once, on a writable copy of the base image: makes the Wine
# prefixes that every later boot starts from (a 32-bit one, and a 64-bit one where 32-bit programs
# run under WOW64). Making a prefix costs minutes in the guest; copying one costs seconds.
. /job/guest-lib.sh
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p /opt/velmora
status=0
for arch in win32 win64; do
    export WINEPREFIX=/opt/velmora/prefix-$arch
    rm -rf "$WINEPREFIX"
    if [ $arch = win32 ]; then
        export WINEARCH=win32
        loader=/usr/lib/wine/wine
    else
        unset WINEARCH
        loader=/usr/lib/wine/wine64
    fi
    guest_phase "making the $arch prefix"
    if ! timeout 1500 "$loader" wineboot -i </dev/null >/results/wineboot-$arch.log 2>&1; then
        echo "guest: wineboot of the $arch prefix failed; see wineboot-$arch.log"
        status=1
    fi
    timeout 120 wineserver -w
    if [ $arch = win64 ]; then
        # The 64-bit wineboot makes only part of the prefix's 32-bit half (syswow64): without 32-bit
        # libraries such as ws2_32 and zlib1 there, the 32-bit wineboot that should finish it cannot
        # start, nor can any 32-bit program. Put Wine's 32-bit libraries in place as a 32-bit
        # prefix has them, then let the 32-bit wineboot finish its half (the x86 side-by-side
        # assemblies, common controls 6 among them).
        guest_phase "completing the 32-bit half of the win64 prefix"
        wow=$WINEPREFIX/drive_c/windows/syswow64
        for f in /usr/lib/i386-linux-gnu/wine/i386-windows/*; do
            case "$f" in *16) continue ;; esac
            [ -e "$wow/${f##*/}" ] || cp "$f" "$wow/"
        done
        timeout 1500 /usr/lib/wine/wine wineboot -u </dev/null >>/results/wineboot-$arch.log 2>&1
        timeout 120 wineserver -w
    fi
    [ -f "$WINEPREFIX/system.reg" ] || status=1
    # Every later boot relies on this: a 32-bit program starts in the prefix.
    if ! timeout 900 /usr/lib/wine/wine cmd /c exit </dev/null >>/results/wineboot-$arch.log 2>&1; then
        echo "guest: a 32-bit program does not start in the $arch prefix"
        status=1
    fi
    timeout 120 wineserver -w
done
du -sh /opt/velmora/prefix-* 2>/dev/null
guest_phase "prefixes made"
guest_finish $status
