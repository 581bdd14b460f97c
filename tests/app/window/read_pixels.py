#!/usr/bin/env python3
"""Prints an image's width and height, then the RGB of each x,y point given, one a line."""
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
print(image.width, image.height)
for point in sys.argv[2:]:
    x, y = (int(v) for v in point.split(","))
    print(*image.getpixel((x, y)))
