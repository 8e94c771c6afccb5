#!/usr/bin/env python3
"""End-to-end test of windowless controls and the mouse, on the test form of two overlapping discs.

One run: make a prefix, start the form, move the pointer with xdotool across and between the two
controls and off them, and check the events each control logged and their order: a control is
entered only over its visible pixels, moving straight from one onto the other exits the first once
before the second is entered, and leaving onto the form is noticed by the control's exit timer. A
right click on the upper disc reports button 2 and fades it out on its timer, which ends with
FadeTerminated and the disc gone from the screen. Uses $DISPLAY when set (with its window manager);
otherwise starts Xvfb and openbox of its own. Leaves nothing running.

Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot run the program's Wine loader).
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as e2e  # noqa: E402

TITLE = "Velmora mouse test"
SETTLE = 0.6  # seconds in which nothing more may be logged after the expected lines


class MouseRun(e2e.Run):
    def start_form(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        self.env["VELMORA_TEST_LOG"] = "Z:" + self.log
        out = open(os.path.join(self.work, "form-stdout.txt"), "w")
        self.app = self.spawn([self.args.wine, self.args.exe], stdout=out, stderr=e2e.subprocess.STDOUT,
                              cwd=self.work)
        self.wait_for(lambda: self.log_find(r"^ready$") or self.app.poll() is not None, e2e.PATIENCE, "the test form")
        if self.app.poll() is not None:
            raise e2e.Failed(f"the test form ended at start with {self.app.returncode}")
        self.form_id = self.wait_for(lambda: self.find_window(TITLE), e2e.PATIENCE,
                                     f"a visible window titled '{TITLE}'")
        m = self.log_find(r"^form dpi=(\d+) client-origin=(-?\d+),(-?\d+)")[1]
        self.origin = (int(m.group(2)), int(m.group(3)))
        self.places = {}
        for line in self.log_lines():
            c = re.match(r"control (\w+) rect=(-?\d+),(-?\d+),(\d+),(\d+)", line)
            if c:
                self.places[c.group(1)] = tuple(int(c.group(i)) for i in range(2, 6))
        self.check(set(self.places) == {"A", "B"}, "both controls placed", str(self.places))
        # Nothing may happen before the pointer comes: park it off the form first.
        self.xdo("mousemove", "--sync", "5", "5")
        time.sleep(SETTLE)

    def at(self, name, fx, fy):
        """A point of a control, as fractions of its rectangle, in screen coordinates."""
        x, y, w, h = self.places[name]
        return (self.origin[0] + x + int(w * fx), self.origin[1] + y + int(h * fy))

    def events(self, start):
        """The control events logged since line `start`, without the moves' coordinates."""
        out = []
        for line in self.log_lines()[start:]:
            m = re.match(r"^([AB]) (\w+)", line)
            if m:
                out.append(f"{m.group(1)} {m.group(2)}")
        return out

    def move(self, point, want, what, also=None):
        """Moves the pointer and checks the events that follow, in order: exactly `want` (moves that
        repeat are folded into one), or `also` where another order is as right, and nothing more
        within the settling time."""
        mark = len(self.log_lines())
        here = re.match(r"x:(-?\d+) y:(-?\d+)", self.xdo("getmouselocation"))
        if not here or (int(here.group(1)), int(here.group(2))) != point:
            self.xdo("mousemove", "--sync", str(point[0]), str(point[1]))

        def folded():
            got = []
            for e in self.events(mark):
                if not (got and e.endswith("MouseMove") and got[-1] == e):
                    got.append(e)
            return got

        try:
            self.wait_for(lambda: len(folded()) >= len(want), e2e.PATIENCE, f"events after {what}")
        except e2e.Failed:
            pass
        time.sleep(SETTLE)
        got = folded()
        self.check(got == want or (also is not None and got == also), f"events {what}",
                   f"{got} vs {want}" + (f" or {also}" if also is not None else ""))
        return mark

    def scenario_moves(self):
        corner_a = self.at("A", 0.05, 0.95)  # inside A's rectangle, outside its disc and B's rectangle
        centre_a = self.at("A", 0.3, 0.5)    # on A's disc, left of B's rectangle
        centre_b = self.at("B", 0.6, 0.5)    # on B's disc, right of A's rectangle
        overlap = self.at("B", 0.05, 0.5)    # both rectangles: A's disc under B's transparent pixels
        off = (self.origin[0] + 280, self.origin[1] + 170)  # the form, no control
        self.move(corner_a, [], "over A's transparent pixels")
        self.move(centre_a, ["A MouseEnter", "A MouseMove"], "onto A")
        # The host asks A with a point outside its shape: A lets go at once (and hears of it twice).
        self.move(corner_a, ["A MouseExit", "A MouseExit"], "off A's disc within its rectangle")
        self.move(centre_a, ["A MouseEnter", "A MouseMove"], "back onto A")
        # Where B's rectangle lies over A's disc, B is asked first; its transparent pixels pass
        # the point on to A beneath.
        self.move(overlap, ["A MouseMove"], "onto A beneath B's transparent part")
        # B takes the mouse from A, and A hears of it once; but where the machine is slow to deliver
        # the move, A's exit timer may see the pointer gone first, and A lets go by itself (twice).
        self.move(centre_b, ["A MouseExit", "B MouseEnter", "B MouseMove"], "straight from A onto B",
                  also=["A MouseExit", "A MouseExit", "B MouseEnter", "B MouseMove"])
        # Off every control the host asks nobody: B's exit timer notices.
        self.move(off, ["B MouseExit", "B MouseExit"], "off B onto the form")

    def scenario_fade(self):
        centre_b = self.at("B", 0.5, 0.5)
        self.move(centre_b, ["B MouseEnter", "B MouseMove"], "onto B for the click")
        shot = self.pixels(self.screenshot("before-fade"))
        before = shot.at(*centre_b)
        mark = len(self.log_lines())
        self.xdo("click", "3")
        self.wait_for(lambda: self.log_find(r"^B FadeTerminated", mark), e2e.PATIENCE, "the fade to end")
        got = [e for e in self.events(mark) if not e.endswith("MouseMove")]
        self.check(got == ["B MouseDown", "B MouseUp", "B Click", "B FadeTerminated"], "click and fade events",
                   str(got))
        self.check(self.log_find(r"^B MouseDown 2$", mark) is not None and
                   self.log_find(r"^B Click 2$", mark) is not None, "right button reported as 2")
        self.check(self.log_find(r"^B FadeTerminated 0$", mark) is not None, "fade ended at 0")
        # Faded out: the form's background shows where the blue disc was. Repaints follow the
        # steps, so wait for the screen rather than take one shot.
        off = (self.origin[0] + 280, self.origin[1] + 170)

        def gone():
            after = self.pixels(self.screenshot("after-fade"))
            return after.at(*centre_b) == after.at(*off)
        try:
            self.wait_for(gone, e2e.PATIENCE, "the faded disc to leave the screen")
            self.check(True, "disc faded out")
        except e2e.Failed as e:
            self.check(False, "disc faded out", f"{e}; before #{before}")

    def steps(self):
        return (self.start_form, self.scenario_moves, self.scenario_fade)


def main():
    e2e.Run = MouseRun  # the shared driver's argument handling and skip rules, with this run
    return e2e.main()


if __name__ == "__main__":
    sys.exit(main())
