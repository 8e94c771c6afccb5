#!/usr/bin/env python3
"""Runs velmora-img over every file of the PNG suite and compares the outcome with manifest.json:
whether an image loads, its size, alpha flag and image type, and its pixels (the .bgra files hold
them top-down; the image buffer stores rows bottom-up, so rows are flipped before comparing).

usage: run_pngsuite.py SUITE_DIR WORK_DIR [EMULATOR] TOOL
With an emulator (wine), the tool gets Windows paths on the Z: drive, which maps the Unix root.
"""
import concurrent.futures
import json
import os
import subprocess
import sys


def to_tool_path(path, emulated):
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if emulated else path


# Only a tool that hangs comes near this; under Wine on a busy or emulated machine a start alone can
# take many seconds.
RUN_LIMIT = 600


def run(cmd):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


def flip_rows(data, width, height):
    row = width * 4
    return b"".join(data[(height - 1 - y) * row:(height - y) * row] for y in range(height))


def check(entry, suite, work, tool, emulated):
    """Returns a list of problems with one file (empty when it conforms)."""
    name = entry["file"]
    src = to_tool_path(os.path.join(suite, name), emulated)
    rc, out, err = run(tool + ["info", src])
    if entry["expect"] == "no_image":
        return [] if rc == 1 else ["expected no image, got exit %d: %s%s" % (rc, out.strip(), err.strip())]
    if rc != 0:
        return ["expected an image, got exit %d: %s" % (rc, err.strip())]
    try:
        info = json.loads(out)
    except ValueError:
        return ["info printed no JSON: %r" % out]
    problems = []
    for key in ("width", "height", "alpha", "imageType"):
        if info.get(key) != entry[key]:
            problems.append("%s is %r, expected %r" % (key, info.get(key), entry[key]))
    if info.get("iconSizes") != []:
        problems.append("iconSizes is %r, expected []" % info.get("iconSizes"))
    if problems:
        return problems

    out_file = os.path.join(work, name + ".bgra")
    rc, _, err = run(tool + ["pixels", src, to_tool_path(out_file, emulated)])
    if rc != 0:
        return ["pixels failed with exit %d: %s" % (rc, err.strip())]
    with open(out_file, "rb") as f:
        got = flip_rows(f.read(), entry["width"], entry["height"])
    os.remove(out_file)
    with open(os.path.join(suite, entry["expected"]), "rb") as f:
        want = f.read()
    if got != want:
        if len(got) != len(want):
            return ["pixel data has %d bytes, expected %d" % (len(got), len(want))]
        first = next(i for i in range(len(want)) if got[i] != want[i])
        px = first // 4
        return ["pixels differ first at x=%d y=%d: got %s, expected %s" % (
            px % entry["width"], px // entry["width"], got[px * 4:px * 4 + 4].hex(), want[px * 4:px * 4 + 4].hex())]
    return []


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    suite, work, tool = sys.argv[1], sys.argv[2], sys.argv[3:]
    emulated = len(tool) > 1
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(suite, "manifest.json")) as f:
        manifest = json.load(f)
    listed = {e["file"] for e in manifest}
    on_disk = {n for n in os.listdir(suite) if n.endswith(".png")}
    failures = 0
    for missing in sorted(on_disk - listed):
        print("FAIL %s: not in the manifest" % missing)
        failures += 1
    # Under Wine most of a run is process start-up, which overlaps well; results print in order.
    workers = min(8, 2 * (os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(lambda e: check(e, suite, work, tool, emulated), manifest))
    for entry, problems in zip(manifest, results):
        if problems:
            failures += 1
            print("FAIL %s: %s" % (entry["file"], "; ".join(problems)))
    print("%d of %d files conform" % (len(manifest) - failures, len(manifest)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
