#!/usr/bin/env python3
"""Checks one exported .gltf or .glb file: the container, the buffer views, the accessors
against their data, the node forest and the embedded images. Prints each problem and exits
with 1 when there is any."""
import base64
import io
import json
import math
import struct
import sys

COMPONENT_SIZES = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}
TYPE_SIZES = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
SIGNATURES = {"image/png": b"\x89PNG\r\n\x1a\n", "image/jpeg": b"\xff\xd8\xff"}


def read_asset(path, problems):
    data = open(path, "rb").read()
    if data[:4] != b"glTF":
        doc = json.loads(data.decode("utf-8"))
        uri = doc["buffers"][0].get("uri", "")
        prefix = "data:application/octet-stream;base64,"
        if not uri.startswith(prefix):
            problems.append("the buffer has no embedded base64 data")
            return doc, b""
        buffer = base64.b64decode(uri[len(prefix):], validate=True)
        if len(buffer) != doc["buffers"][0]["byteLength"]:
            problems.append("the base64 data is %d bytes, byteLength %d" % (len(buffer), doc["buffers"][0]["byteLength"]))
        return doc, buffer
    magic, version, length = struct.unpack_from("<III", data, 0)
    if version != 2:
        problems.append("GLB version %d" % version)
    if length != len(data):
        problems.append("GLB length %d, file %d bytes" % (length, len(data)))
    json_length, json_type = struct.unpack_from("<II", data, 12)
    if json_type != 0x4E4F534A or json_length % 4:
        problems.append("bad JSON chunk header")
    text = data[20:20 + json_length]
    stripped = text.rstrip(b" ")
    if len(text) - len(stripped) > 3:
        problems.append("the JSON chunk has more than 3 bytes of padding")
    doc = json.loads(stripped.decode("utf-8"))
    at = 20 + json_length
    bin_length, bin_type = struct.unpack_from("<II", data, at)
    if bin_type != 0x004E4942 or bin_length % 4:
        problems.append("bad BIN chunk header")
    chunk = data[at + 8:at + 8 + bin_length]
    if at + 8 + bin_length != len(data):
        problems.append("bytes after the BIN chunk")
    n = doc["buffers"][0]["byteLength"]
    if not n <= bin_length <= n + 3:
        problems.append("BIN chunk %d bytes for byteLength %d" % (bin_length, n))
    if any(chunk[n:]):
        problems.append("the BIN chunk's padding is not zero")
    return doc, chunk[:n]


def check(path):
    problems = []
    doc, buffer = read_asset(path, problems)
    views = doc.get("bufferViews", [])
    for i, view in enumerate(views):
        if view["byteOffset"] % 4 or view["byteOffset"] + view["byteLength"] > len(buffer):
            problems.append("view %d lies outside the buffer or is not 4-aligned" % i)

    def values(accessor):
        view = views[accessor["bufferView"]]
        size = COMPONENT_SIZES[accessor["componentType"]]
        count = accessor["count"] * TYPE_SIZES[accessor["type"]]
        if count * size > view["byteLength"]:
            problems.append("accessor over view %d needs more than its length" % accessor["bufferView"])
            return []
        code = {5126: "f", 5125: "I"}.get(accessor["componentType"], "B")
        return list(struct.unpack_from("<%d%s" % (count, code), buffer, view["byteOffset"]))

    accessors = doc.get("accessors", [])
    for mesh in doc.get("meshes", []):
        for primitive in mesh["primitives"]:
            attributes = primitive["attributes"]
            position = accessors[attributes["POSITION"]]
            if position["type"] != "VEC3" or position["componentType"] != 5126:
                problems.append("POSITION is not float VEC3")
            p = values(position)
            for axis in range(3):
                column = p[axis::3]
                if column and (min(column) != position["min"][axis] or max(column) != position["max"][axis]):
                    problems.append("POSITION min/max differ from the data on axis %d" % axis)
            normal = accessors[attributes["NORMAL"]]
            if normal["count"] != position["count"] or normal["type"] != "VEC3":
                problems.append("NORMAL count or type")
            q = values(normal)
            for k in range(0, len(q), 3):
                length = math.sqrt(q[k] ** 2 + q[k + 1] ** 2 + q[k + 2] ** 2)
                if not all(math.isfinite(c) for c in q[k:k + 3]) or abs(length - 1) > 1e-5:
                    problems.append("NORMAL %d is not a finite unit vector" % (k // 3))
                    break
            if "TEXCOORD_0" in attributes:
                uv = accessors[attributes["TEXCOORD_0"]]
                if uv["count"] != position["count"] or uv["type"] != "VEC2":
                    problems.append("TEXCOORD_0 count or type")
            indices = accessors[primitive["indices"]]
            if indices["componentType"] != 5125 or indices["type"] != "SCALAR" or indices["count"] % 3:
                problems.append("indices are not a multiple of 3 unsigned ints")
            for index in values(indices):
                if index >= position["count"] or index == 0xFFFFFFFF:
                    problems.append("index %d out of range" % index)
                    break
    nodes = doc.get("nodes", [])
    parents = {}
    for i, node in enumerate(nodes):
        for child in node.get("children", []):
            if child >= i:
                problems.append("node %d has child %d not numbered below it" % (i, child))
            if child in parents:
                problems.append("node %d has two parents" % child)
            parents[child] = i
        if "matrix" in node:
            matrix = node["matrix"]
            if len(matrix) != 16 or not all(isinstance(v, (int, float)) and math.isfinite(v) for v in matrix):
                problems.append("node %d matrix is not 16 finite numbers" % i)
    for root in doc["scenes"][0]["nodes"]:
        if root in parents:
            problems.append("scene root %d is a child" % root)
    images = doc.get("images", [])
    for i, image in enumerate(images):
        view = views[image["bufferView"]]
        data = buffer[view["byteOffset"]:view["byteOffset"] + view["byteLength"]]
        if not data.startswith(SIGNATURES[image["mimeType"]]):
            problems.append("image %d does not start with its mimeType's signature" % i)
        try:
            from PIL import Image
            Image.open(io.BytesIO(data)).load()
        except ImportError:
            problems.append("PIL is missing")
        except Exception as error:  # noqa: BLE001 - any decoder failure is a problem
            problems.append("image %d does not open: %s" % (i, error))
    return problems


def main():
    problems = []
    for path in sys.argv[1:]:
        problems += ["%s: %s" % (path, p) for p in check(path)]
    for p in problems:
        print(p)
    sys.exit(1 if problems or len(sys.argv) < 2 else 0)


if __name__ == "__main__":
    main()
