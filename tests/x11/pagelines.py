"""Checks that the lines of a report page shown at full size are shown at a smaller size too.
    pagelines.py FULL.xwd X Y W H SMALL.xwd X Y W H
Each dump is an xwd picture (Z pixmap, 32 bits a pixel) of a window; the rectangle after it is where
the page's sheet stands in it. In each rectangle the sheet is found by its black border (the long
black rows and columns), and the page's horizontal lines are the rows inside the sheet that are dark
over at least a third of its width. Every line of the full-size page that lies in its visible part
must have a line at its place on the small page (within three pixels): a line of one pixel scaled
below a pixel is still drawn. Exit 0 with the counts on stdout, 1 with the missing lines on stderr."""
import struct
import sys


def load(path):
    data = open(path, 'rb').read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    bits_per_pixel, bytes_per_line, ncolors = h[11], h[12], h[19]
    if bits_per_pixel != 32:
        sys.exit(f"{path}: not 32 bits a pixel")
    start = header_size + ncolors * 12

    def grey(x, y):
        o = start + y * bytes_per_line + 4 * x
        b, g, r = data[o], data[o + 1], data[o + 2]
        return (r * 299 + g * 587 + b * 114) // 1000

    return width, height, grey


def sheet_and_lines(path, x, y, w, h):
    width, height, grey = load(path)
    x1, y1 = min(width, x + w), min(height, y + h)
    x, y = max(0, x), max(0, y)
    dark = lambda px, py: grey(px, py) < 200
    black = lambda px, py: grey(px, py) < 40
    # the sheet's border: the first and last columns black over half the rectangle's height, the
    # first row black over half the width between them
    cols = [c for c in range(x, x1) if sum(black(c, r) for r in range(y, y1, 2)) * 2 > (y1 - y) // 2]
    if len(cols) < 2:
        sys.exit(f"{path}: no sheet border found")
    left, right = cols[0], cols[-1]
    rows = [r for r in range(y, y1) if sum(black(c, r) for c in range(left, right + 1, 2)) * 2 > (right - left) // 2]
    if not rows:
        sys.exit(f"{path}: no sheet top found")
    top = rows[0]
    # the sheet's bottom border when the whole sheet shows, else the rectangle's bottom
    bottom = y1 if black(left, y1 - 1) else rows[-1]
    inner = range(left + 3, right - 3)
    lines = [r for r in range(top + 2, bottom - 2) if sum(dark(c, r) for c in inner) * 3 >= len(inner)]
    return left, right, top, bottom, lines


def main():
    a = sys.argv[1:]
    full = sheet_and_lines(a[0], *map(int, a[1:5]))
    small = sheet_and_lines(a[5], *map(int, a[6:10]))
    fl, fr, ft, fbottom, flines = full
    sl, sr, st, sbottom, slines = small
    scale = (sr - sl) / (fr - fl)
    missing = []
    for line in flines:
        at = st + (line - ft) * scale
        if at >= sbottom - 2:
            continue
        if not any(abs(s - at) <= 3 for s in slines):
            missing.append((line - ft, round(at - st, 1)))
    if not flines:
        sys.exit("no lines on the full-size page")
    if missing:
        print(f"lines of the full page missing on the small one (full, small offset): {missing}", file=sys.stderr)
        sys.exit(1)
    print(f"{len(flines)} lines at full size, {len(slines)} on the small page (scale {scale:.3f})")


main()
