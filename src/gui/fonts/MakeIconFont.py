#!/usr/bin/python3
"""Builds the GUI's icon font: 23 glyphs at U+E000..U+E016 from our own outlines.

Run as: MakeIconFont.py OUTPUT.ttf
Shapes are filled polygons on a 1000-unit em, y up; holes run the other way round.
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def hole(points):
    return list(reversed(points))


def frame(x0, y0, x1, y1, w):
    return [rect(x0, y0, x1, y1), hole(rect(x0 + w, y0 + w, x1 - w, y1 - w))]


def disc(cx, cy, r, n=28):
    return [(cx + r * math.cos(-2 * math.pi * i / n), cy + r * math.sin(-2 * math.pi * i / n)) for i in range(n)]


def ring(cx, cy, r, w):
    return [disc(cx, cy, r), hole(disc(cx, cy, r - w))]


def poly(*points):
    return list(points)


# One entry per code point from U+E000, in order.
GLYPHS = [
    ("app", [*frame(150, 150, 850, 850, 90), rect(300, 300, 700, 700)]),
    ("diagnostics", [rect(150, 150, 270, 500), rect(340, 150, 460, 800), rect(530, 150, 650, 620), rect(720, 150, 840, 400)]),
    ("properties", [rect(150, 700, 850, 780), rect(150, 460, 850, 540), rect(150, 220, 850, 300),
                    rect(560, 640, 680, 840), rect(260, 400, 380, 600), rect(620, 160, 740, 360)]),
    ("materials", [*ring(500, 500, 360, 80), disc(390, 610, 90)]),
    ("outliner", [rect(150, 720, 850, 820), rect(300, 470, 850, 570), rect(300, 220, 850, 320), rect(150, 220, 220, 820)]),
    ("folder", [*frame(150, 200, 850, 700, 80), rect(150, 700, 450, 800)]),
    ("save", [*frame(150, 150, 850, 850, 80), rect(300, 600, 700, 850), rect(300, 150, 700, 400)]),
    ("undo", [poly((150, 600), (400, 850), (400, 700), (850, 700), (850, 350), (750, 350), (750, 600), (400, 600),
                   (400, 350))]),
    ("redo", [poly((850, 600), (600, 350), (600, 500), (250, 500), (250, 350), (150, 350), (150, 700), (600, 700),
                   (600, 850))]),
    ("select", [poly((250, 850), (750, 450), (520, 420), (660, 160), (560, 120), (430, 380), (250, 230))]),
    ("eraser", [poly((150, 400), (450, 100), (850, 500), (550, 800))]),
    ("paint", [rect(200, 550, 800, 850), rect(440, 150, 560, 550)]),
    ("line", [poly((150, 220), (220, 150), (850, 780), (780, 850))]),
    ("rectangle", frame(150, 250, 850, 750, 80)),
    ("circle", ring(500, 500, 360, 80)),
    ("pushpull", [rect(200, 150, 800, 350), poly((500, 850), (780, 560), (580, 560), (580, 400), (420, 400),
                                                   (420, 560), (220, 560))]),
    ("move", [rect(450, 150, 550, 850), rect(150, 450, 850, 550), poly((500, 900), (620, 780), (380, 780)),
              poly((500, 100), (380, 220), (620, 220))]),
    ("rotate", [*ring(500, 500, 340, 90), poly((700, 900), (860, 740), (660, 660))]),
    ("scale", [*frame(150, 150, 850, 850, 70), rect(150, 150, 500, 500)]),
    ("tape", [*frame(150, 350, 850, 650, 70), rect(300, 500, 340, 650), rect(450, 450, 490, 650), rect(600, 500, 640, 650)]),
    ("scenes", [*frame(150, 250, 850, 750, 80), poly((420, 380), (420, 620), (640, 500))]),
    ("layers", [poly((500, 850), (850, 650), (500, 450), (150, 650)), poly((150, 450), (500, 250), (850, 450),
                                                                         (850, 350), (500, 150), (150, 350))]),
    ("settings", [*ring(500, 500, 330, 120), rect(450, 80, 550, 200), rect(450, 800, 550, 920), rect(80, 450, 200, 550),
                  rect(800, 450, 920, 550)]),
]


def build(path):
    names = [".notdef"] + [name for name, _ in GLYPHS]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0xE000 + i: name for i, (name, _) in enumerate(GLYPHS)})
    glyphs = {}
    pen = TTGlyphPen(None)
    glyphs[".notdef"] = pen.glyph()
    for name, contours in GLYPHS:
        pen = TTGlyphPen(None)
        for contour in contours:
            pen.moveTo(tuple(round(v) for v in contour[0]))
            for point in contour[1:]:
                pen.lineTo(tuple(round(v) for v in point))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (EM, 0) for name in names})
    fb.setupHorizontalHeader(ascent=900, descent=-100)
    fb.setupNameTable({"familyName": "Plenora Icons", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-100, usWinAscent=900, usWinDescent=100)
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    if len(GLYPHS) != 23:
        sys.exit("the icon font must hold 23 glyphs")
    build(sys.argv[1])
