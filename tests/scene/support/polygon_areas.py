#!/usr/bin/env python3
"""Prints shapely's area of each polygon, one per line, for the face triangulation tests.

Reads lines "x0 y0 x1 y1 ... | x0 y0 ... | ..." from standard input: the outer ring, then
the holes, separated by "|".
"""
import sys

from shapely.geometry import Polygon


def ring(text):
    values = [float(v) for v in text.split()]
    return list(zip(values[0::2], values[1::2]))


for line in sys.stdin:
    if not line.strip():
        continue
    rings = [ring(part) for part in line.split("|")]
    print(repr(Polygon(rings[0], rings[1:]).area))
