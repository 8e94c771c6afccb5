"""velmora-img's --max-pixels: the default of 2^28 pixels, a clear message naming the limit when a
file declares more, the option on every command, and malformed values refused as usage errors.

Usage: max_pixels.py WORKDIR [EMULATOR...] VELMORA_IMG
"""
import os
import struct
import subprocess
import sys
import zlib


def png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"\x10\x20\x30\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def gif_declaring(width, height):
    """A GIF whose one image declares width x height and holds a few codes."""
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\xff\0\0\0\xff\0"
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x4c\x01\x00"
    return head + image + b";" + b"\0" * 64


def main():
    work, command = sys.argv[1], sys.argv[2:]
    os.makedirs(work, exist_ok=True)
    files = {"small.png": png(4, 4), "huge.gif": gif_declaring(20000, 20000)}
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    failures = []

    def run(*args):
        p = subprocess.run(command + list(args), cwd=work, capture_output=True, text=True, timeout=300)
        return p.returncode, p.stdout, p.stderr

    def expect(args, code, stderr_has=(), stdout_has=()):
        rc, out, err = run(*args)
        missing = [s for s in stderr_has if s not in err] + [s for s in stdout_has if s not in out]
        if rc != code or missing:
            failures.append("%s: exit %d (want %d), missing %r\n  stdout: %s\n  stderr: %s" %
                            (" ".join(args), rc, code, missing, out.strip(), err.strip()))

    limit_text = "limit of %d pixels"
    # The default: 20000 x 20000 is more than 2^28 pixels.
    expect(["info", "huge.gif"], 1, ["20000 x 20000", limit_text % (1 << 28), "--max-pixels"])
    # Every command takes the option; 16 pixels is exactly the small image.
    expect(["info", "small.png", "--max-pixels", "16"], 0, stdout_has=['"width":4'])
    expect(["info", "small.png", "--max-pixels", "15"], 1, ["4 x 4", limit_text % 15])
    expect(["pixels", "small.png", "out.raw", "--max-pixels", "15"], 1, [limit_text % 15])
    expect(["convert", "small.png", "out.png", "--max-pixels", "15"], 1, [limit_text % 15])
    expect(["convert", "small.png", "out.png", "--max-pixels", "16"], 0)
    for bad in ("0", "abc", "-5", "99999999999999999999"):
        expect(["info", "small.png", "--max-pixels", bad], 2)
    expect(["info", "small.png", "--max-pixels", "16", "--max-pixels", "16"], 2)

    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
