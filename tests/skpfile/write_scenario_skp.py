#!/usr/bin/env python3
"""Writes the reader tests' scenario as a whole ".skp" file, independently of the C++ test
writers: the UTF-16 header, then a zip archive (zipfile) of the model data (struct), the
material and style XML, their images and the unit entry.

Usage: write_scenario_skp.py OUTPUT [FACTS]
FACTS, when given, receives as JSON what an import must give, in metres.
"""
import io
import json
import struct
import sys
import zipfile


def u(value, width):
    return (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def point(p):
    return b"".join(f64(c) for c in p)


def text(s):
    return s.encode("utf-8")


def record(tag, payload):
    return bytes.fromhex(tag) + u32(len(payload)) + payload


def keyed(key, value):
    return u16(key) + u32(len(value)) + value


def wrapped_id(ident, more=b""):
    return record("DC05", record("DE05", u(ident, 4)) + more)


def vertex(ident, p):
    return record("C409", wrapped_id(ident) + record("C509", point(p)))


def edge(ident, start, end, flags=None):
    payload = wrapped_id(ident) + record("B90B", u(start, 4)) + record("BA0B", u(end, 4))
    if flags is not None:
        payload += record("D007", record("D307", bytes([flags])))
    return record("B80B", payload)


def edge_use(ident, reversed_):
    return record("A00F", record("A10F", u(ident, 4)) + record("A20F", bytes([1 if reversed_ else 0])))


def face(ident, loops, front=None, layer=None, normal=(0.0, 0.0, 1.0)):
    loop_bytes = b"".join(record("9411", b"".join(edge_use(e, r) for e, r in loop)) for loop in loops)
    attrs = b""
    if front is not None:
        attrs += record("D107", u(front, 4))
    if layer is not None:
        attrs += record("D207", u(layer, 4))
    attrs += record("D307", b"\x00")
    payload = (wrapped_id(ident) + record("AD0D", point(normal)) + record("AE0D", loop_bytes)
               + record("D007", attrs))
    return record("AC0D", payload)


def instance(ident, definition, name="", transform=(), dictionaries=b""):
    attrs = wrapped_id(ident, dictionaries) + record("D307", b"\x00")
    payload = record("D007", attrs) + record("6719", u(definition, 4)) + record("6519", text(name))
    if transform:
        payload += record("6619", b"".join(f64(v) for v in transform))
    return record("6419", payload)


def definition(ident, name, guid=b"", kind=None, entities=b""):
    payload = wrapped_id(ident)
    if guid:
        payload += record("7D15", guid)
    payload += record("7E15", text(name))
    if kind is not None:
        payload += record("8315", u(kind, 1))
    payload += record("581B", record("5D1B", b"\x00")) + entities
    return record("7C15", payload)


def layers(entries):
    out = b""
    for ident, name, hidden in entries:
        out += record("8C3C", wrapped_id(ident) + record("8D3C", text(name)) + record("8E3C", bytes([hidden])))
    return record("993A", out)


def camera_value(eye=None, target=None, up=None, parallel=None, height=None, fov=None):
    out = b""
    if eye is not None:
        out += keyed(13501, point(eye))
    if target is not None:
        out += keyed(13502, point(target))
    if up is not None:
        out += keyed(13503, point(up))
    if parallel is not None:
        out += keyed(13506, bytes([parallel]))
    if height is not None:
        out += keyed(13507, f64(height))
    if fov is not None:
        out += keyed(13508, f64(fov))
    return out


def page(name, ident, camera, hidden_run=b""):
    header = keyed(28501, text(name)) + keyed(1500, keyed(1502, ident))
    out = keyed(28500, header) + keyed(29002, keyed(13500, camera))
    if hidden_run:
        out += keyed(29008, hidden_run)
    return keyed(29000, out)


def hidden_run(ids):
    out = b""
    for ident in ids:
        n = 1
        while n < 8 and (ident >> (8 * n)) != 0:
            n += 1
        out += bytes([n]) + u(ident, n)
    return out


def stored_point(p):
    return keyed(21000, keyed(21001, u32(1)) + keyed(21002, point(p)))


def vertex_point(vertex_id, instance_id=b""):
    ref = keyed(21501, vertex_id)
    if instance_id:
        ref += keyed(21502, bytes([len(instance_id)]) + instance_id)
    return keyed(21000, keyed(21003, keyed(21500, ref)))


def dimension(first, second, more=b""):
    return record("CC5B", keyed(23501, first) + keyed(23502, second) + more)


def attr(name, value):
    return record("B636", text(name)) + record("A438", value)


def dictionary(name, body):
    return record("B436", text(name)) + record("DD05", body)


MIRROR = (-1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0, 1)
SCALED_BY_2 = (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 30, 0, 2)
LIFTED = (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 1)


# The face's outline and its two holes, which overlap in [5, 7]²; vertex ids from 1, 5 and 21.
OUTER = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)]
HOLES = [[(3, 3, 0), (7, 3, 0), (7, 7, 0), (3, 7, 0)], [(5, 5, 0), (9, 5, 0), (9, 9, 0), (5, 9, 0)]]


def model_data():
    square = b"".join(vertex(i + 1, p) for i, p in enumerate(OUTER + HOLES[0]))
    square += b"".join(vertex(21 + i, p) for i, p in enumerate(HOLES[1]))
    edges = b""
    for i in range(4):
        edges += edge(11 + i, 1 + i, 1 + (i + 1) % 4)
        edges += edge(15 + i, 5 + i, 5 + (i + 1) % 4, 0x19)
        edges += edge(25 + i, 21 + i, 21 + (i + 1) % 4)
    the_face = face(20, [[(11, False), (12, False), (13, False), (14, False)],
                         [(18, True), (17, True), (16, True), (15, True)],
                         [(28, True), (27, True), (26, True), (25, True)]], front=4, layer=7)
    nested = record("DD05", dictionary("outer", attr("a", record("A738", u32(1)))
                                       + dictionary("inner", attr("b", record("AD38", b"x"))))
                    + dictionary("dynamic_attributes", attr("lenx", record("A938", f64(12.5)))))
    model_dictionaries = record("8813", record("D007", record(
        "DC05", record("DD05", dictionary("model", attr("title", record("AD38", b"Demo")))))))
    root = record("F601", square + edges + the_face
                  + instance(30, 100, "left", MIRROR) + instance(31, 100, "right", SCALED_BY_2)
                  + instance(32, 101, transform=LIFTED, dictionaries=nested) + model_dictionaries)
    definitions = record("F901", record("7017", record("7117",
        definition(100, "Chair", guid=b"\xAB" * 16, entities=vertex(50, (1, 2, 3)))
        + definition(101, "Group#1", kind=1))))
    pages = record("0702", keyed(28000, keyed(28002, b"\x11") + keyed(28001,
        page("Front", b"\x11", camera_value(eye=(0, -100, 10), target=(0, 0, 0), fov=40.0), hidden_run([8]))
        + page("Top", b"\x22", camera_value(eye=(0, 0, 100), target=(0, 0, 0), parallel=0, height=50.0)))))
    dimensions = (dimension(stored_point((1, 1, 1)), vertex_point(u32(50), u32(30)), keyed(23506, f64(2.5)))
                  + dimension(vertex_point(u32(50), u32(31)), vertex_point(u32(50))))
    camera = record("FA01", record("BC34", camera_value(eye=(5, 5, 5), target=(0, 0, 0))))
    material_id = record("C832", wrapped_id(4) + record("CC32", b"Brick"))
    return (camera + layers([(7, "Walls", 0), (8, "Hidden", 1)]) + material_id + definitions + root
            + pages + dimensions)


BRICK_XML = ('<?xml version="1.0"?>\n<material name="Brick" colorRed="200" colorGreen="100" '
             'colorBlue="50" useTrans="1" trans="0.25" type="2" colorizeType="1">\n'
             '  <texture textureFilename="brick.png" xScale="12.5" yScale="6"/>\n</material>\n')
WALLS_XML = "<material name='Layer_Walls' colorRed='300' colorGreen='20' colorBlue='-5'/>"
STYLE_XML = ('<style name="Default &amp; Co" desc="plain">\n'
             '<item id="2002"><variant type="3"> 16711935 </variant></item>\n'
             '<item id="7"><variant type="8">abc</variant></item>\n'
             '<item id="5001"><variant type="8"><screenimage name=\'Logo\' a="1">'
             '<image path="./img/a.png" file_name="a.png"></screenimage></variant></item>\n'
             '</style>\n')


def utf16(s):
    return s.encode("utf-16-le")


def header(version):
    return (b"\xFF\xFE\xFF\x0E" + utf16("Plenora  Model") + b"\xFF\xFE\xFF"
            + bytes([len(version)]) + utf16(version))


def main():
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        def put(name, data, deflate):
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data,
                       zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED)
        put("materials/Brick/material.xml", BRICK_XML, True)
        put("materials/Brick/brick.png", b"\x89PNG\x01\x02\x03\x04", False)
        put("materials/Layer_Walls/material.xml", WALLS_XML, False)
        put("styles/Default/style.xml", STYLE_XML, True)
        put("styles/Default/img/a.png", b"PIC\x09", False)
        put("model.dat", model_data(), True)
        put("meta/meta.dat", record("6400", record("6D00", b"Inches")), False)
    with open(sys.argv[1], "wb") as out:
        out.write(header("{21.0.339}") + archive.getvalue())
    if len(sys.argv) > 2:
        write_facts(sys.argv[2])


INCH = 0.0254


def shoelace(points):
    return abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))) / 2


def box(points):
    """The x and y ranges of an axis-aligned rectangle."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), max(xs), min(ys), max(ys)


def outline_crossings(a, b):
    """Points where a side of rectangle a crosses a side of rectangle b inside both sides."""
    (ax0, ax1, ay0, ay1), (bx0, bx1, by0, by1) = box(a), box(b)
    points = []
    for x0, x1, y0, y1, X0, X1, Y0, Y1 in ((ax0, ax1, ay0, ay1, bx0, bx1, by0, by1),
                                           (bx0, bx1, by0, by1, ax0, ax1, ay0, ay1)):
        for x in (x0, x1):  # vertical sides of one against horizontal sides of the other
            for y in (Y0, Y1):
                if X0 < x < X1 and y0 < y < y1:
                    points.append((x, y, 0))
    return points


def write_facts(path):
    """What an import of this file must give, in metres, computed from the data written above:
    the holes' union is cut out of the face, and their outlines' crossings become vertices."""
    corners = OUTER + HOLES[0] + HOLES[1] + outline_crossings(HOLES[0], HOLES[1])
    metres = [[c * INCH for c in p] for p in corners]
    (ax0, ax1, ay0, ay1), (bx0, bx1, by0, by1) = box(HOLES[0]), box(HOLES[1])
    overlap = max(0, min(ax1, bx1) - max(ax0, bx0)) * max(0, min(ay1, by1) - max(ay0, by0))
    union = shoelace(HOLES[0]) + shoelace(HOLES[1]) - overlap
    facts = {
        "root_vertices": sorted(metres),
        "face_area": (shoelace(OUTER) - union) * INCH * INCH,
        "group_origin": [LIFTED[9] * INCH, LIFTED[10] * INCH, LIFTED[11] * INCH],
        "right_origin": [SCALED_BY_2[9] * INCH, SCALED_BY_2[10] * INCH, SCALED_BY_2[11] * INCH],
    }
    with open(path, "w") as out:
        json.dump(facts, out)


if __name__ == "__main__":
    main()
