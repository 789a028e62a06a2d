#!/usr/bin/env python3
"""Draws the toolbar's pictures (bitmaps 12700-12739) and writes them as
XPM resources into resources/toolbar_bitmaps.cpp.

Each picture is 32 x 32 pixels with 2-pixel strokes and few colours, so
that it stays legible when the toolbar shows it at 16 pixels. Run it again
after changing a picture:  tools/toolbar_icons.py > resources/toolbar_bitmaps.cpp
"""
import math
import sys

N = 32
PALETTE = {
    ".": None,          # transparent
    "k": "#202020",     # outline
    "w": "#FFFFFF",     # paper
    "g": "#A0A0A0",     # grey lines
    "y": "#F0C040",     # folder
    "b": "#3060C0",     # blue
    "l": "#90B8F0",     # light blue
    "r": "#D03020",     # red
    "n": "#20A040",     # green
    "o": "#F08020",     # orange
    "p": "#8040B0",     # purple
    "s": "#C8C8C8",     # silver
}

FONT = {  # 3 x 5 glyphs
    "E": ["###", "#..", "##.", "#..", "###"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "?": ["##.", "..#", ".#.", "...", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "W": ["#.#", "#.#", "#.#", "###", "#.#"],
}


class Pic:
    def __init__(self):
        self.px = [["." for _ in range(N)] for _ in range(N)]

    def set(self, x, y, c):
        if 0 <= x < N and 0 <= y < N:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, fill=None, line="k"):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge and line:
                    self.set(x, y, line)
                elif fill:
                    self.set(x, y, fill)

    def line(self, x0, y0, x1, y1, c="k", w=2):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(w):
                for dy in range(w):
                    self.set(int(round(x)) + dx - w // 2, int(round(y)) + dy - w // 2, c)

    def poly(self, pts, fill, line="k"):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if ya == yb:
                    continue
                if min(ya, yb) <= y < max(ya, yb):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i])), int(math.floor(xs[i + 1])) + 1):
                    self.set(x, y, fill)
        if line:
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                self.line(xa, ya, xb, yb, line, 1)

    def circle(self, cx, cy, r, fill=None, line="k", w=2):
        for y in range(N):
            for x in range(N):
                d = math.hypot(x - cx, y - cy)
                if line and r - w < d <= r:
                    self.set(x, y, line)
                elif fill and d <= r - w:
                    self.set(x, y, fill)

    def text(self, x, y, s, c="k", scale=2):
        for ch in s:
            g = FONT[ch]
            for gy, row in enumerate(g):
                for gx, v in enumerate(row):
                    if v == "#":
                        for dx in range(scale):
                            for dy in range(scale):
                                self.set(x + gx * scale + dx, y + gy * scale + dy, c)
            x += 4 * scale

    # ---- motifs -------------------------------------------------------------
    def page(self, x0=6, y0=3, x1=24, y1=28, lines=True):
        self.poly([(x0, y0), (x1 - 5, y0), (x1, y0 + 5), (x1, y1), (x0, y1)], "w")
        self.line(x1 - 5, y0, x1 - 5, y0 + 5, "k", 1)
        self.line(x1 - 5, y0 + 5, x1, y0 + 5, "k", 1)
        if lines:
            for y in range(y0 + 8, y1 - 2, 4):
                self.line(x0 + 3, y, x1 - 3, y, "g", 1)

    def folder(self, x0=3, y0=8, x1=28, y1=26, c="y"):
        self.poly([(x0, y0), (x0 + 8, y0), (x0 + 10, y0 + 3), (x1, y0 + 3), (x1, y1), (x0, y1)], c)
        self.line(x0, y0 + 6, x1, y0 + 6, "k", 1)

    def arrow(self, x0, y0, x1, y1, c="n", head=5):
        self.line(x0, y0, x1, y1, c, 3)
        a = math.atan2(y1 - y0, x1 - x0)
        for s in (-1, 1):
            hx = x1 - head * math.cos(a + s * 0.6)
            hy = y1 - head * math.sin(a + s * 0.6)
            self.line(x1, y1, int(round(hx)), int(round(hy)), c, 3)

    def tag(self, letters="EA", c="o"):
        self.poly([(2, 4), (20, 4), (26, 10), (20, 16), (2, 16)], c)
        self.text(4, 6, letters, "k", 2)

    def monitor(self):
        self.rect(3, 3, 28, 20, "l")
        self.rect(12, 21, 19, 24, "s")
        self.rect(8, 25, 23, 27, "s")

    def disk(self, x0=5, y0=5, x1=26, y1=26):
        self.rect(x0, y0, x1, y1, "b")
        self.rect(x0 + 5, y0 + 1, x1 - 5, y0 + 7, "s")
        self.rect(x0 + 3, y1 - 9, x1 - 3, y1 - 1, "w")

    def box(self, c="o"):
        self.poly([(4, 12), (16, 8), (28, 12), (28, 26), (16, 30), (4, 26)], c)
        self.line(4, 12, 16, 16, "k", 1)
        self.line(16, 16, 28, 12, "k", 1)
        self.line(16, 16, 16, 30, "k", 1)

    def briefcase(self):
        self.rect(3, 10, 28, 27, "p")
        self.rect(11, 6, 20, 10, None)
        self.line(3, 17, 28, 17, "k", 1)

    def check(self, c="n"):
        self.line(16, 22, 21, 27, c, 3)
        self.line(21, 27, 29, 16, c, 3)

    def cross(self, x0=17, y0=17, x1=29, y1=29):
        self.line(x0, y0, x1, y1, "r", 3)
        self.line(x0, y1, x1, y0, "r", 3)

    def gear(self, cx=16, cy=16, r=10, c="s"):
        for i in range(8):
            a = i * math.pi / 4
            self.line(cx, cy, int(round(cx + (r + 3) * math.cos(a))), int(round(cy + (r + 3) * math.sin(a))), "k", 4)
        self.circle(cx, cy, r, c)
        self.circle(cx, cy, 4, "w")

    def magnifier(self, cx=13, cy=13, r=8):
        self.circle(cx, cy, r, "l")
        self.line(cx + 6, cy + 6, 28, 28, "k", 4)

    def pencil(self):
        self.poly([(6, 24), (22, 6), (27, 11), (11, 29), (5, 30)], "o")
        self.line(5, 30, 8, 27, "k", 2)


def picture(draw):
    p = Pic()
    draw(p)
    return p


def desc_badge(p, letters):
    p.page(4, 2, 22, 28)
    p.rect(14, 18, 30, 30, "l")
    p.text(16, 20, letters, "k", 2)


ICONS = {
    12700: ("Desk Desc", lambda p: desc_badge(p, "D")),
    12701: ("Port Desc", lambda p: desc_badge(p, "P")),
    12702: ("Sup Desc", lambda p: desc_badge(p, "S")),
    12703: ("Backup INI", lambda p: (p.page(3, 2, 19, 22), p.disk(14, 14, 30, 30))),
    12704: ("Compare", lambda p: (p.page(2, 2, 15, 22), p.page(17, 9, 30, 29),
                                  p.line(9, 26, 22, 26, "b", 2), p.line(9, 29, 22, 29, "b", 2))),
    12705: ("Copy", lambda p: (p.page(3, 2, 18, 20), p.page(13, 11, 29, 30))),
    12706: ("Back Desk", lambda p: (p.monitor(), p.arrow(16, 6, 16, 18, "n"))),
    12707: ("Class List", lambda p: ([p.rect(4, y, 8, y + 4, "b") or p.line(11, y + 2, 28, y + 2, "k", 2)
                                      for y in (4, 13, 22)])),
    12708: ("WPS Obj", lambda p: (p.folder(), p.circle(16, 19, 5, "b", "k", 1))),
    12709: ("Port Back", lambda p: (p.briefcase(), p.arrow(16, 0, 16, 14, "n", 4))),
    12710: ("Port Rest", lambda p: (p.briefcase(), p.arrow(16, 14, 16, 1, "b", 4))),
    12711: ("Rest Dir", lambda p: (p.folder(3, 12, 28, 29), p.arrow(16, 25, 16, 3, "b"))),
    12712: ("Rest ID", lambda p: (p.rect(2, 6, 29, 25, "w"), p.text(4, 10, "ID", "b", 2),
                                  p.circle(23, 15, 4, "s", "k", 1), p.line(4, 21, 18, 21, "g", 1))),
    12713: ("Rest INI", lambda p: (p.page(3, 2, 21, 29), p.arrow(26, 29, 26, 6, "b", 4))),
    12714: ("Sup Back", lambda p: (p.box(), p.arrow(16, 0, 16, 12, "n", 4))),
    12715: ("Sup Rest", lambda p: (p.box(), p.arrow(16, 12, 16, 0, "b", 4))),
    12716: ("EA Compare", lambda p: (p.tag(), p.line(8, 22, 26, 22, "b", 2), p.line(8, 27, 26, 27, "b", 2))),
    12717: ("EA Copy", lambda p: (p.tag(), p.page(12, 17, 22, 30, False), p.page(19, 14, 29, 27, False))),
    12718: ("EA Comp to Save", lambda p: (p.tag(), p.disk(16, 17, 30, 31), p.line(3, 22, 13, 22, "b", 2),
                                          p.line(3, 27, 13, 27, "b", 2))),
    12719: ("EA Delete", lambda p: (p.tag(), p.cross(14, 18, 28, 31))),
    12720: ("EA Join", lambda p: (p.tag(), p.arrow(3, 24, 14, 24, "n", 4), p.arrow(29, 24, 18, 24, "n", 4))),
    12721: ("EA Move", lambda p: (p.tag(), p.arrow(4, 25, 28, 25, "n"))),
    12722: ("EA Save", lambda p: (p.tag(), p.disk(12, 16, 28, 31))),
    12723: ("EA Split", lambda p: (p.tag(), p.arrow(14, 24, 3, 24, "r", 4), p.arrow(18, 24, 29, 24, "r", 4))),
    12724: ("EA Test", lambda p: (p.tag(), p.check())),
    12725: ("EA View", lambda p: (p.tag(), p.circle(20, 23, 6, "l"), p.line(24, 27, 30, 31, "k", 3))),
    12726: ("Help", lambda p: (p.circle(16, 16, 14, "b"), p.text(10, 7, "?", "w", 4))),
    12727: ("Make Write", lambda p: (p.page(3, 2, 20, 27), p.pencil())),
    12728: ("Test Write", lambda p: (p.page(3, 2, 22, 29), p.check())),
    12729: ("Move", lambda p: (p.page(3, 2, 19, 24), p.arrow(8, 27, 29, 27, "n"))),
    12730: ("Desk Def", lambda p: (p.monitor(), p.gear(20, 12, 5, "s"))),
    12731: ("EA Def", lambda p: (p.tag(), p.gear(20, 24, 5, "s"))),
    12732: ("Port Def", lambda p: (p.briefcase(), p.gear(16, 19, 5, "s"))),
    12733: ("Rep Opt", lambda p: (p.rect(3, 3, 28, 28, "w"), p.check("n"), p.rect(6, 7, 12, 13, "w"),
                                  p.line(15, 10, 25, 10, "g", 2))),
    12734: ("Options", lambda p: p.gear()),
    12735: ("Repair", lambda p: (p.line(5, 27, 19, 13, "k", 7), p.line(5, 27, 19, 13, "s", 4),
                                 p.circle(21, 11, 9, "s", "k", 2), p.line(21, 11, 31, 1, ".", 6),
                                 p.circle(21, 11, 3, None, None))),
    12736: ("Sup Files", lambda p: (p.page(10, 2, 28, 22, False), p.page(7, 6, 25, 26, False),
                                    p.page(4, 10, 22, 30))),
    12737: ("Select Obj", lambda p: (p.folder(2, 4, 22, 20), p.poly([(16, 14), (16, 30), (20, 26), (23, 31),
                                                                    (26, 30), (23, 25), (28, 25)], "w"))),
    12738: ("Uninstall Def", lambda p: (p.rect(7, 9, 24, 29, "s"), p.rect(4, 5, 27, 8, "s"),
                                        p.gear(22, 21, 5, "w"))),
    12739: ("Uninstall", lambda p: (p.rect(7, 9, 24, 29, "s"), p.rect(4, 5, 27, 8, "s"), p.rect(12, 2, 19, 5, None),
                                    [p.line(x, 13, x, 26, "k", 1) for x in (11, 15, 19)])),
}


def xpm(p):
    used = sorted({c for row in p.px for c in row})
    lines = ['%d %d %d 1' % (N, N, len(used))]
    for c in used:
        lines.append('%s c %s' % (c, PALETTE[c] or "None"))
    lines += ["".join(row) for row in p.px]
    return lines


def main():
    out = sys.stdout
    out.write("// The toolbar's pictures, bitmaps 12700 to 12739: 32 x 32 XPM images drawn\n"
              "// by tools/toolbar_icons.py, which writes this file; change them there.\n"
              "#include \"platform/pm/pmres.h\"\n\nnamespace {\n\nvoid IniRegisterToolbarBitmaps() {\n")
    for ident in sorted(ICONS):
        name, draw = ICONS[ident]
        lines = xpm(picture(draw))
        out.write("  // %s\n  PlatResAddBitmap(RES_PROGRAM, %d, {\n" % (name, ident))
        for line in lines:
            out.write('      "%s",\n' % line)
        out.write("  });\n")
    out.write("}\n\nconst PlatResources resToolbarBitmaps(IniRegisterToolbarBitmaps);\n\n}  // namespace\n")


if __name__ == "__main__":
    main()
