#!/usr/bin/python3
"""Judges GIF files of the writer with decoders of their own: PIL, gif2rgb and giftext.

Reads a JSON manifest: for each animation its file, size and frames (raw RGBA files with the
display time PIL should report). With "cut", each decoded pixel must be the colour that an
independent median cut of its frame gives it; otherwise it must be the source colour exactly.
Prints one line per fault and "ok" when there is none.
"""
import json
import re
import subprocess
import sys
import tempfile
import os

from PIL import Image


def bin_of(r, g, b):
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)


def median_cut(rgba):
    """The table and the bin-to-entry map of a frame, from a histogram of 15-bit colours."""
    count = {}
    sums = {}
    image = Image.frombytes("RGBA", (len(rgba) // 4, 1), rgba).convert("RGB")
    for n, (r, g, b) in image.getcolors(maxcolors=len(rgba)):
        k = bin_of(r, g, b)
        count[k] = count.get(k, 0) + n
        s = sums.setdefault(k, [0, 0, 0])
        s[0] += n * r
        s[1] += n * g
        s[2] += n * b
    bins = sorted(count)
    mean = {k: tuple(sums[k][c] // count[k] for c in range(3)) for k in bins}

    def widest(box):
        if len(box) < 2:
            return (0, 0)
        best = (0, 0)
        for c in range(3):
            values = [mean[k][c] for k in box]
            spread = max(values) - min(values)
            if spread > best[0]:
                best = (spread, c)
        return best

    boxes = [bins]
    spreads = [widest(bins)]
    while len(boxes) <= 255:
        chosen = None
        top = 0
        for i, (spread, _) in enumerate(spreads):
            if spread > top:
                chosen, top = i, spread
        if chosen is None:
            break
        channel = spreads[chosen][1]
        box = sorted(boxes[chosen], key=lambda k: (mean[k][channel], k))
        total = sum(count[k] for k in box)
        m = 1
        before = count[box[0]]
        while m < len(box) - 1 and 2 * before < total:
            before += count[box[m]]
            m += 1
        boxes[chosen], upper = box[:m], box[m:]
        spreads[chosen] = widest(boxes[chosen])
        boxes.append(upper)
        spreads.append(widest(upper))

    table = []
    index = {}
    for i, box in enumerate(boxes):
        pixels = sum(count[k] for k in box)
        table.append(tuple(sum(sums[k][c] for k in box) // pixels for c in range(3)))
        for k in box:
            index[k] = i
    return table, index


def expected_rgb(rgba, cut):
    if not cut:
        return Image.frombytes("RGBA", (len(rgba) // 4, 1), rgba).convert("RGB").tobytes()
    table, index = median_cut(rgba)
    lut = {k: bytes(table[i]) for k, i in index.items()}
    out = bytearray()
    for p in range(0, len(rgba), 4):
        out += lut[bin_of(rgba[p], rgba[p + 1], rgba[p + 2])]
    return bytes(out)


def first_difference(a, b):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return i // 3
    return min(len(a), len(b)) // 3


def check(animation, faults):
    path = animation["gif"]
    width, height = animation["width"], animation["height"]
    frames = animation["frames"]
    expected = []
    for frame in frames:
        with open(frame["raw"], "rb") as f:
            expected.append(expected_rgb(f.read(), animation.get("cut", True)))
    name = os.path.basename(path)

    with Image.open(path) as im:
        if im.format != "GIF":
            faults.append(f"{name}: PIL reads {im.format}")
        if im.size != (width, height):
            faults.append(f"{name}: size {im.size}")
        if getattr(im, "n_frames", 1) != len(frames):
            faults.append(f"{name}: n_frames {im.n_frames}, expected {len(frames)}")
        if im.info.get("loop") != 0:
            faults.append(f"{name}: loop {im.info.get('loop')}")
        for i in range(min(im.n_frames, len(frames))):
            im.seek(i)
            if im.info.get("duration") != frames[i]["duration"]:
                faults.append(f"{name}: frame {i} duration {im.info.get('duration')}, expected {frames[i]['duration']}")
            got = im.convert("RGB").tobytes()
            if got != expected[i]:
                faults.append(f"{name}: PIL frame {i} differs first at pixel {first_difference(got, expected[i])}")

    for prefix, i in animation.get("gif2rgb", []):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "frame.rgb")
            run = subprocess.run(["gif2rgb", "-1", "-o", out, prefix], capture_output=True)
            if run.returncode != 0:
                faults.append(f"{os.path.basename(prefix)}: gif2rgb failed: {run.stderr.decode(errors='replace')}")
                continue
            with open(out, "rb") as f:
                got = f.read()
            if got != expected[i]:
                faults.append(f"{os.path.basename(prefix)}: gif2rgb frame {i} differs first at pixel {first_difference(got, expected[i])}")

    if animation.get("giftext"):
        run = subprocess.run(["giftext", "-c", path], capture_output=True, text=True)
        if run.returncode != 0:
            faults.append(f"{name}: giftext failed: {run.stderr}")
        else:
            text = run.stdout
            images = text.count("Image #")
            if images != len(frames):
                faults.append(f"{name}: giftext lists {images} images")
            if "Global Color Map" in text and "No Global Color Map" not in text:
                faults.append(f"{name}: giftext lists a global colour table")
            for number, section in enumerate(text.split("Image #")[1:], start=1):
                section = section.split("GIF89 graphics control")[0]
                entries = re.findall(r"(\d+): [0-9a-f]{2}h [0-9a-f]{2}h [0-9a-f]{2}h", section)
                if "Image Has Color Map" not in section or [int(e) for e in entries] != list(range(256)):
                    faults.append(f"{name}: image {number} has no local table of 256 entries:\n{section}")


def main():
    with open(sys.argv[1]) as f:
        manifest = json.load(f)
    faults = []
    for animation in manifest["animations"]:
        check(animation, faults)
    for fault in faults:
        print(fault)
    if not faults:
        print("ok")


if __name__ == "__main__":
    main()
