#!/usr/bin/env python3
"""Runs velmora-img over every file of the PNG suite and compares the outcome with manifest.json:
whether an image loads, its size, alpha flag and image type, and its pixels (the .bgra files hold
them top-down; the image buffer stores rows bottom-up, so rows are flipped before comparing).

usage: run_pngsuite.py SUITE_DIR WORK_DIR [EMULATOR] TOOL
With an emulator (wine), the tool gets Windows paths on the Z: drive, which maps the Unix root, and
runs its commands in batches (velmora-img batch), a few processes for the whole suite: under an
emulator a process start is the dearest part of a command.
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


class Batch:
    """Commands given to one `velmora-img batch` process; each answers with its output and code."""

    def __init__(self, tool):
        self.tool = tool
        self.commands = []

    def add(self, args):
        self.commands.append(args)
        return len(self.commands) - 1

    def run(self):
        """(exit code, output) per command; a command the process never answered (it crashed or
        hung) gets exit code None and the end of the process's error output."""
        text = "".join("\t".join(c) + "\n" for c in self.commands)
        try:
            proc = subprocess.run(self.tool + ["batch"], input=text.encode("utf-8"), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=RUN_LIMIT * 4)
            out, err = proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            out, err = "", "the batch did not finish"
        answers = []
        pos = 0
        while True:
            mark = out.find("\x1e", pos)
            end = out.find("\n", mark)
            if mark < 0 or end < 0:
                break
            answers.append((int(out[mark + 1:end]), out[pos:mark]))
            pos = end + 1
        lost = [(None, err.strip()[-300:])] * (len(self.commands) - len(answers))
        return answers + lost


def flip_rows(data, width, height):
    row = width * 4
    return b"".join(data[(height - 1 - y) * row:(height - y) * row] for y in range(height))


def check(entry, suite, work, tool, emulated, answers=None):
    """Returns a list of problems with one file (empty when it conforms). With answers, the tool's
    results come from them (a batch run) instead of a process per command."""
    name = entry["file"]
    src = to_tool_path(os.path.join(suite, name), emulated)
    out_file = os.path.join(work, name + ".bgra")
    if answers:
        rc, out = answers["info"]
        err = out
    else:
        rc, out, err = run(tool + ["info", src])
    if rc is None:
        return ["the tool ended before answering: %s" % err]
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

    if answers:
        rc, err = answers["pixels"]
        if rc is None:
            return ["the tool ended before answering: %s" % err]
    else:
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
    workers = min(8, 2 * (os.cpu_count() or 1))
    if emulated:
        # Two batches per processor: every command of a file in the same batch, info first.
        count = max(1, 2 * (os.cpu_count() or 1))
        batches = [Batch(tool) for _ in range(count)]
        slots = []
        for i, e in enumerate(manifest):
            b = batches[i % count]
            src = to_tool_path(os.path.join(suite, e["file"]), True)
            dst = to_tool_path(os.path.join(work, e["file"] + ".bgra"), True)
            slots.append((b, b.add(["info", src]), b.add(["pixels", src, dst])))
        with concurrent.futures.ThreadPoolExecutor(max_workers=count) as pool:
            answered = dict(zip(batches, pool.map(lambda b: b.run(), batches)))
        results = [check(e, suite, work, tool, emulated,
                         {"info": answered[b][i], "pixels": answered[b][p]}) for e, (b, i, p) in zip(manifest, slots)]
    else:
        # A process per command; they overlap well. Results print in order.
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
