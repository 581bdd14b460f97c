#!/usr/bin/env python3
"""Counts the pixels of a screen grab's top-left WIDTH x HEIGHT that differ from a snapshot,
leaving out pixels next to an edge of the snapshot (where antialiasing differs)."""
import sys

from PIL import Image

grab = Image.open(sys.argv[1]).convert("RGB")
snapshot = Image.open(sys.argv[2]).convert("RGB")
width, height = int(sys.argv[3]), int(sys.argv[4])
if snapshot.size != (width, height) or grab.width < width or grab.height < height:
    print(-1)
    sys.exit(0)
g = grab.load()
s = snapshot.load()


def far(a, b, limit):
    return any(abs(x - y) > limit for x, y in zip(a, b))


def near_edge(x, y):
    here = s[x, y]
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            nx, ny = x + dx, y + dy
            if 0 <= nx < width and 0 <= ny < height and far(s[nx, ny], here, 24):
                return True
    return False


count = 0
for y in range(height):
    for x in range(width):
        if far(g[x, y], s[x, y], 8) and not near_edge(x, y):
            count += 1
print(count)
