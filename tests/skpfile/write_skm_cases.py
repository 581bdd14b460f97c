#!/usr/bin/env python3
"""Writes the ".skm" reader's cases as zip archives (zipfile), one file per case, named
after the case, into a folder.

Usage: write_skm_cases.py FOLDER
"""
import os
import sys
import zipfile

PNG = b"\x89PNG\r\n\x1a\nimage"


def material(attributes, inner=""):
    return ('<?xml version="1.0"?>\n<!-- a comment -->\n<mat:material %s>%s</mat:material>\n'
            % (attributes, inner))


def write(folder, name, entries):
    with zipfile.ZipFile(os.path.join(folder, name + ".skm"), "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data.encode("utf-8") if isinstance(data, str) else data)


TEXTURE = '<texture textureFilename="brick.png" xScale="100" yScale="0"/>'


def main():
    folder = sys.argv[1]
    cases = {
        "brick": [("document.xml", material(
            'name="[Brick]" colorRed="300" colorGreen="-5" colorBlue="abc" useTrans="1" '
            'trans="0.25"')),
                  ("documentProperties.xml",
                   "<properties><title>T</title><creator> Ada &amp; Co </creator></properties>"),
                  ("doc_thumbnail.png", PNG)],
        "bracket": [("document.xml", material('name="["'))],
        "titled": [("document.xml", material('name="" useTrans="true" trans="0.5"')),
                   ("documentProperties.xml", "<p><title>\n  [Stone] </title></p>")],
        "no_texture": [("document.xml", material('name="A" hasTexture="0"', TEXTURE)),
                       ("ref/brick.png", PNG)],
        "image_path": [("document.xml", material(
            'name="A" colorRed="10" type="2"',
            '<texture textureFilename="x.png" xScale="100"><image path="../ref/a.png"/></texture>')),
                       ("ref/a.png", PNG)],
        "extension_scan": [("document.xml", material('name="A"', TEXTURE)),
                           ("ref/notes.txt", "x"), ("ref/IMAGE.JPG", PNG)],
        "image_32mib": [("document.xml", material('name="A"', TEXTURE)),
                        ("ref/brick.png", b"\0" * 33554432)],
        "image_32mib_and_one": [("document.xml", material('name="A"', TEXTURE)),
                                ("ref/brick.png", b"\0" * 33554433)],
        "entries_65": [("document.xml", material('name="A"'))]
                      + [("e%d" % i, "x") for i in range(64)],
        "unpacked_128mib_and_one": [("document.xml", material('name="A"')),
                                    ("big", b"\0" * (134217728 + 1 - len(material('name="A"'))))],
        "unquoted_first": [("document.xml", '<doc a=1><material name="A"/></doc>')],
        "no_document": [("other.xml", "<material/>")],
        "no_material": [("document.xml", "<doc/>")],
        "entities": [("document.xml", material(
            'name="&amp;lt;&#x41;&#0;&unknown;\xe9" colorRed="255"'))],
    }
    for name, entries in cases.items():
        write(folder, name, entries)
    with open(os.path.join(folder, "not_a_zip.skm"), "wb") as f:
        f.write(b"plain bytes")


if __name__ == "__main__":
    main()
