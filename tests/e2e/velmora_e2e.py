#!/usr/bin/env python3
"""End-to-end test of Velmora.exe in a fresh Wine prefix under X.

One run: make the prefix (64-bit, or 32-bit with --arch win32), put recording stubs in place of
fsutil and of the web browser, start the program, then check the window's title and the places of
its controls (from the program's test log and on a screenshot), data-execution prevention, move the
pointer over the logo and off it, point at the link's picture and label (the
hand cursor, read from X) and click each (the maker's page opened once per click), press "Set" with
the stub exiting 0 and then 1, check how fsutil was started against the kind of token Wine gives,
the command line the stub received and the message the program showed, check that the window
repaints while the stub is still running and that a second press meanwhile starts nothing, answer
each box with one Return after the stub's console has come and gone, and close the window, which
must end the process; then start it again and end the session under it (a log-off cancelled, then
one that goes through), which must take the same unload steps as closing. Uses $DISPLAY when set
(with its window manager); otherwise starts Xvfb and openbox of its own. Leaves no X server, Wine
server or program running.

Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot run the program's Wine loader).
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import traceback

SKIP = 77
I386, AMD64 = 0x14C, 0x8664  # PE machine types
TITLE = "Quorvane - Velmora"
MAKER_PAGE = "https://www.facebook.com/quorvane"
HAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "pointing_hand.cur")
PROCESS_DEP_ENABLE = 1
DONE = "Done!\\r\\nReboot when your ready to have the system check the drive for errors."

# How long any one wait for the program may take before the test gives up. Waits end as soon as what
# they wait for happens, so a passing run never comes near this; it only bounds a run where it never
# happens. A busy machine, or an emulated one, is slow but not broken: the bound is generous.
PATIENCE = 300

# Where a ready Wine prefix to copy may be found, by architecture: making a prefix costs minutes on
# an emulated machine, copying one seconds. Unset: each run makes its own with wineboot.
TEMPLATE_VARIABLE = "VELMORA_WINE_PREFIX_TEMPLATE_{}"
# Files of a prefix that Wine only reads; the copy links them instead of copying. Everything else
# (the registry, the timestamps, the users' folders) is copied, so the template never changes.
READ_ONLY_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".acm", ".ocx", ".cpl", ".tlb", ".ax", ".ds", ".nls",
                      ".ttf", ".fon", ".mui", ".com", ".vxd", ".msstyles")

# The main window in twips: client size and each control's left, top, width, height. Labels that
# size themselves to their text are checked by their top-left corner only.
CLIENT_TWIPS = (5670, 2040)
LOGO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "logo.png")
CONTROLS_TWIPS = {
    "Drive1": (2550, 60, 1365, 300),
    "Command2": (3990, 60, 1365, 345),
    "Image2": (2520, 780, 240, 240),
    "Label4": (2790, 810, 2580, 180),
    "aicAlphaImage1": (120, 90, 1920, 1920),
    "Label2": (1980, 1170, 3615, 795),
    "Label1": (2520, 480, 2775, 180),
    "Text2": (450, 30, 195, 210),
}
AUTOSIZED = {"Label4", "Label1"}


def px(twips, dpi):
    return (twips * dpi + 720) // 1440


def rect_px(t, dpi):
    left, top = px(t[0], dpi), px(t[1], dpi)
    return (left, top, px(t[0] + t[2], dpi) - left, px(t[1] + t[3], dpi) - top)


class Failed(Exception):
    pass


class Pixels:
    """A screenshot's pixels as 'rrggbb' strings, read once through ImageMagick."""

    def __init__(self, path, run):
        size = run(["identify", "-format", "%w %h", path]).decode().split()
        self.w, self.h = int(size[0]), int(size[1])
        self.data = run(["convert", path, "-depth", "8", "rgb:-"])
        if len(self.data) != self.w * self.h * 3:
            raise Failed(f"{path}: {len(self.data)} bytes of pixels for {self.w} x {self.h}")

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return self.data[i:i + 3].hex()

    def points(self, rect, margin=0, skip=()):
        """Points of rect grown by margin on every side (clipped to the image), less those inside
        any rectangle of skip."""
        x0, y0 = max(0, rect[0] - margin), max(0, rect[1] - margin)
        x1, y1 = min(self.w, rect[0] + rect[2] + margin), min(self.h, rect[1] + rect[3] + margin)
        for y in range(y0, y1):
            for x in range(x0, x1):
                if not any(q[0] <= x < q[0] + q[2] and q[1] <= y < q[1] + q[3] for q in skip):
                    yield x, y

    def colours(self, rect, skip=()):
        hist = {}
        for x, y in self.points(rect, 0, skip):
            c = self.at(x, y)
            hist[c] = hist.get(c, 0) + 1
        return hist

    def drawn_box(self, rect, background, margin=0, skip=()):
        """(x, y, w, h) bounding the pixels that are not background, or None."""
        xs, ys = [], []
        for x, y in self.points(rect, margin, skip):
            if self.at(x, y) != background:
                xs.append(x)
                ys.append(y)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


class XCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def x_cursor(display):
    """The pointer's current image as X shows it: (width, height, hot x, hot y, name, ARGB values
    premultiplied), through the XFIXES extension."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise Failed(f"cannot open X display {display}")
    try:
        image = xfixes.XFixesGetCursorImage(dpy)
        if not image:
            raise Failed("the X server reports no cursor image")
        c = image.contents
        argb = [c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)]
        out = (c.width, c.height, c.xhot, c.yhot, (c.name or b"").decode("latin-1"), argb)
        x11.XFree(image)
        return out
    finally:
        x11.XCloseDisplay(dpy)


class Run:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.prefix = os.path.join(self.work, "prefix")
        self.log = os.path.join(self.work, "velmora-log.txt")
        self.checks = 0
        self.failures = []
        self.started = []  # processes we own, stopped in reverse order
        self.env = dict(os.environ)
        self.app = None

    # ------------------------------------------------------------------ helpers

    def note(self, text):
        print(f"[{self.args.arch}] {text}", flush=True)

    def check(self, ok, what, detail=""):
        self.checks += 1
        if ok:
            return True
        self.failures.append(f"{what}: {detail}" if detail else what)
        self.note(f"FAIL {what} {detail}")
        return False

    def wait_for(self, predicate, timeout, what):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise Failed(f"timed out after {timeout} s waiting for {what}")

    def run(self, cmd, timeout=PATIENCE, check=True, **kw):
        try:
            kw.setdefault("text", True)
            r = subprocess.run(cmd, env=self.env, capture_output=True, timeout=timeout, **kw)
        except subprocess.TimeoutExpired:
            raise Failed(f"{' '.join(cmd)} did not finish in {timeout} s")
        if check and r.returncode != 0:
            err = r.stderr if isinstance(r.stderr, str) else r.stderr.decode("latin-1")
            raise Failed(f"{' '.join(cmd)} exited {r.returncode}: {err.strip()[-400:]}")
        return r

    def spawn(self, cmd, **kw):
        p = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, **kw)
        self.started.append(p)
        return p

    def log_lines(self):
        try:
            with open(self.log, encoding="latin-1") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def log_find(self, pattern, start=0):
        rx = re.compile(pattern)
        for i, line in enumerate(self.log_lines()[start:], start):
            m = rx.search(line)
            if m:
                return (i, m)
        return None

    def stub_file(self, name):
        path = os.path.join(self.prefix, "drive_c", "fsutil-stub", name)
        try:
            with open(path, encoding="latin-1") as f:
                return [line.rstrip("\r\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def xdo(self, *a, check=True):
        return self.run(["xdotool", *a], timeout=20, check=check).stdout.strip()

    def find_window(self, title):
        out = self.xdo("search", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False)
        ids = out.split()
        return ids[0] if ids else None

    def screenshot(self, name, rect=None):
        """The screen, or a rectangle of it (screen coordinates), as a PNG in the work folder."""
        full = os.path.join(self.work, name + "-screen.png")
        self.run(["import", "-window", "root", full])
        if rect is None:
            return full
        out = os.path.join(self.work, name + ".png")
        x, y, w, h = rect
        self.run(["convert", full, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out])
        os.remove(full)
        return out

    def pixels(self, image):
        return Pixels(image, lambda cmd: self.run(cmd, text=False).stdout)

    # ------------------------------------------------------------------ set-up

    def start_display(self):
        if self.env.get("DISPLAY"):
            return
        # Xvfb picks a free display number itself and writes it to the pipe once it listens.
        read_end, write_end = os.pipe()
        try:
            xvfb = self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = b""
            end = time.monotonic() + 20
            while not number.endswith(b"\n") and time.monotonic() < end:
                ready, _, _ = select.select([read_end], [], [], 0.5)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if not number.strip().isdigit() or xvfb.poll() is not None:
            raise Failed("Xvfb did not start")
        self.env["DISPLAY"] = f":{number.decode().strip()}"
        # A window manager: without one Wine waits seconds on every hide, and windows have no frame.
        self.spawn(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        self.note(f"started Xvfb and openbox on {self.env['DISPLAY']}")

    def make_prefix(self):
        shutil.rmtree(self.prefix, ignore_errors=True)
        template = os.environ.get(TEMPLATE_VARIABLE.format(self.args.arch.upper()))
        if template:
            clone_prefix(template, self.prefix)
        else:
            os.makedirs(self.prefix)
        browser = getattr(self.args, "browser_stub", None)
        # Wine prefers its built-in programs to files of the same name.
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;fsutil.exe=n" + (";winebrowser.exe=n" if browser else ""))
        if self.args.arch == "win32":
            self.env["WINEARCH"] = "win32"
        else:
            self.env.pop("WINEARCH", None)
        t = time.monotonic()
        # A persistent server for the whole run: every Wine start then costs milliseconds. Wine's
        # helpers outlive the commands that start them, so none of them may hold our output pipes.
        boot_log = os.path.join(self.work, "wineboot.txt")
        with open(boot_log, "w") as out:
            subprocess.run([self.args.wineserver, "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.STDOUT, timeout=30, check=True)
            if template:
                r = None
            else:
                try:
                    r = subprocess.run([self.args.wine, "wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT, timeout=2 * PATIENCE)
                except subprocess.TimeoutExpired:
                    raise Failed(f"wineboot did not finish in {2 * PATIENCE} s")
        if r is not None and r.returncode != 0:
            raise Failed(f"wineboot exited {r.returncode}; see {boot_log}")
        self.note(f"prefix {'copied from ' + template if template else 'made'} in {time.monotonic() - t:.1f} s")
        windows = os.path.join(self.prefix, "drive_c", "windows")
        targets = [os.path.join(windows, "system32")]
        if os.path.isdir(os.path.join(windows, "syswow64")):
            targets.append(os.path.join(windows, "syswow64"))
        for d in targets:
            replace_file(self.args.stub, os.path.join(d, "fsutil.exe"))
            # The shell opens web addresses with the prefix's winebrowser.exe.
            if browser:
                replace_file(browser, os.path.join(d, "winebrowser.exe"))
        os.makedirs(os.path.join(self.prefix, "drive_c", "fsutil-stub"), exist_ok=True)

    def stub_config(self, exit_code, sleep_ms, poke=False, console_ms=0):
        with open(os.path.join(self.prefix, "drive_c", "fsutil-stub", "config.txt"), "w") as f:
            f.write(f"exit={exit_code} sleep={sleep_ms} poke={int(poke)} console={console_ms}\n")

    def browser_calls(self):
        path = os.path.join(self.prefix, "drive_c", "browser-stub", "calls.txt")
        try:
            with open(path, encoding="latin-1") as f:
                return [line.rstrip("\r\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def probe(self, *args):
        """The window probe's one line of output, and its exit status."""
        out = os.path.join(self.work, "probe.txt")
        with open(out, "w") as f:
            try:
                r = subprocess.run([self.args.wine, self.args.probe, *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=f, stderr=subprocess.DEVNULL, timeout=PATIENCE)
            except subprocess.TimeoutExpired:
                raise Failed(f"the window probe ({' '.join(args)}) did not finish in {PATIENCE} s")
        with open(out, encoding="latin-1") as f:
            return f.read().strip(), r.returncode

    # ------------------------------------------------------------------ the scenarios

    def start_program(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        self.env["VELMORA_TEST_LOG"] = "Z:" + self.log
        out = open(os.path.join(self.work, "velmora-stdout.txt"), "w")
        self.app = self.spawn([self.args.wine, self.args.exe], stdout=out, stderr=subprocess.STDOUT, cwd=self.work)
        self.wait_for(lambda: self.log_find(r"^ready$") or self.app.poll() is not None, PATIENCE,
                      "the program's window")
        if self.app.poll() is not None:
            raise Failed(f"the program ended at start with {self.app.returncode}")
        self.main_id = self.wait_for(lambda: self.find_window(TITLE), PATIENCE, f"a visible window titled '{TITLE}'")
        self.check(True, "window title")

    def check_layout(self):
        lines = self.log_lines()
        form = next(line for line in lines if line.startswith("form "))
        m = re.search(r"dpi=(\d+),(\d+) client-origin=(-?\d+),(-?\d+) client-size=(\d+),(\d+)", form)
        self.dpi, dpi_y = int(m.group(1)), int(m.group(2))
        self.origin = (int(m.group(3)), int(m.group(4)))
        size = (int(m.group(5)), int(m.group(6)))
        self.check(size == (px(CLIENT_TWIPS[0], self.dpi), px(CLIENT_TWIPS[1], dpi_y)), "client size", str(size))
        self.rects = {}
        for line in lines:
            c = re.match(r"control (\w+) (?:visible=(\d) |windowless )rect=(-?\d+),(-?\d+),(\d+),(\d+)", line)
            if c:
                self.rects[c.group(1)] = (tuple(int(c.group(i)) for i in range(3, 7)), c.group(2))
        for name, twips in CONTROLS_TWIPS.items():
            want = rect_px(twips, self.dpi)
            got, visible = self.rects.get(name, (None, None))
            if not self.check(got is not None, f"control {name} present"):
                continue
            if name in AUTOSIZED:
                self.check(got[:2] == want[:2] and got[2] > 0 and got[3] > 0, f"{name} place", f"{got} vs {want}")
            else:
                self.check(got == want, f"{name} place", f"{got} vs {want}")
            if visible is not None:
                self.check(visible == ("0" if name == "Text2" else "1"), f"{name} visibility", visible)
        self.check(self.log_find(r"^drive current=c:") is not None, "drive list on c: after load")
        self.check(self.log_find(r"^timer Timer1 enabled=0 interval=100$") is not None, "Timer1 disabled, 100 ms")
        col = self.log_find(r"^colours btnface=(\w{6}) highlight=(\w{6})")[1]
        self.face, self.highlight = col.group(1), col.group(2)

    def check_screenshot(self):
        """Where the controls landed, seen on the screen: each place computed from its twips, not
        taken from the program's own report."""
        w, h = px(CLIENT_TWIPS[0], self.dpi), px(CLIENT_TWIPS[1], self.dpi)
        self.window_png = self.screenshot(f"{self.args.arch}-window", (self.origin[0], self.origin[1], w, h))
        self.note(f"screenshot {self.window_png}")
        shot = self.pixels(self.window_png)
        want = {name: rect_px(t, self.dpi) for name, t in CONTROLS_TWIPS.items()}
        shown = [n for n in want if n not in ("Text2", "aicAlphaImage1")]

        # The logo lies beneath the labels' right-hand neighbour, whose left edge overlaps it.
        def others(name):
            return [want[n] for n in shown + ["aicAlphaImage1"] if n != name]

        # Bordered controls and the picture fill their rectangles exactly: their drawing, searched a
        # few pixels beyond each side, begins and ends on the rectangle's edges.
        for name in ("Drive1", "Command2", "Image2"):
            box = shot.drawn_box(want[name], self.face, margin=4, skip=others(name))
            self.check(box == want[name], f"{name} on the screen", f"drawn {box}, expected {want[name]}")
        # Labels draw only their text. A label that sizes itself to its text keeps its top-left
        # corner and takes the text's width (the program reports the size it took); the wrapped
        # explanation keeps its rectangle and centres its lines in it.
        for name in ("Label1", "Label4", "Label2"):
            r = want[name]
            if name in AUTOSIZED:
                r = r[:2] + self.rects[name][0][2:]
            box = shot.drawn_box(r, self.face, margin=4, skip=others(name))
            inside = box is not None and box[0] >= r[0] and box[1] >= r[1] and \
                box[0] + box[2] <= r[0] + r[2] and box[1] + box[3] <= r[1] + r[3]
            self.check(inside, f"{name} text inside its label", f"drawn {box}, label {r}")
            if not inside:
                continue
            if name in AUTOSIZED:
                self.check(box[0] - r[0] <= 1 and box[2] >= r[2] - 3, f"{name} sized to its text",
                           f"drawn {box}, label {r}")
            else:
                left, right = box[0] - r[0], r[0] + r[2] - box[0] - box[2]
                self.check(abs(left - right) <= 2 and box[3] >= 30, f"{name} centred and wrapped",
                           f"drawn {box}, label {r}")
        # The hidden text box shows nothing.
        box = shot.drawn_box(want["Text2"], self.face, skip=others("Text2"))
        self.check(box is None, "Text2 area empty", f"drawn {box}")
        self.check_logo(shot, want["aicAlphaImage1"], others("aicAlphaImage1"))
        link = shot.colours(want["Label4"])
        self.check(link.get(self.highlight, 0) >= 10, "link text in the highlight colour",
                   f"{link.get(self.highlight, 0)} pixels of #{self.highlight}")
        text = shot.colours(want["Label2"], skip=others("Label2"))
        dark = sum(n for c, n in text.items() if sum(int(c[i:i + 2], 16) for i in (0, 2, 4)) < 200)
        self.check(dark >= 100, "explanation text drawn dark", f"{dark} dark pixels")
        picture = shot.colours(want["Image2"])
        self.check(picture.get("3b5998", 0) >= 100, "link picture drawn", str(sorted(picture.items())[:4]))

    def check_logo(self, shot, place, covered):
        """The logo control read its image from the form file built into the program and draws it
        at its own size, alpha-blended over the window's background: every pixel of its place
        that no other control covers, against the logo composited over the button-face colour in
        software."""
        self.check(self.log_find(r"^windowless aicAlphaImage1 form=0 image=128 type=10$") is not None,
                   "logo read from the built-in form file")
        logo = self.run(["convert", LOGO, "-depth", "8", "rgba:-"], text=False).stdout
        face = [int(self.face[i:i + 2], 16) for i in (0, 2, 4)]
        wrong, partial, first = 0, 0, None
        for y in range(128):
            for x in range(128):
                r, g, b, a = logo[(y * 128 + x) * 4:(y * 128 + x) * 4 + 4]
                partial += 0 < a < 255
                sx, sy = place[0] + x, place[1] + y
                if any(q[0] <= sx < q[0] + q[2] and q[1] <= sy < q[1] + q[3] for q in covered):
                    continue
                want = [(c * a + f * (255 - a) + 127) // 255 for c, f in zip((r, g, b), face)]
                got = shot.at(sx, sy)
                got = [int(got[i:i + 2], 16) for i in (0, 2, 4)]
                if any(abs(p - q) > 2 for p, q in zip(got, want)):
                    wrong += 1
                    first = first or (x, y, got, want)
        self.check(partial >= 100, "logo has partial transparency", f"{partial} partly transparent pixels")
        self.check(wrong == 0, "logo alpha-blended over the window", f"{wrong} pixels differ, first {first}")

    def scenario_logo(self):
        """The logo follows the mouse: entered over its middle, and left within its exit timer once
        the pointer is on a free part of the window, where nothing asks it any more."""
        x, y, w, h = rect_px(CONTROLS_TWIPS["aicAlphaImage1"], self.dpi)
        mark = len(self.log_lines())
        self.xdo("mousemove", "--sync", str(self.origin[0] + x + w // 2), str(self.origin[1] + y + h // 2))
        self.wait_for(lambda: self.log_find(r"^logo MouseEnter$", mark), PATIENCE, "the logo's MouseEnter")
        mark = len(self.log_lines())
        # Between the logo and the drive list, above the labels.
        free = (px(2280, self.dpi), px(300, self.dpi))
        self.xdo("mousemove", "--sync", str(self.origin[0] + free[0]), str(self.origin[1] + free[1]))
        self.wait_for(lambda: self.log_find(r"^logo MouseExit$", mark), PATIENCE, "the logo's MouseExit")
        time.sleep(0.5)
        logo = [line for line in self.log_lines()[mark:] if line.startswith("logo ")]
        self.check(logo == ["logo MouseExit", "logo MouseExit"], "logo left once the pointer moved off", str(logo))

    def press_set(self):
        x, y, w, h = rect_px(CONTROLS_TWIPS["Command2"], self.dpi)
        self.move_pointer((self.origin[0] + x + w // 2, self.origin[1] + y + h // 2))
        mark = len(self.log_lines())
        self.xdo("click", "1")
        # On a loaded machine Wine has been seen to drop a click that came while the window was
        # taking the focus back from a message box, with the button enabled and the window idle. A
        # user would press again; so does the test, once, and only when the first click left no
        # trace at all: the button is disabled while a run goes on, so a second press can never
        # start a second run.
        try:
            self.wait_for(lambda: self.log_find(r"^busy 1$", mark), 60, "the press")
        except Failed:
            self.note(f"no reaction to the click on Set in 60 s; focus on {self.focused_window()}, pressing again")
            self.xdo("click", "1")

    def focused_window(self):
        out = self.xdo("getwindowfocus", check=False)
        return out if out.isdigit() else None

    def answer_message(self, mark, error):
        line = self.wait_for(lambda: self.log_find(r"^message caption=Velmora error=(\d) text=(.*)$", mark), PATIENCE,
                             "the message box")
        # The outcome is told only once fsutil has ended: every started stub has finished by now.
        ended, calls = self.stub_file("ended.txt"), self.stub_file("calls.txt")
        self.check(len(ended) == len(calls), "message shown after fsutil ended",
                   f"{len(ended)} of {len(calls)} ended")
        # The stub's console came forward and went just before: the box is what the user meets next.
        console = self.stub_file("console.txt")
        self.check(console[-1:] == ["console window=1 foreground=1"], "fsutil's console took the foreground",
                   str(console))
        box = self.wait_for(lambda: self.find_window("Velmora"), PATIENCE, "a visible window titled 'Velmora'")
        self.check(line[1].group(1) == ("1" if error else "0"), "message kind", line[1].group(0))
        # Nothing here activates the box: it must take the keyboard by itself, and one Return closes it.
        try:
            self.wait_for(lambda: self.focused_window() == box, PATIENCE, "the box to take the keyboard")
            self.check(True, "box has the keyboard")
        except Failed as e:
            self.check(False, "box has the keyboard", f"{e}; focus on {self.focused_window()}, box {box}")
        shot = self.screenshot(f"{self.args.arch}-message-exit{1 if error else 0}")
        self.note(f"screenshot {shot}")
        closed_mark = len(self.log_lines())
        self.xdo("key", "Return")
        closed = self.wait_for(lambda: self.log_find(r"^message closed answer=(\d+)$", closed_mark) or
                               self.app.poll() is not None, PATIENCE, "one Return to close the box")
        self.check(closed is not True and closed[1].group(1) == "1", "Return pressed OK",
                   closed[1].group(0) if closed is not True else "the program ended")
        self.wait_for(lambda: self.find_window("Velmora") is None, PATIENCE, "the message box window to go")
        # The box's window goes before MessageBox returns to the program, which only then enables
        # "Set" again: a click in between meets a disabled button and is lost.
        self.wait_for(lambda: self.log_find(r"^busy 0$", closed_mark), PATIENCE, "Set to be enabled again")
        self.wait_for(lambda: self.focused_window() == self.main_id, PATIENCE, "the window to take the keyboard back")
        return line[1].group(2)

    def check_launch(self, mark):
        """How fsutil was started, against the kind of token Wine gives a program (measured from
        outside by the probe), and what it was given: with administrator rights or no elevation at
        all, the launcher with the exact command line; otherwise the shell's "runas" verb with the
        same program and arguments. The program is named in full (compared without case)."""
        token = re.match(r"token queried=(\d) type=(\d+) elevated=(\d)$", self.token)
        logged = self.log_find(r"^token queried=(\d) type=(\d+) elevated=(\d)$", mark)
        self.check(token is not None and logged is not None and logged[1].groups() == token.groups(),
                   "the program saw the token the probe measured", f"{logged and logged[1].group(0)} vs {self.token}")
        runas = token is not None and token.group(1) == "1" and token.group(3) == "0"
        dirs = self.stub_file("sysdir.txt")
        if not self.check(bool(dirs) and dirs[-1] != "?", "stub learned the system directory", str(dirs)):
            return
        exe = dirs[-1] + "\\fsutil.exe"
        call = self.stub_file("calls.txt")[-1]
        if runas:
            started = self.log_find(r"^runas exe=(.*) parameters=(.*)$", mark)
            self.check(started is not None and started[1].group(1).lower() == exe.lower() and
                       started[1].group(2) == "dirty set c:", "fsutil started through runas",
                       started[1].group(0) if started else "no runas")
            given = re.match(r'^"([^"]+)" (.*)$', call)
            self.check(given is not None and given.group(1).lower() == exe.lower() and given.group(2) == "dirty set c:",
                       "program and arguments delivered", call)
        else:
            started = self.log_find(r"^start exe=(.*) cmdline=", mark)
            self.check(started is not None and started[1].group(1).lower() == exe.lower(),
                       "fsutil named by its full path in the system directory",
                       f"{started[1].group(1) if started else None} vs {exe}")
            self.check(self.log_find(r"^runas ", mark) is None, "no prompt with administrator rights")
            want = f'"{dirs[-1]}\\fsutil" dirty set c:'
            self.check(call == want, "command line delivered", f"{call} vs {want}")

    def scenario_done(self):
        before = self.window_png
        mark = len(self.log_lines())
        # The stub sleeps while it checks the repaint (bounded by a limit of its own), then shows its
        # console for a moment, as fsutil's does.
        self.stub_config(0, 8000, poke=True, console_ms=800)
        self.press_set()
        self.wait_for(lambda: len(self.stub_file("calls.txt")) >= 1, PATIENCE, "the stub to be started")
        self.check(self.log_find(r"^busy 1$", mark) is not None, "Set disabled while fsutil runs")
        # Only a 32-bit program in a 64-bit prefix has a redirected file system to turn off.
        arch_redirects = self.args.arch == "win64" and self.args.machine == I386
        self.check(self.log_find(rf"^redirection-off ok={1 if arch_redirects else 0}$", mark) is not None,
                   "redirection call result", "expected ok=%d" % arch_redirects)
        self.check(self.log_find(r"^redirection-revert ok=", mark) is not None, "redirection restored")

        # The stub invalidates the window while it runs and records whether it was repainted.
        poke = self.wait_for(lambda: self.stub_file("poke.txt"), PATIENCE, "the stub's repaint check")
        self.check(re.match(r"window=1 repainted=1 ms=\d+ answered=1 ", poke[0]) is not None,
                   "window repainted and answering while fsutil runs", poke[0])
        # The stub also found "Set" disabled and clicked it through the window anyway.
        self.check(poke[0].endswith(" set-enabled=0"), "Set disabled while fsutil runs", poke[0])
        self.check(self.log_find(r"^paint ", self.log_find(r"^started pid=", mark)[0]) is not None,
                   "paint handled after fsutil started")
        during = self.screenshot(f"{self.args.arch}-during-set",
                                 (self.origin[0], self.origin[1], px(CLIENT_TWIPS[0], self.dpi),
                                  px(CLIENT_TWIPS[1], self.dpi)))
        label2 = rect_px(CONTROLS_TWIPS["Label2"], self.dpi)
        old, new = self.pixels(before), self.pixels(during)
        self.check(all(old.at(x, y) == new.at(x, y) for x, y in old.points(label2)), "repainted area as before")

        text = self.answer_message(mark, error=False)
        self.check(text == DONE, "Done! message", text)
        self.check_launch(mark)
        # One start only: the second click during the run was ignored.
        calls = self.stub_file("calls.txt")
        self.check(len(calls) == 1, "fsutil started once", str(calls))
        self.check(len([l for l in self.log_lines()[mark:] if l.startswith("message caption")]) == 1,
                   "one message for one run")
        self.check(self.log_find(r"^busy 0$", mark) is not None, "Set enabled again")

    def scenario_error(self):
        mark = len(self.log_lines())
        self.stub_config(1, 0, console_ms=800)
        self.press_set()
        text = self.answer_message(mark, error=True)
        for part in ("could not be set on drive c:", "exit code 1", "administrator rights"):
            self.check(part in text, f"error message says '{part}'", text)
        self.check_launch(mark)
        self.check(len(self.stub_file("calls.txt")) == 2, "fsutil started again")

    def unload_steps(self, start):
        return [line for line in self.log_lines()[start:] if line in ("queryunload", "unload")]

    def scenario_close(self):
        mark = len(self.log_lines())
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "alt+F4")
        try:
            self.app.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.check(False, "closing the window ends the process")
            return
        self.check(self.log_find(r"^close$", mark) is not None, "close handled by the window")
        self.check(self.app.returncode == 0, "process exit code", str(self.app.returncode))
        self.close_steps = self.unload_steps(mark)
        self.check(self.close_steps == ["queryunload", "unload"], "closing unloads", str(self.close_steps))

    def scenario_session_end(self):
        """Log-off, as the system tells a window: asked first, then told. Told that the session goes
        on after all, the window stays; told that it ends, the program takes the steps of closing and
        ends."""
        self.start_program()
        mark = len(self.log_lines())
        out, rc = self.probe("endsession", TITLE, "0")
        self.check(rc == 0 and re.match(r"queryendsession sent=1 result=1 endsession sent=1$", out) is not None,
                   "log-off asked, then called off", out)
        time.sleep(0.5)
        self.check(self.app.poll() is None and self.find_window(TITLE) is not None,
                   "window stays when the session goes on")
        steps = [line for line in self.log_lines()[mark:] if line.split(" ")[0] in
                 ("close", "queryendsession", "queryunload", "endsession", "unload")]
        self.check(steps == ["queryendsession", "queryunload", "endsession 0"],
                   "only the question's steps when the session goes on", str(steps))
        mark = len(self.log_lines())
        out, rc = self.probe("endsession", TITLE, "1")
        self.check(out.startswith("queryendsession sent=1 result=1 "), "log-off allowed", out)
        try:
            self.app.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.check(False, "the end of the session ends the process")
            return
        self.check(self.app.returncode == 0, "process exit code at log-off", str(self.app.returncode))
        steps = self.unload_steps(mark)
        self.check(steps == getattr(self, "close_steps", None), "log-off unloads as closing does",
                   f"{steps} vs {getattr(self, 'close_steps', None)}")
        self.check(self.log_find(r"^endsession 1$", mark) is not None, "told of the session's end")

    def check_process(self):
        """The kind of token Wine gives a program of this user (the probe's own), which decides how
        "Set" starts fsutil; and data-execution prevention of the running program, as its own
        GetProcessDEPPolicy reports it after start-up (Wine answers the question for another process
        with the asker's setting, so it cannot be asked from outside). The 32-bit program asks for
        it at start; a 64-bit process always has it, so there the answer proves nothing about the
        program and is only reported."""
        self.token = self.probe("token")[0]
        self.note(self.token)
        dep = self.log_find(r"^dep set=(\d) ok=(\d) flags=(\d+) permanent=(\d)$")
        out = dep[1].group(0) if dep else "no report"
        if self.args.machine == AMD64:
            self.note(f"DEP: not checked in the x86-64 build, where every process runs with it ({out})")
            return
        self.check(dep is not None and dep[1].group(2) == "1" and int(dep[1].group(3)) & PROCESS_DEP_ENABLE,
                   "data-execution prevention on", out)

    def hand_cursor(self):
        """The hand cursor's image from its file: ARGB values as X keeps them (premultiplied)."""
        rgba = self.run(["convert", HAND, "-depth", "8", "rgba:-"], text=False).stdout
        out = []
        for i in range(0, len(rgba), 4):
            r, g, b, a = rgba[i:i + 4]
            out.append((a << 24) | ((r * a // 255) << 16) | ((g * a // 255) << 8) | (b * a // 255))
        return out

    def cursor_at(self, point, want, what):
        """Moves the pointer to point and waits for X to show `want` there (True: the hand from
        its file with the hot spot at its top-left corner; False: anything else)."""
        self.move_pointer(point)

        def shows():
            w, h, xhot, yhot, name, argb = x_cursor(self.env["DISPLAY"])
            hand = (w, h) == (32, 32) and (xhot, yhot) == (0, 0) and \
                all(abs(((p >> s) & 255) - ((q >> s) & 255)) <= 2 for p, q in zip(argb, self.hand) for s in (0, 8, 16, 24))
            self.last_cursor = f"{w}x{h} hot {xhot},{yhot} name '{name}'"
            return hand == want
        try:
            self.wait_for(shows, PATIENCE, f"the pointer over {what}")
            self.check(True, f"cursor over {what}")
        except Failed:
            self.check(False, f"cursor over {what}", f"{'not ' if want else ''}the hand: {self.last_cursor}")

    def move_pointer(self, point):
        # "mousemove --sync" waits for the pointer to move, which it never does when it is there already.
        here = re.match(r"x:(-?\d+) y:(-?\d+)", self.xdo("getmouselocation"))
        if not here or (int(here.group(1)), int(here.group(2))) != point:
            self.xdo("mousemove", "--sync", str(point[0]), str(point[1]))

    def scenario_link(self):
        """Both halves of the link show the hand and open the maker's page through the shell, once
        per click; the window around them keeps the arrow."""
        self.hand = self.hand_cursor()
        free = (self.origin[0] + px(2280, self.dpi), self.origin[1] + px(300, self.dpi))
        self.cursor_at(free, False, "the window")
        places = {"Image2": rect_px(CONTROLS_TWIPS["Image2"], self.dpi), "Label4": self.rects["Label4"][0]}
        for n, name in enumerate(("Image2", "Label4"), 1):
            x, y, w, h = places[name]
            point = (self.origin[0] + x + w // 2, self.origin[1] + y + h // 2)
            self.cursor_at(point, True, name)
            self.xdo("click", "1")
            self.wait_for(lambda: len(self.browser_calls()) >= n, PATIENCE, f"the browser to be started for {name}")
            self.cursor_at(free, False, f"the window after {name}")
        time.sleep(1)  # room for a second, wrong, start
        calls = self.browser_calls()
        self.check(len(calls) == 2, "the page opened once per click", str(calls))
        for call in calls:
            self.check(call.endswith(f'"{MAKER_PAGE}"') or call.endswith(f" {MAKER_PAGE}"),
                       "the browser was given the maker's page", call)
        opened = [line for line in self.log_lines() if line.startswith("open ")]
        self.check(opened == [f"open {MAKER_PAGE}"] * 2, "opened through the shell", str(opened))

    # ------------------------------------------------------------------ driver

    def cleanup(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
        if "WINEPREFIX" in self.env:
            subprocess.run([self.args.wineserver, "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            time.sleep(0.3)
        for p in reversed(self.started):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if not self.args.keep_prefix:
            shutil.rmtree(self.prefix, ignore_errors=True)

    def failure_screenshot(self):
        if self.env.get("DISPLAY"):
            try:
                self.note(f"screen at the failure: {self.screenshot(f'{self.args.arch}-failure')}")
            except Exception:
                pass

    # Files of an earlier run in the work folder, removed before this one starts.
    leftovers = (".png", ".txt")

    def steps(self):
        return (self.start_program, self.check_layout, self.check_screenshot, self.check_process, self.scenario_logo,
                self.scenario_link, self.scenario_done, self.scenario_error, self.scenario_close,
                self.scenario_session_end)

    def main(self):
        os.makedirs(self.work, exist_ok=True)
        for old in os.listdir(self.work):
            if old.endswith(self.leftovers):
                os.remove(os.path.join(self.work, old))
        t = time.monotonic()
        try:
            self.start_display()
            self.make_prefix()
            for step in self.steps():
                s = time.monotonic()
                step()
                self.note(f"{step.__name__}: {time.monotonic() - s:.1f} s")
        except (Failed, Stopped) as e:
            self.failures.append(str(e))
            self.note(f"FAIL {e}")
            self.failure_screenshot()
        except Exception as e:  # a broken assumption of this script still stops what it started
            self.failures.append(repr(e))
            traceback.print_exc()
            self.failure_screenshot()
        finally:
            self.cleanup()
        passed = self.checks - len([f for f in self.failures])
        self.note(f"{max(passed, 0)} checks passed, {len(self.failures)} failed in {time.monotonic() - t:.1f} s")
        return 1 if self.failures else 0


def clone_prefix(template, dest):
    """A copy of the prefix at template in dest: links for what Wine only reads, copies of the rest,
    symbolic links as they are (the drive letters are relative links or name the root)."""
    for folder, dirs, files in os.walk(template):
        rel = os.path.relpath(folder, template)
        target = dest if rel == "." else os.path.join(dest, rel)
        os.makedirs(target, exist_ok=True)
        shutil.copystat(folder, target)
        for name in dirs + files:
            src, dst = os.path.join(folder, name), os.path.join(target, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), dst)
            elif name in files:
                if name.lower().endswith(READ_ONLY_SUFFIXES):
                    os.link(src, dst)
                else:
                    shutil.copy2(src, dst)


def replace_file(src, dst):
    """Copies src to dst, removing dst first: in a copied prefix it may be a link to the template's
    file, which writing through it would change."""
    if os.path.lexists(dst):
        os.remove(dst)
    shutil.copyfile(src, dst)


def can_run(wine):
    try:
        r = subprocess.run([wine, "--version"], capture_output=True, text=True, timeout=30)
    except OSError as e:
        return False, str(e)
    return r.returncode == 0, (r.stdout + r.stderr).strip()


def exe_machine(path):
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<H", head, pe + 4)[0]


class Stopped(Exception):
    pass


def stop(signum, frame):
    # Turned into an exception so that the run still stops everything it started.
    raise Stopped(f"stopped by signal {signum}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--browser-stub", help="stands in for the prefix's web browser")
    ap.add_argument("--probe", help="the window probe: token, data-execution prevention, log-off")
    ap.add_argument("--work", required=True)
    ap.add_argument("--arch", choices=("win64", "win32"), default="win64")
    ap.add_argument("--wine64", default="/usr/lib/wine/wine64", help="Wine's 64-bit loader")
    ap.add_argument("--wine32", default="/usr/lib/wine/wine", help="Wine's 32-bit loader")
    ap.add_argument("--wineserver", default="wineserver")
    ap.add_argument("--keep-prefix", action="store_true")
    args = ap.parse_args()
    args.exe, args.stub = os.path.abspath(args.exe), os.path.abspath(args.stub)
    args.browser_stub = args.browser_stub and os.path.abspath(args.browser_stub)
    args.probe = args.probe and os.path.abspath(args.probe)
    for tool in ("xdotool", "import", "convert", "identify", "Xvfb", "openbox", args.wineserver):
        if not shutil.which(tool):
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    machine = exe_machine(args.exe)
    if machine not in (I386, AMD64):
        print(f"{args.exe}: not a Windows x86 or x86-64 program (machine {machine:#x})", file=sys.stderr)
        return 1
    if args.arch == "win32" and machine == AMD64:
        print(f"{args.exe} is an x86-64 program; a 32-bit prefix cannot run it", file=sys.stderr)
        return 1
    # A 32-bit program needs Wine's 32-bit loader, also in a 64-bit prefix. That loader needs the
    # kernel's support for 32-bit x86 programs, which some machines (virtual ones mostly) lack.
    if args.arch == "win32" or machine == I386:
        ok, why = can_run(args.wine32)
        if not ok:
            print(f"SKIP: {args.wine32} cannot run on this machine ({why})")
            return SKIP
    args.wine = args.wine32 if args.arch == "win32" else args.wine64
    args.machine = machine
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop)
    return Run(args).main()


if __name__ == "__main__":
    sys.exit(main())
