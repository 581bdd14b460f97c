#!/usr/bin/env python3
"""Writes the image decoding tests' files with PIL, each beside PIL's own RGBA pixels.

Usage: make_images.py OUT_DIR
For every case NAME writes NAME.png, NAME.jpg or NAME.bmp and NAME.rgba (the pixels as PIL decodes
them, converted to RGBA), and lists "NAME FILE WIDTH HEIGHT" lines in OUT_DIR/cases.txt.
"""
import os
import struct
import sys

from PIL import Image


def pattern(width, height):
    image = Image.new("RGBA", (width, height))
    image.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256, (x * 17 + y * 29) % 256)
                   for y in range(height) for x in range(width)])
    return image


def main():
    out = sys.argv[1]
    base = pattern(37, 23)
    cases = []

    def keep(name, image, extension, reread_as=None, **options):
        path = os.path.join(out, name + extension)
        image.save(path, **options)
        decoded = Image.open(path)
        decoded.load()
        rgba = decoded.convert("RGBA")
        with open(os.path.join(out, name + ".rgba"), "wb") as f:
            f.write(rgba.tobytes())
        cases.append(f"{name} {name + extension} {rgba.width} {rgba.height}")

    keep("png_rgba", base, ".png")
    keep("png_rgb", base.convert("RGB"), ".png")
    keep("png_grey", base.convert("L"), ".png")
    keep("png_grey_alpha", base.convert("LA"), ".png")
    keep("png_one_bit", base.convert("1"), ".png")
    keep("png_palette", base.convert("RGB").quantize(colors=16), ".png")
    palette = base.convert("RGB").quantize(colors=16)
    keep("png_palette_transparent", palette, ".png", transparency=3)
    keep("png_rgb_key", base.convert("RGB"), ".png", transparency=(74, 0, 0))
    keep("jpeg_rgb", base.convert("RGB"), ".jpg", quality=90)
    keep("jpeg_grey", base.convert("L"), ".jpg", quality=90)
    keep("jpeg_progressive", base.convert("RGB"), ".jpg", quality=80, progressive=True)
    keep("jpeg_no_subsampling", base.convert("RGB"), ".jpg", quality=95, subsampling=0)
    keep("jpeg_cmyk", base.convert("CMYK"), ".jpg", quality=95)
    # PIL writes 32-bit bitmaps with the alpha byte but reads them back without it, so the
    # reference is the image it was given.
    keep("bmp_rgb", base.convert("RGB"), ".bmp")
    base.save(os.path.join(out, "bmp_rgba.bmp"))
    with open(os.path.join(out, "bmp_rgba.rgba"), "wb") as f:
        f.write(base.tobytes())
    cases.append(f"bmp_rgba bmp_rgba.bmp {base.width} {base.height}")
    # The same 24-bit bitmap stored top-down: a negative height and the rows reversed.
    with open(os.path.join(out, "bmp_rgb.bmp"), "rb") as f:
        data = bytearray(f.read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 24 + 31) // 32 * 4
    rows = [data[offset + i * stride:offset + (i + 1) * stride] for i in range(height)]
    struct.pack_into("<i", data, 22, -height)
    data[offset:offset + stride * height] = b"".join(reversed(rows))
    with open(os.path.join(out, "bmp_top_down.bmp"), "wb") as f:
        f.write(data)
    with open(os.path.join(out, "bmp_rgb.rgba"), "rb") as f:
        same = f.read()
    with open(os.path.join(out, "bmp_top_down.rgba"), "wb") as f:
        f.write(same)
    cases.append(f"bmp_top_down bmp_top_down.bmp {width} {height}")
    # Only the header matters for these: 8193 wide is one past the limit.
    Image.new("RGB", (8193, 1), (10, 20, 30)).save(os.path.join(out, "jpeg_wide.jpg"))
    Image.new("RGB", (1, 8193), (10, 20, 30)).save(os.path.join(out, "jpeg_tall.jpg"))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
