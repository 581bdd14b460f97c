#!/usr/bin/env python3
"""Counts the pixels of a screen grab's WIDTH x HEIGHT rectangle at LEFT, TOP (the top-left
corner when left out) that differ from the same rectangle of a snapshot, leaving out pixels
next to an edge of the snapshot (where antialiasing differs)."""
import sys

from PIL import Image

grab = Image.open(sys.argv[1]).convert("RGB")
snapshot = Image.open(sys.argv[2]).convert("RGB")
width, height = int(sys.argv[3]), int(sys.argv[4])
left, top = (int(sys.argv[5]), int(sys.argv[6])) if len(sys.argv) > 6 else (0, 0)
right, bottom = left + width, top + height
if (
    width <= 0
    or height <= 0
    or left < 0
    or top < 0
    or snapshot.width < right
    or snapshot.height < bottom
    or grab.width < right
    or grab.height < bottom
):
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
            if left <= nx < right and top <= ny < bottom and far(s[nx, ny], here, 24):
                return True
    return False


count = 0
for y in range(top, bottom):
    for x in range(left, right):
        if far(g[x, y], s[x, y], 8) and not near_edge(x, y):
            count += 1
print(count)
