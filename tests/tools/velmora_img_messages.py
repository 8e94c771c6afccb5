#!/usr/bin/env python3
"""velmora-img tells why a file gave no image: a missing file, a folder, a file that cannot be read
and a file that holds no image each get their own message, and every one of them exits with 1.

usage: velmora_img_messages.py WORK_DIR [EMULATOR] TOOL
With an emulator (wine), the tool gets Windows paths on the Z: drive, which maps the Unix root.

A file this user cannot read: its permissions taken away. Root reads such a file anyway, so as root
the tool runs without the capabilities that let it (setpriv). Under Wine the files are opened by
the Wine server, which keeps root's capabilities: there the case is left to the file probe's own
test, which holds the file open without sharing.
"""
import os
import shutil
import subprocess
import sys


def main():
    work, tool = os.path.abspath(sys.argv[1]), sys.argv[2:]
    emulated = len(tool) > 1
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(work, "a-folder")
    os.makedirs(folder, exist_ok=True)
    text = os.path.join(work, "notes.txt")
    with open(text, "w") as f:
        f.write("not an image\n")
    locked = os.path.join(work, "locked.png")
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "logo.png"),
                    locked)
    os.chmod(locked, 0)
    root = os.geteuid() == 0
    without_override = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] if root else []

    def arg(path):
        return "Z:" + path.replace("/", "\\") if emulated else path

    cases = [
        ("missing file", [], os.path.join(work, "no-such.png"), "no-such.png: no such file"),
        ("folder", [], folder, "a-folder is a folder, not an image file"),
        ("file without an image", [], text, "notes.txt holds no image that velmora-img can read"),
    ]
    if not emulated or not root:
        cases.append(("unreadable file", [] if emulated else without_override, locked,
                      "locked.png cannot be read (no permission, or another program holds it)"))
    else:
        print("unreadable file: not made under Wine as root (the Wine server reads it); the file probe's test covers it")
    def run(command):
        """Exit status, stdout and stderr. The output goes through files: Wine's helper processes,
        which a run may start, inherit pipes and would keep them open long after the tool ended."""
        out_path, err_path = os.path.join(work, "stdout.txt"), os.path.join(work, "stderr.txt")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            rc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120).returncode
        with open(out_path, "rb") as out, open(err_path, "rb") as err:
            return rc, out.read(), err.read().decode("utf-8", "replace").strip()

    failures = 0
    for what, prefix, path, want in cases:
        for command in (["info", arg(path)], ["convert", arg(path), arg(os.path.join(work, "out.png"))]):
            rc, out, err = run(prefix + tool + command)
            ok = rc == 1 and err.endswith(want) and out == b""
            print(f"{'ok  ' if ok else 'FAIL'} {what} ({command[0]}): exit {rc}, {err!r}")
            failures += not ok
    # The same file, readable again, loads: the message was about the permission, not the file.
    os.chmod(locked, 0o644)
    rc, out, _ = run(tool + ["info", arg(locked)])
    ok = rc == 0 and b'"width":128' in out
    print(f"{'ok  ' if ok else 'FAIL'} the unreadable file, made readable, loads: exit {rc}")
    failures += not ok
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
