#!/usr/bin/env python3
"""End-to-end test of the release zip: its programs, unpacked into a folder of their own, started
from there as a user would.

One run: unpack the zip, start Velmora.exe from the unpacked folder with Wine told to prefer the
zlib1.dll beside it to its own, and check that the window shows the logo alpha-blended as the build
tree's program does and that the zlib1.dll the program loaded is the one from the zip; close it.
Then velmora-img.exe from the zip reads the logo and converts it, and VelmoraDesigner.exe from the
zip opens the main window's form and closes again. Uses $DISPLAY when set; otherwise starts Xvfb and
openbox of its own. Leaves nothing running.

Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot run the programs' Wine loader).
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as base  # noqa: E402  (the display, prefix, screenshot and main-window checks)

FORM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "frm_main.vlmform")


class ReleaseRun(base.Run):
    def winpath(self, path):
        return "Z:" + path.replace("/", "\\")

    def unpack(self):
        self.unpacked = os.path.join(self.work, "unpacked")
        shutil.rmtree(self.unpacked, ignore_errors=True)
        with zipfile.ZipFile(self.args.zip) as z:
            z.extractall(self.unpacked)
        names = sorted(os.listdir(self.unpacked))
        for want in ("Velmora.exe", "VelmoraDesigner.exe", "velmora-img.exe", "zlib1.dll"):
            self.check(want in names, f"{want} in the zip", str(names))
        self.args.exe = os.path.join(self.unpacked, "Velmora.exe")

    def prefer_zip_zlib(self):
        """The zip's zlib1.dll, not Wine's own, for the zip's programs only. Not for the whole session
        (WINEDLLOVERRIDES): Wine's own libraries need the zlib1 they come with, and its programs fail
        to start without it."""
        reg = os.path.join(self.work, "zlib-native.reg")
        with open(reg, "w") as f:
            f.write("REGEDIT4\n\n")
            for exe in ("Velmora.exe", "VelmoraDesigner.exe", "velmora-img.exe"):
                f.write(f"[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\{exe}\\DllOverrides]\n")
                f.write('"zlib1"="native"\n\n')
        # The first program of a copied prefix starts Wine's system processes, which outlive it: they
        # must not hold a pipe of ours, or waiting for the program's output never ends.
        with open(os.path.join(self.work, "regedit.txt"), "w") as out:
            try:
                r = subprocess.run([self.args.wine, "regedit", "/S", self.winpath(reg)], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   timeout=base.PATIENCE)
            except subprocess.TimeoutExpired:
                raise base.Failed(f"regedit did not finish in {base.PATIENCE} s")
        if r.returncode != 0:
            raise base.Failed(f"regedit exited {r.returncode}")

    def start_program(self):
        # Every library the process loads is reported.
        self.prefer_zip_zlib()
        self.env["WINEDEBUG"] = "-all,+loaddll"
        try:
            super().start_program()
        finally:
            self.env["WINEDEBUG"] = "-all"

    def check_zlib(self):
        """The library that drew the logo's PNG data: the zip's zlib1.dll, loaded as a native one."""
        with open(os.path.join(self.work, "velmora-stdout.txt"), encoding="latin-1") as f:
            loads = [line.strip() for line in f if "zlib1" in line.lower()]
        want = self.winpath(os.path.join(self.unpacked, "zlib1.dll")).lower()
        self.check(any(want in line.lower().replace("\\\\", "\\") and "native" in line for line in loads),
                   "the zip's zlib1.dll loaded", "; ".join(loads) or "no zlib1.dll loaded")

    def run_tool(self):
        tool = os.path.join(self.unpacked, "velmora-img.exe")
        logo = os.path.abspath(base.LOGO)
        r = self.run([self.args.wine, tool, "info", self.winpath(logo)], check=False, cwd=self.unpacked)
        try:
            info = json.loads(r.stdout)
        except ValueError:
            info = {}
        self.check(r.returncode == 0 and info.get("width") == 128 and info.get("height") == 128,
                   "velmora-img info on the logo", f"exit {r.returncode}: {r.stdout.strip()} {r.stderr.strip()[-200:]}")
        out = os.path.join(self.work, "logo-64.bmp")
        r = self.run([self.args.wine, tool, "convert", self.winpath(logo), self.winpath(out), "--size", "64x64"],
                     check=False, cwd=self.unpacked)
        size = self.run(["identify", "-format", "%w %h", out], check=False).stdout.strip() \
            if os.path.exists(out) else None
        self.check(r.returncode == 0 and size == "64 64", "velmora-img convert of the logo",
                   f"exit {r.returncode}, picture {size}: {r.stderr.strip()[-200:]}")

    def run_designer(self):
        form = os.path.join(self.work, "frm_main.vlmform")
        shutil.copyfile(FORM, form)
        out = open(os.path.join(self.work, "designer-stdout.txt"), "w")
        designer = self.spawn([self.args.wine, os.path.join(self.unpacked, "VelmoraDesigner.exe"), self.winpath(form)],
                              stdout=out, stderr=subprocess.STDOUT, cwd=self.unpacked)
        window = self.wait_for(lambda: designer.poll() is not None or self.find_window_like(r"^Velmora Designer"),
                               base.PATIENCE, "the designer's window")
        if designer.poll() is not None:
            raise base.Failed(f"the designer ended at start with {designer.returncode}")
        self.check(True, "the designer's window shown")
        shot = self.screenshot("release-designer")
        self.note(f"screenshot {shot}")
        self.xdo("windowactivate", "--sync", window, check=False)
        self.xdo("key", "alt+F4")
        try:
            designer.wait(base.PATIENCE)
        except subprocess.TimeoutExpired:
            self.check(False, "closing the designer ends it")
            return
        self.check(designer.returncode == 0, "the designer's exit code", str(designer.returncode))

    def find_window_like(self, pattern):
        ids = self.xdo("search", "--onlyvisible", "--name", pattern, check=False).split()
        return ids[0] if ids else None

    leftovers = (".png", ".txt", ".bmp", ".vlmform", ".reg")

    def steps(self):
        return (self.unpack, self.start_program, self.check_layout, self.check_screenshot, self.check_zlib,
                self.scenario_close, self.run_tool, self.run_designer)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zip", required=True, help="the release zip")
    ap.add_argument("--stub", required=True, help="the fsutil stub the shared prefix set-up installs")
    ap.add_argument("--work", required=True)
    ap.add_argument("--arch", choices=("win64", "win32"), default="win64")
    ap.add_argument("--wine64", default="/usr/lib/wine/wine64")
    ap.add_argument("--wine32", default="/usr/lib/wine/wine")
    ap.add_argument("--wineserver", default="wineserver")
    ap.add_argument("--keep-prefix", action="store_true")
    args = ap.parse_args()
    args.zip, args.stub = os.path.abspath(args.zip), os.path.abspath(args.stub)
    for tool in ("xdotool", "import", "convert", "identify", "Xvfb", "openbox", args.wineserver):
        if not shutil.which(tool):
            print(f"missing tool: {tool}", file=sys.stderr)
            return 1
    if not os.path.exists(args.zip):
        print(f"no release zip at {args.zip}", file=sys.stderr)
        return 1
    with zipfile.ZipFile(args.zip) as z:
        head = z.read("Velmora.exe")[:4096]
    pe = int.from_bytes(head[0x3C:0x40], "little")
    args.machine = int.from_bytes(head[pe + 4:pe + 6], "little")
    if args.arch == "win32" or args.machine == base.I386:
        ok, why = base.can_run(args.wine32)
        if not ok:
            print(f"SKIP: {args.wine32} cannot run on this machine ({why})")
            return base.SKIP
    args.wine = args.wine32 if args.machine == base.I386 else args.wine64
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, base.stop)
    return ReleaseRun(args).main()


if __name__ == "__main__":
    sys.exit(main())
