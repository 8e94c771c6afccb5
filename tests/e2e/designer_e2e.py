#!/usr/bin/env python3
"""End-to-end test of VelmoraDesigner.exe in a fresh 64-bit Wine prefix under X.

One run: write a form file with one empty alpha-image control and an icon of three sizes, open the
form in the designer from its command line, select the control by clicking it, load the icon
through the page's Browse (typing its path into the open dialog), choose the 32 x 32 image, apply,
check that closing now asks about the unsaved change, save, close, and open the form again: the
control must show the chosen image. Then a damaged copy of the form is opened: it must be refused
with a message, and the file must be left byte for byte as it was. Last, the main window's own form
is opened and its logo control selected: the logo on the design surface and on the page, the
picture of the designer that the README shows. Uses $DISPLAY when set; otherwise starts Xvfb and openbox of its own.

Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot run the program's Wine loader).
"""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as base  # noqa: E402  (the display, prefix and screenshot helpers)

SKIP = 77
TITLE = "Velmora Designer - panel.vlmform"
MAIN_FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "frm_main.vlmform")
PAGE_FRAME = (150, 210, 2880, 2880)  # where the page previews the image, twips in the page
PAGE_BROWSE = (3090, 915, 1605, 480)  # the page's controls, twips in the page
PAGE_ICON_LIST = (120, 3120, 2955, 330)
CONTROL_TWIPS = (300, 300, 1440, 1440)
COLOURS = {16: (255, 0, 0), 32: (0, 160, 0), 48: (0, 0, 255)}  # one solid colour per icon size


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<H", len(b)) + b


def form_file():
    """A form of 4800 x 3000 twips with one alpha-image control and an empty property bag."""
    body = text("Panel") + text("Panel") + struct.pack("<ii", 4800, 3000) + struct.pack("<I", 1)
    body += text("aicAlphaImage") + text("aicAlphaImage1") + struct.pack("<iiii", *CONTROL_TWIPS)
    body += struct.pack("<I", 0)
    data = b"VLMFORM\x1a" + struct.pack("<HHI", 1, 0, len(body)) + body
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def icon_file():
    """An icon with 16, 32 and 48 pixel images, 32 bits each, every one a single opaque colour."""
    images = []
    for size, (r, g, b) in COLOURS.items():
        head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytes((b, g, r, 255)) * (size * size)
        mask = b"\0" * (((size + 31) // 32) * 4 * size)
        images.append((size, head + pixels + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


class DesignerRun(base.Run):
    def __init__(self, args):
        super().__init__(args)
        self.log = os.path.join(self.work, "designer-log.txt")
        self.form = os.path.join(self.work, "panel.vlmform")
        self.icon = os.path.join(self.work, "three.ico")

    def winpath(self, path):
        return "Z:" + path.replace("/", "\\")

    def start_designer(self, path, title):
        if os.path.exists(self.log):
            os.remove(self.log)
        self.env["VELMORA_TEST_LOG"] = self.winpath(self.log)
        out = open(os.path.join(self.work, "designer-stdout.txt"), "a")
        self.app = self.spawn([self.args.wine, self.args.exe, self.winpath(path)], stdout=out,
                              stderr=subprocess.STDOUT, cwd=self.work)
        self.wait_for(lambda: self.log_find(r"^open result=") or self.app.poll() is not None, base.PATIENCE,
                      "the designer to open the form")
        if self.app.poll() is not None:
            raise base.Failed(f"the designer ended at start with {self.app.returncode}")
        if title:
            self.main_id = self.wait_for(lambda: self.find_window(title), base.PATIENCE, f"a window titled '{title}'")

    def origins(self):
        m = self.wait_for(lambda: self.log_find(r"^surface client-origin=(-?\d+),(-?\d+) page client-origin=(-?\d+),(-?\d+)"),
                          base.PATIENCE, "the designer's layout")[1]
        return (int(m.group(1)), int(m.group(2))), (int(m.group(3)), int(m.group(4)))

    def control_line(self, start=0):
        return self.wait_for(lambda: self.log_find(r"^control aicAlphaImage1 rect=(\d+),(\d+),(\d+),(\d+) "
                                                   r"image=(\d+)x(\d+) type=(-?\d+)", start), base.PATIENCE,
                             "the control's report")

    def click(self, x, y):
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", "1")

    def page_point(self, page, twips):
        left, top, w, h = base.rect_px(twips, self.dpi)
        return page[0] + left + w // 2, page[1] + top + h // 2

    def message_box(self):
        """The designer's message box once it is on the screen: a visible window of the designer's
        name that another window owns (the main window has no owner)."""
        for wid in self.xdo("search", "--onlyvisible", "--name", r"^Velmora Designer$", check=False).split():
            if "window id #" in self.run(["xprop", "-id", wid, "WM_TRANSIENT_FOR"], check=False).stdout:
                return wid
        return None

    def answer_box(self, key, mark):
        """Answers the message box with one key, once it is there and has the keyboard. The box is
        logged just before it shows: a key pressed at once can come before it, above all on a slow
        machine, and go to the window beneath."""
        box = self.wait_for(self.message_box, base.PATIENCE, "the message box on the screen")
        self.wait_for(lambda: self.xdo("getwindowfocus", check=False) == box, base.PATIENCE,
                      "the message box to take the keyboard")
        self.xdo("key", key)
        self.wait_for(lambda: self.log_find(r"^message closed", mark), base.PATIENCE, f"{key} to close the box")

    def wait_exit(self, what):
        try:
            self.app.wait(base.PATIENCE)
        except subprocess.TimeoutExpired:
            self.check(False, what)
            return
        self.check(self.app.returncode == 0, f"{what}: exit code", str(self.app.returncode))

    # ------------------------------------------------------------------ the scenarios

    def scenario_edit_and_save(self):
        with open(self.form, "wb") as f:
            f.write(form_file())
        with open(self.icon, "wb") as f:
            f.write(icon_file())
        self.start_designer(self.form, TITLE)
        self.dpi = 96
        surface, page = self.origins()
        rect, image = self.control_line()[1], None
        self.check(tuple(int(rect.group(i)) for i in range(1, 5)) == base.rect_px(CONTROL_TWIPS, self.dpi),
                   "control at its place", rect.group(0))
        self.check(rect.group(7) == "64", "empty control shows the design-time checkerboard", rect.group(0))

        mark = len(self.log_lines())
        x, y = int(rect.group(1)), int(rect.group(2))
        self.click(surface[0] + x + 5, surface[1] + y + 5)  # a corner: the whole control is its hit area
        self.wait_for(lambda: self.log_find(r"^select aicAlphaImage1$", mark), base.PATIENCE,
                      "the control to be selected")

        mark = len(self.log_lines())
        self.click(*self.page_point(page, PAGE_BROWSE))
        dialog = self.wait_for(lambda: self.find_window("Select Image"), base.PATIENCE, "the open dialog")
        self.xdo("windowactivate", "--sync", dialog, check=False)
        time.sleep(0.5)
        self.xdo("type", "--delay", "20", self.winpath(self.icon))
        self.xdo("key", "Return")
        self.wait_for(lambda: self.find_window("Select Image") is None, base.PATIENCE, "the open dialog to close")
        self.wait_for(lambda: self.log_find(r"^page-changed 1$", mark), base.PATIENCE, "the page to report a change")

        # The list shows 16, 32, 48 with the largest chosen; one step up chooses 32 x 32.
        self.click(*self.page_point(page, PAGE_ICON_LIST))
        time.sleep(0.5)
        self.xdo("key", "Up")
        self.xdo("key", "Return")
        time.sleep(0.5)

        mark = len(self.log_lines())
        self.screenshot_window(os.path.join(self.work, "designer-icon-chosen.png"))
        apply_at = self.apply_button()
        self.click(*apply_at)
        self.wait_for(lambda: self.log_find(r"^apply$", mark), base.PATIENCE, "apply")
        line = self.control_line(mark)[1]
        self.check((line.group(5), line.group(6)) == ("32", "32"), "control has the 32 x 32 image", line.group(0))
        self.check((line.group(3), line.group(4)) == ("32", "32"), "control took the image's size", line.group(0))

        # Closing now would lose the change: the designer asks, and Cancel keeps it open.
        mark = len(self.log_lines())
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "alt+F4")
        asked = self.wait_for(lambda: self.log_find(r"^message text=(.*)$", mark), base.PATIENCE,
                              "the question about changes")
        self.check("Save the changes" in asked[1].group(1), "asks before losing changes", asked[1].group(1))
        self.answer_box("Escape", mark)
        self.wait_for(lambda: self.log_find(r"^message closed answer=2$", mark), base.PATIENCE, "Cancel")
        self.check(self.app.poll() is None, "Cancel keeps the designer open")

        mark = len(self.log_lines())
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "ctrl+s")
        saved = self.wait_for(lambda: self.log_find(r"^save result=(\d+)$", mark), base.PATIENCE, "the save")
        self.check(saved[1].group(1) == "0", "saved", saved[1].group(0))
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "alt+F4")
        self.wait_exit("closing after saving ends the designer without asking")
        self.check(self.log_find(r"^message text=", mark) is None, "no question after saving")

    def apply_button(self):
        """Apply lies below the page at its right edge; its place comes from the window itself."""
        out = self.xdo("search", "--onlyvisible", "--name", "^&Apply$", check=False).split()
        if out:
            geo = self.xdo("getwindowgeometry", "--shell", out[0])
            v = dict(line.split("=") for line in geo.splitlines())
            return int(v["X"]) + int(v["WIDTH"]) // 2, int(v["Y"]) + int(v["HEIGHT"]) // 2
        _, page = self.origins()
        pw, ph = base.px(4800, self.dpi), base.px(3600, self.dpi)
        return page[0] + pw - 45, page[1] + ph + 8 + 13

    def screenshot_window(self, out):
        full = self.screenshot(os.path.splitext(os.path.basename(out))[0])
        geo = self.run(["xwininfo", "-id", self.main_id]).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geo).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", geo).group(1))
        w = int(re.search(r"Width:\s+(\d+)", geo).group(1))
        h = int(re.search(r"Height:\s+(\d+)", geo).group(1))
        os.makedirs(os.path.dirname(out), exist_ok=True)
        self.run(["convert", full, "-crop", f"{w}x{h}+{max(x, 0)}+{max(y, 0)}", "+repage", out])
        self.note(f"screenshot of the designer: {out}")
        return full

    def scenario_reopen(self):
        self.start_designer(self.form, TITLE)
        surface, _ = self.origins()
        line = self.control_line()[1]
        self.check((line.group(5), line.group(6)) == ("32", "32"), "reopened control has the 32 x 32 image",
                   line.group(0))
        x, y, w, h = (int(line.group(i)) for i in range(1, 5))
        time.sleep(1)
        shot = self.pixels(self.screenshot("reopened"))
        want = "%02x%02x%02x" % COLOURS[32]
        centre = shot.at(surface[0] + x + w // 2, surface[1] + y + h // 2)
        self.check(centre == want, "the chosen image on the screen", f"{centre} vs {want}")
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "alt+F4")
        self.wait_exit("closing an unchanged form ends the designer")

    def scenario_damaged(self):
        damaged = os.path.join(self.work, "damaged.vlmform")
        with open(self.form, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2] ^= 0x55
        with open(damaged, "wb") as f:
            f.write(data)
        self.start_designer(damaged, None)
        result = self.log_find(r"^open result=(\d+)$")
        self.check(result is not None and result[1].group(1) != "0", "damaged form refused",
                   result[1].group(0) if result else "")
        msg = self.wait_for(lambda: self.log_find(r"^message text=(.*)$"), base.PATIENCE,
                            "the refusal message")[1].group(1)
        self.check("damaged" in msg.lower() and "left as it is" in msg, "clear refusal message", msg)
        self.answer_box("Return", 0)
        main = self.wait_for(lambda: self.find_window("Velmora Designer"), base.PATIENCE, "the empty designer")
        self.xdo("windowactivate", "--sync", main, check=False)
        self.xdo("key", "ctrl+s")  # nothing open: nothing may be written
        self.xdo("key", "alt+F4")
        self.wait_exit("closing after a refused form")
        with open(damaged, "rb") as f:
            self.check(f.read() == bytes(data), "the damaged file is left byte for byte")
        self.check(not os.path.exists(damaged + ".saving"), "no temporary file left")

    def scenario_main_form(self):
        """The main window's form as a user finds it: its logo control selected, the logo drawn on
        the design surface and previewed on the page. This is the README's picture."""
        form = os.path.join(self.work, "frm_main.vlmform")
        shutil.copyfile(MAIN_FORM, form)
        self.start_designer(form, "Velmora Designer - frm_main.vlmform")
        surface, page = self.origins()
        line = self.control_line()[1]
        self.check(line.group(5, 6, 7) == ("128", "128", "10"), "the logo in the main window's form", line.group(0))
        x, y, w, h = (int(line.group(i)) for i in range(1, 5))
        mark = len(self.log_lines())
        self.click(surface[0] + x + w // 2, surface[1] + y + h // 2)
        self.wait_for(lambda: self.log_find(r"^select aicAlphaImage1$", mark), base.PATIENCE,
                      "the logo control to be selected")
        self.wait_for(lambda: self.log_find(r"^page-changed 0$", mark), base.PATIENCE,
                      "the page to take the selection")
        self.xdo("mousemove", "--sync", "0", "0")  # no hover state in the picture
        time.sleep(1)
        full = self.pixels(self.screenshot_window(self.args.screenshot))
        # Both places show the logo: mostly not the background colour of what lies around them.
        frame = base.rect_px(PAGE_FRAME, self.dpi)
        places = {"design surface": (surface[0] + x, surface[1] + y, w, h),
                  "page": (page[0] + frame[0], page[1] + frame[1], frame[2], frame[3])}
        for where, r in places.items():
            colours = full.colours(r)
            background = max(colours, key=colours.get) if where == "page" else full.at(r[0] - 3, r[1] - 3)
            drawn = sum(n for c, n in colours.items() if c != background)
            self.check(drawn >= 128 * 128 // 3, f"the logo on the {where}", f"{drawn} pixels drawn")
        self.xdo("windowactivate", "--sync", self.main_id, check=False)
        self.xdo("key", "alt+F4")
        self.wait_exit("closing the unchanged main form ends the designer")

    leftovers = (".png", ".txt", ".vlmform", ".ico")

    def steps(self):
        return (self.scenario_edit_and_save, self.scenario_reopen, self.scenario_damaged, self.scenario_main_form)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--stub", required=True, help="the fsutil stub the shared prefix set-up installs")
    ap.add_argument("--work", required=True)
    ap.add_argument("--screenshot", required=True, help="where the picture of the designer with the page goes")
    ap.add_argument("--wine64", default="/usr/lib/wine/wine64")
    ap.add_argument("--wine32", default="/usr/lib/wine/wine")
    ap.add_argument("--wineserver", default="wineserver")
    ap.add_argument("--keep-prefix", action="store_true")
    args = ap.parse_args()
    args.exe, args.stub = os.path.abspath(args.exe), os.path.abspath(args.stub)
    args.screenshot = os.path.abspath(args.screenshot)
    args.arch = "win64"
    for tool in ("xdotool", "xwininfo", "xprop", "import", "convert", "identify", "Xvfb", "openbox", args.wineserver):
        if not shutil.which(tool):
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    # A 32-bit build needs Wine's 32-bit loader, which some machines (virtual ones mostly) cannot run.
    args.wine = args.wine64
    if base.exe_machine(args.exe) == base.I386:
        ok, why = base.can_run(args.wine32)
        if not ok:
            print(f"SKIP: {args.wine32} cannot run on this machine ({why})")
            return SKIP
        args.wine = args.wine32
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, base.stop)
    return DesignerRun(args).main()


if __name__ == "__main__":
    sys.exit(main())
