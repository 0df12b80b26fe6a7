"""Reads an xwd dump (Z pixmap, true colour) of a window on stdin and tells whether the window
was painted: exit 0 when it was, 1 (with the reason on stderr) when its inside is still the black
of a window never drawn, or the dump cannot be read.
    painted.py
A painted window has a centre pixel that is not black, at most a third of its pixels black, and
more than two colours (its texts drawn over its background)."""
import struct
import sys

data = sys.stdin.buffer.read()
if len(data) < 100:
    print("no picture", file=sys.stderr)
    sys.exit(1)
h = struct.unpack(">25I", data[:100])
header_size, width, height = h[0], h[4], h[5]
bits_per_pixel, bytes_per_line, ncolors = h[11], h[12], h[19]
# xwd writes a true-colour window with 24 bits a pixel, each in 4 bytes, or with 32 bits
step = bytes_per_line // width if width else 0
if bits_per_pixel not in (24, 32) or step < 3 or height == 0:
    print(f"not a true-colour picture ({bits_per_pixel} bits a pixel)", file=sys.stderr)
    sys.exit(1)
start = header_size + ncolors * 12


def pixel(x, y):
    off = start + y * bytes_per_line + step * x
    return data[off:off + 3]


black = bytes(3)
counts = {}
total = 0
for y in range(0, height, 2):
    for x in range(0, width, 2):
        p = pixel(x, y)
        counts[p] = counts.get(p, 0) + 1
        total += 1
centre = pixel(width // 2, height // 2)
share = counts.get(black, 0) / total
if centre == black or share > 1 / 3 or len(counts) <= 2:
    print(f"not painted: {width}x{height}, centre {centre.hex()}, {share:.0%} black, "
          f"{len(counts)} colours", file=sys.stderr)
    sys.exit(1)
