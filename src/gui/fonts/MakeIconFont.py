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


def area(points):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1])) / 2


def fill(points):
    """Clockwise, as TrueType wants filled contours."""
    points = list(points)
    return points if area(points) < 0 else list(reversed(points))


def hole(points):
    points = list(points)
    return points if area(points) > 0 else list(reversed(points))


def rect(x0, y0, x1, y1):
    return fill([(x0, y0), (x0, y1), (x1, y1), (x1, y0)])


def inset(points, w):
    """The polygon moved `w` inwards along every edge, corners mitred."""
    points = fill(points)
    n = len(points)
    lines = []
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        length = math.hypot(bx - ax, by - ay)
        # Clockwise in y-up: the inside is on the right of each edge.
        nx, ny = (by - ay) / length, -(bx - ax) / length
        lines.append(((ax + nx * w, ay + ny * w), (bx - ax, by - ay)))
    result = []
    for i in range(n):
        (p, d), (q, e) = lines[i - 1], lines[i]
        cross = d[0] * e[1] - d[1] * e[0]
        t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / cross
        result.append((p[0] + d[0] * t, p[1] + d[1] * t))
    return result


def outline(points, w):
    """A closed line `w` wide, drawn inside the polygon's edge."""
    return [fill(points), hole(inset(points, w))]


def frame(x0, y0, x1, y1, w):
    return outline([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], w)


def disc(cx, cy, r, n=28):
    return fill([(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)])


def ring(cx, cy, r, w):
    return [disc(cx, cy, r), hole(disc(cx, cy, r - w))]


def bar(a, b, w):
    """A straight stroke from a to b, `w` wide, its ends square and extended by w / 2."""
    (ax, ay), (bx, by) = a, b
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length * w / 2, (by - ay) / length * w / 2
    return fill([(ax - ux - uy, ay - uy + ux), (bx + ux - uy, by + uy + ux), (bx + ux + uy, by + uy - ux),
                 (ax - ux + uy, ay - uy - ux)])


def poly(*points):
    return fill(points)


def arc(cx, cy, r, start, end, n=12):
    """Points of a circle's arc, angles in degrees."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / n)),
             cy + r * math.sin(math.radians(start + (end - start) * i / n))) for i in range(n + 1)]


PAGE = [(200, 100), (200, 900), (560, 900), (800, 660), (800, 100)]
FOLDER = [(120, 160), (120, 820), (420, 820), (500, 720), (880, 720), (880, 160)]


def page(*extra):
    return [*outline(PAGE, 75), bar((560, 880), (560, 680), 75), bar((580, 660), (780, 660), 75), *extra]


# One entry per code point from U+E000, in order; each name says what the picture shows.
GLYPHS = [
    # Model Settings and the Documents place: a page of text.
    ("document", page(rect(320, 500, 680, 570), rect(320, 360, 680, 430), rect(320, 220, 560, 290))),
    ("diagnostics", [rect(150, 150, 270, 500), rect(340, 150, 460, 800), rect(530, 150, 650, 620), rect(720, 150, 840, 400)]),
    ("properties", [rect(150, 700, 850, 780), rect(150, 460, 850, 540), rect(150, 220, 850, 300),
                    rect(560, 640, 680, 840), rect(260, 400, 380, 600), rect(620, 160, 740, 360)]),
    ("materials", [*ring(500, 500, 360, 80), disc(390, 610, 90)]),
    ("outliner", [rect(150, 720, 850, 820), rect(300, 470, 850, 570), rect(300, 220, 850, 320), rect(150, 220, 220, 820)]),
    # The Script Console and script files: a prompt in a window.
    ("console", [*frame(100, 160, 900, 840, 70), poly((250, 640), (320, 700), (490, 530), (320, 360), (250, 420),
                                                    (350, 530)), rect(540, 330, 760, 400)]),
    ("folder", [*outline(FOLDER, 75), rect(120, 600, 880, 660)]),
    # Other files, the Script Editor and the extension manager: a blank page.
    ("file", page()),
    # The Pictures place and images: a framed landscape with the sun.
    ("picture", [*frame(100, 180, 900, 820, 70), poly((170, 250), (410, 540), (540, 390), (640, 490), (830, 300),
                                                    (830, 250)), disc(640, 630, 75)]),
    ("home", [*outline([(210, 120), (210, 520), (500, 810), (790, 520), (790, 120)], 75),
              bar((110, 480), (500, 870), 80), bar((500, 870), (890, 480), 80), rect(440, 120, 560, 380)]),
    ("desktop", [*frame(100, 330, 900, 860, 70), rect(455, 200, 545, 330), rect(290, 130, 710, 210)]),
    ("downloads", [rect(455, 420, 545, 880), poly((260, 480), (740, 480), (500, 220)), rect(130, 110, 870, 180),
                   rect(130, 110, 200, 380), rect(800, 110, 870, 380)]),
    # Drives and the root crumb: a disk drive with its light.
    ("drive", [*frame(100, 260, 900, 740, 70), rect(170, 465, 830, 535), disc(720, 370, 48), disc(560, 370, 48)]),
    ("bookmark", [poly((240, 100), (240, 880), (760, 880), (760, 100), (500, 330))]),
    ("new-folder", [*outline(FOLDER, 75), rect(455, 250, 545, 590), rect(330, 375, 670, 465)]),
    ("back", [rect(380, 455, 870, 545), poly((120, 500), (440, 800), (440, 200))]),
    # The parent folder: an arrow up.
    ("up", [rect(455, 130, 545, 620), poly((500, 880), (800, 560), (200, 560))]),
    # Between crumbs: a chevron pointing onwards.
    ("chevron", [poly((330, 790), (420, 860), (720, 500), (420, 140), (330, 210), (570, 500))]),
    ("search", [*ring(420, 580, 290, 80), bar((640, 360), (860, 140), 110)]),
    # Model files: an isometric box.
    ("model", [*outline([(500, 880), (829, 690), (829, 310), (500, 120), (171, 310), (171, 690)], 70),
               bar((500, 500), (500, 150), 70), bar((500, 500), (200, 673), 70), bar((500, 500), (800, 673), 70)]),
    ("scenes", [*frame(150, 250, 850, 750, 80), poly((420, 380), (420, 620), (640, 500))]),
    ("layers", [poly((500, 850), (850, 650), (500, 450), (150, 650)), poly((150, 450), (500, 250), (850, 450),
                                                                         (850, 350), (500, 150), (150, 350))]),
    # Soften Edges: a block whose corner is rounded off.
    ("soften", outline([(130, 130), (130, 870), *arc(470, 470, 400, 90, 0), (870, 130)], 75)),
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
