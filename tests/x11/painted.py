"""Tells whether a window was painted: exit 0 when it was, 1 (with the reason on stderr) when its
inside is still the black of a window never drawn, or its picture cannot be had.
    painted.py                      an xwd dump (Z pixmap, true colour) of the window on stdin
    painted.py --screen X Y W H     the rectangle of the screen where the window stands
The second form reads the screen itself with one GetImage on the root window of $DISPLAY: that is
what the user sees. xwd composes its dumps window by window and has been seen to put black where
the screen shows a painted dialog over a maximised window, so a dump alone is not to be trusted.
A painted window has a centre pixel that is not black, at most a third of its pixels black, and
more than two colours (its texts drawn over its background)."""
import os
import socket
import struct
import sys


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def from_xwd(data):
    """(pixels, first byte, bytes a line, bytes a pixel, width, height) of an xwd dump."""
    if len(data) < 100:
        fail("no picture")
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    bits_per_pixel, bytes_per_line, ncolors = h[11], h[12], h[19]
    # xwd writes a true-colour window with 24 bits a pixel, each in 4 bytes, or with 32 bits
    step = bytes_per_line // width if width else 0
    if bits_per_pixel not in (24, 32) or step < 3 or height == 0:
        fail(f"not a true-colour picture ({bits_per_pixel} bits a pixel)")
    return data, header_size + ncolors * 12, bytes_per_line, step, width, height


def read_exactly(sock, size):
    chunks, left = [], size
    while left:
        chunk = sock.recv(min(left, 1 << 20))
        if not chunk:
            fail("the X server closed the connection")
        chunks.append(chunk)
        left -= len(chunk)
    return b"".join(chunks)


def from_screen(x, y, width, height):
    """The same for a rectangle of the screen, read from the X server of $DISPLAY."""
    display = os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        fail(f"no local display ({display!r})")
    number = display[1:].split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        sock.connect(f"/tmp/.X11-unix/X{number}")
    except OSError as e:
        fail(f"cannot reach the display {display}: {e}")
    # connection set-up, little-endian, protocol 11.0, no authorisation
    sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
    head = read_exactly(sock, 8)
    rest = read_exactly(sock, struct.unpack_from("<H", head, 6)[0] * 4)
    if head[0] != 1:
        fail("the X server refused the connection: " + rest[:head[1]].decode(errors="replace"))
    vendor_length, = struct.unpack_from("<H", rest, 16)
    formats = rest[21]
    roots = 32 + (vendor_length + 3) // 4 * 4 + formats * 8
    root, = struct.unpack_from("<I", rest, roots)
    # GetImage of the root window, Z pixmap, all planes
    sock.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, root, x, y, width, height, 0xFFFFFFFF))
    reply = read_exactly(sock, 32)
    if reply[0] != 1:
        fail(f"GetImage failed (X error {reply[1]}): the rectangle {width}x{height}+{x}+{y} "
             "lies outside the screen?")
    depth, length = reply[1], struct.unpack_from("<I", reply, 4)[0]
    data = read_exactly(sock, length * 4)
    sock.close()
    if depth < 24 or height == 0 or len(data) < width * height * 4:
        fail(f"not a true-colour screen (depth {depth})")
    # a true-colour pixel takes 4 bytes; the lines are padded to 32 bits
    return data, 0, len(data) // height, 4, width, height


if len(sys.argv) == 6 and sys.argv[1] == "--screen":
    data, start, bytes_per_line, step, width, height = from_screen(*(int(a) for a in sys.argv[2:]))
elif len(sys.argv) == 1:
    data, start, bytes_per_line, step, width, height = from_xwd(sys.stdin.buffer.read())
else:
    fail(__doc__)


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
    fail(f"not painted: {width}x{height}, centre {centre.hex()}, {share:.0%} black, "
         f"{len(counts)} colours")
