#!/usr/bin/env python3
"""Draws the window frame's bitmaps RES_FORM, RES_TITLE and RES_ICON (24-bit BMP files) at 1x and,
for screens of more than one pixel per point, at 2x (the same names with "@2x"), and the program's
icon: an SVG and PNG files of 16 to 256 pixels.

Run from anywhere:  python3 resources/art/make_art.py [--preview DIR]
The files are written to resources/frame/ and resources/icons/ and committed, so the build needs no
Python; --preview also writes enlarged PNG copies of the bitmaps for looking at them. Only the
standard library is used.

Every picture is described in 1x coordinates and sampled per pixel of the scale drawn, so the 2x
bitmaps are drawn again at full resolution rather than enlarged; their pieces, guide lines and
cells sit at exactly twice the 1x positions.

RES_FORM is cut into pieces by the frame code; the columns and rows between the pieces are guide
lines in a colour used nowhere else, so a piece copied one pixel too wide shows at once.
The caption buttons and the icon are anti-aliased against the title bar rows they sit on, because
their background colour is keyed out (magenta, white) rather than blended.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "frame"))
ICONS = os.path.normpath(os.path.join(HERE, "..", "icons"))
ICON_SIZES = (16, 32, 48, 64, 128, 256)

# ---- palette -------------------------------------------------------------------------------------
GUIDE = (0, 255, 0)
MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
CENTRE = (240, 240, 240)          # the centre panel's own background
OUTLINE = (27, 32, 41)            # outer line of the title bar
BAR_HILITE = (76, 87, 104)        # the bar's top bevel
BAR_TOP = (58, 67, 82)
BAR_BOTTOM = (37, 43, 54)
BAR_SHADOW = (29, 34, 43)
ACCENT = (64, 150, 128)           # thin ledger-green line under the bar
EDGE = (120, 127, 138)            # grey window edge
EDGE_INNER = (214, 217, 222)      # softens the step from the edge to the centre colour

TITLE_H = 36
BUTTON_TOP = 8                    # caption buttons' top in the bar
ICON_TOP = 11                     # the icon's top in the bar


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def bar_row(y):
    """Colour of the title bar at the centre of a pixel at height y (0 < y < 36, in 1x pixels; a 1x
    row r has its centre at r + 0.5, a 2x pixel row at halves of that)."""
    if y < 1:
        return OUTLINE
    if y < 2:
        return BAR_HILITE
    if 34 <= y < 35:
        return BAR_SHADOW
    if y >= 35:
        return ACCENT
    return mix(BAR_TOP, BAR_BOTTOM, min(max((y - 2.5) / 31.0, 0.0), 1.0))


def centre_of(p, scale):
    """The 1x coordinate of the centre of pixel p at the given scale."""
    return (p + 0.5) / scale


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]


# ---- RES_FORM ------------------------------------------------------------------------------------
def make_form(scale=1):
    s = scale
    c = Canvas(443 * s, 56 * s, GUIDE)

    def fill(cols, rows, colour_at):
        """Paints the 1x columns and rows (inclusive ranges) with colour_at(x, y) of pixel centres."""
        for px in range(cols[0] * s, (cols[1] + 1) * s):
            for py in range(rows[0] * s, (rows[1] + 1) * s):
                c.set(px, py, colour_at(centre_of(px, s), centre_of(py, s)))

    def bar(x, y):
        # the outer line runs round the bar's ends too
        if (x < 1 or x >= 442) and y < 35:
            return OUTLINE
        if (x < 2 or x >= 441) and 1 <= y < 34:
            return mix(bar_row(y), BAR_HILITE, 0.45)
        return bar_row(y)

    for cols in [(0, 8), (10, 125), (127, 189), (191, 316), (318, 427), (429, 442)]:
        fill(cols, (0, TITLE_H - 1), bar)

    def side(x, y):
        return EDGE if x < 1 or x >= 442 else EDGE_INNER

    # side edges, rows 37-48
    fill((0, 1), (37, 48), side)
    fill((441, 442), (37, 48), side)
    # bottom edge, rows 50-55: the centre colour closing on the grey edge
    bottom_rows = [CENTRE, CENTRE, CENTRE, mix(CENTRE, EDGE_INNER, 0.5), EDGE_INNER, EDGE]

    def bottom(x, y):
        if y < 55 and (x < 2 or x >= 441):
            return side(x, y)
        return bottom_rows[int(y) - 50]

    for cols in [(0, 125), (127, 316), (318, 442)]:
        fill(cols, (50, 55), bottom)
    return c


# ---- shapes drawn with 8x8 supersampling over a known backdrop --------------------------------------
def poly(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                xs = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xs:
                    hit = not hit
        return hit
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def stroke(x0, y0, x1, y1, width):
    """A straight line of the given width with square-cut ends."""
    dx, dy = x1 - x0, y1 - y0
    length = (dx * dx + dy * dy) ** 0.5
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])


def sample(shapes, x, y, unit, n):
    """The colours of the n x n samples of the pixel whose top left corner is (x, y) and whose side
    is `unit` in the shapes' coordinates; None where no shape is hit (topmost shape last)."""
    found = []
    for sy in range(n):
        for sx in range(n):
            sxx = x + (sx + 0.5) * unit / n
            syy = y + (sy + 0.5) * unit / n
            col = None
            for inside, colour in shapes:
                if inside(sxx, syy):
                    col = colour
            found.append(col)
    return found


def render(c, ox, w, h, shapes, backdrop, key, scale=1, n=8):
    """Paints shapes (in 1x coordinates) into the cell of w x h 1x pixels at x offset ox (1x),
    drawn at `scale`; pixels no shape touches get `key`, partly covered ones are blended with
    backdrop(y), the colour that will show through at 1x height y."""
    for py in range(h * scale):
        for px in range(w * scale):
            found = sample(shapes, px / scale, py / scale, 1.0 / scale, n)
            if all(col is None for col in found):
                c.set(ox * scale + px, py, key)
                continue
            behind = backdrop(centre_of(py, scale))
            cols = [behind if col is None else col for col in found]
            c.set(ox * scale + px, py, tuple(int(round(sum(col[i] for col in cols) / len(cols))) for i in range(3)))


# ---- RES_TITLE -----------------------------------------------------------------------------------
GLYPH = (222, 227, 234)
GLYPH_PRESSED = (255, 255, 255)
MIN_PRESSED = (86, 99, 120)
CLOSE_PRESSED = (199, 56, 45)


def make_title(scale=1):
    c = Canvas(120 * scale, 20 * scale, MAGENTA)
    backdrop = lambda y: bar_row(BUTTON_TOP + y)

    def minimize(pressed):
        shapes = []
        if pressed:
            shapes.append((round_rect(1, 1, 19, 19, 3), MIN_PRESSED))
        shapes.append((rect(5, 13, 15, 15), GLYPH_PRESSED if pressed else GLYPH))
        return shapes

    def close(pressed):
        shapes = []
        if pressed:
            shapes.append((round_rect(1, 1, 19, 19, 3), CLOSE_PRESSED))
        g = GLYPH_PRESSED if pressed else GLYPH
        shapes.append((stroke(5.5, 5.5, 14.5, 14.5, 1.7), g))
        shapes.append((stroke(14.5, 5.5, 5.5, 14.5, 1.7), g))
        return shapes

    render(c, 0, 20, 20, minimize(False), backdrop, MAGENTA, scale)
    render(c, 20, 20, 20, minimize(True), backdrop, MAGENTA, scale)
    render(c, 60, 20, 20, close(False), backdrop, MAGENTA, scale)
    render(c, 80, 20, 20, close(True), backdrop, MAGENTA, scale)
    return c


# ---- RES_ICON: an open ledger --------------------------------------------------------------------
COVER = (46, 138, 114)
COVER_DARK = (30, 98, 81)
PAGE = (250, 246, 234)
PAGE_SHADE = (226, 220, 204)
RULE = (150, 172, 196)
MARGIN = (214, 104, 90)


def make_icon(scale=1):
    c = Canvas(17 * scale, 13 * scale, WHITE)
    backdrop = lambda y: bar_row(ICON_TOP + y)
    shapes = [
        # the cover, showing below and beside the pages
        (poly([(0, 2.0), (8.5, 3.0), (17, 2.0), (17, 12.2), (8.5, 13), (0, 12.2)]), COVER),
        (rect(8.0, 3.0, 9.0, 13), COVER_DARK),
        # the two pages, lifted at the outer corners
        (poly([(1, 0.6), (8.5, 1.8), (8.5, 11.6), (1, 10.6)]), PAGE),
        (poly([(8.5, 1.8), (16, 0.6), (16, 10.6), (8.5, 11.6)]), PAGE),
        # the gutter
        (poly([(7.6, 1.6), (8.5, 1.8), (8.5, 11.6), (7.6, 11.4)]), PAGE_SHADE),
        (poly([(8.5, 1.8), (9.4, 1.6), (9.4, 11.4), (8.5, 11.6)]), PAGE_SHADE),
    ]
    # ruled lines, following the pages' slant
    for i, y in enumerate((3.6, 5.6, 7.6)):
        shapes.append((poly([(2.6, y), (7.2, y + 0.75), (7.2, y + 1.65), (2.6, y + 0.9)]), RULE))
        shapes.append((poly([(9.8, y + 0.75), (14.4, y), (14.4, y + 0.9), (9.8, y + 1.65)]), RULE))
    # the red margin line of a ledger page
    shapes.append((poly([(4.0, 1.2), (4.9, 1.35), (4.9, 11.0), (4.0, 10.85)]), MARGIN))
    render(c, 0, 17, 13, shapes, backdrop, WHITE, scale)
    return c


# ---- the program's icon: an open ledger with a coin, on a 32 x 32 grid ----------------------------
COIN = (232, 178, 52)
COIN_RIM = (184, 128, 26)
COIN_MARK = (122, 80, 12)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def icon_shapes():
    """The icon as (kind, geometry, colour), topmost last; kinds "poly" and "circle", so the same
    list draws the PNG files and writes the SVG."""
    shapes = [
        ("poly", [(1.5, 8.0), (16, 9.6), (30.5, 8.0), (30.5, 27.2), (16, 28.8), (1.5, 27.2)], COVER),
        ("poly", [(15.2, 9.5), (16.8, 9.5), (16.8, 28.7), (15.2, 28.7)], COVER_DARK),
        ("poly", [(3, 5.0), (16, 7.0), (16, 26.2), (3, 24.4)], PAGE),
        ("poly", [(16, 7.0), (29, 5.0), (29, 24.4), (16, 26.2)], PAGE),
        ("poly", [(14.4, 6.75), (16, 7.0), (16, 26.2), (14.4, 26.0)], PAGE_SHADE),
        ("poly", [(16, 7.0), (17.6, 6.75), (17.6, 26.0), (16, 26.2)], PAGE_SHADE),
    ]
    slope = 2.0 / 13.0
    for y in (10.0, 13.2, 16.4, 19.6):
        shapes.append(("poly", [(5.5, y), (13.6, y + 8.1 * slope), (13.6, y + 8.1 * slope + 1.0),
                                (5.5, y + 1.0)], RULE))
        shapes.append(("poly", [(18.4, y + 8.1 * slope), (26.5, y), (26.5, y + 1.0),
                                (18.4, y + 8.1 * slope + 1.0)], RULE))
    shapes.append(("poly", [(8.0, 5.45), (9.1, 5.62), (9.1, 24.9), (8.0, 24.75)], MARGIN))
    # the coin on the right page, with a yen sign cut in
    shapes.append(("circle", (23.6, 22.4, 7.0), COIN_RIM))
    shapes.append(("circle", (23.6, 22.4, 5.6), COIN))
    for (x0, y0, x1, y1) in ((20.8, 18.4, 23.6, 22.2), (26.4, 18.4, 23.6, 22.2), (23.6, 22.0, 23.6, 26.8),
                             (21.0, 22.6, 26.2, 22.6), (21.0, 24.6, 26.2, 24.6)):
        shapes.append(("stroke", (x0, y0, x1, y1, 1.3), COIN_MARK))
    return shapes


def stroke_points(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length = (dx * dx + dy * dy) ** 0.5
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def icon_tests():
    tests = []
    for kind, geometry, colour in icon_shapes():
        if kind == "poly":
            tests.append((poly(geometry), colour))
        elif kind == "circle":
            tests.append((circle(*geometry), colour))
        else:
            tests.append((poly(stroke_points(*geometry)), colour))
    return tests


def render_icon(size):
    """The icon at size x size pixels as rows of (r, g, b, a): colour averaged over the samples a
    shape covers, alpha from how many it covers."""
    n = 8 if size <= 64 else 4
    unit = 32.0 / size
    tests = icon_tests()
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            found = [col for col in sample(tests, px * unit, py * unit, unit, n) if col is not None]
            if not found:
                row.append((0, 0, 0, 0))
                continue
            rgb = tuple(int(round(sum(col[i] for col in found) / len(found))) for i in range(3))
            row.append(rgb + (int(round(255 * len(found) / (n * n))),))
        rows.append(row)
    return rows


def icon_svg():
    def hexcol(c):
        return "#%02x%02x%02x" % c

    def pts(points):
        return " ".join("%g,%g" % (round(x * 8, 2), round(y * 8, 2)) for x, y in points)

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for kind, geometry, colour in icon_shapes():
        if kind == "poly":
            out.append('  <polygon points="%s" fill="%s"/>' % (pts(geometry), hexcol(colour)))
        elif kind == "circle":
            cx, cy, r = geometry
            out.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>'
                       % (round(cx * 8, 2), round(cy * 8, 2), round(r * 8, 2), hexcol(colour)))
        else:
            out.append('  <polygon points="%s" fill="%s"/>' % (pts(stroke_points(*geometry)), hexcol(colour)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_rgba_png(path, rows):
    raw = bytearray()
    for row in rows:
        raw += b"\0" + b"".join(bytes(p) for p in row)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---- files ---------------------------------------------------------------------------------------
def write_bmp(path, c):
    row_bytes = (c.w * 3 + 3) & ~3
    pad = b"\0" * (row_bytes - c.w * 3)
    data = bytearray()
    for y in range(c.h - 1, -1, -1):        # bottom-up
        for x in range(c.w):
            r, g, b = c.get(x, y)
            data += bytes((b, g, r))
        data += pad
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(data))


def write_png(path, c, scale):
    raw = bytearray()
    for y in range(c.h):
        line = bytearray()
        for x in range(c.w):
            line += bytes(c.get(x, y)) * scale
        for _ in range(scale):
            raw += b"\0" + line

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", c.w * scale, c.h * scale, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)
    art = {}
    for scale, suffix in ((1, ""), (2, "@2x")):
        art["RES_FORM" + suffix] = make_form(scale)
        art["RES_TITLE" + suffix] = make_title(scale)
        art["RES_ICON" + suffix] = make_icon(scale)
    for name, c in art.items():
        write_bmp(os.path.join(OUT, name + ".bmp"), c)
    with open(os.path.join(ICONS, "zendrel.svg"), "w") as f:
        f.write(icon_svg())
    for size in ICON_SIZES:
        write_rgba_png(os.path.join(ICONS, "zendrel-%d.png" % size), render_icon(size))
    if "--preview" in argv:
        where = argv[argv.index("--preview") + 1]
        os.makedirs(where, exist_ok=True)
        for name, c in art.items():
            write_png(os.path.join(where, name + ".png"), c, 4 if name.startswith("RES_FORM") else 16)


if __name__ == "__main__":
    main(sys.argv[1:])
