"""Reads a mesh file with meshio and prints what the export tests compare, as one JSON line.

Usage: mesh_report.py FILE [FORMAT]

Prints the number of points and of distinct point positions, the cell counts by type, the
total polygon area, the signed volume of every closed connected part (sorted), the number of
open parts, and the bounds of the points.
"""
import json
import sys

import meshio
import numpy


def polygon_area_and_volume(points, polygon):
    """The area and the signed volume under the origin of a planar polygon, fanned."""
    a = points[polygon[0]]
    area = 0.0
    volume = 0.0
    for i in range(1, len(polygon) - 1):
        b = points[polygon[i]]
        c = points[polygon[i + 1]]
        area += 0.5 * numpy.linalg.norm(numpy.cross(b - a, c - a))
        volume += numpy.dot(a, numpy.cross(b, c)) / 6.0
    return area, volume


def main():
    path = sys.argv[1]
    mesh = meshio.read(path, file_format=sys.argv[2] if len(sys.argv) > 2 else None)
    points = numpy.asarray(mesh.points, dtype=float)
    polygons = [list(map(int, cell)) for block in mesh.cells for cell in block.data]

    parent = list(range(len(points)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for polygon in polygons:
        for corner in polygon[1:]:
            parent[find(corner)] = find(polygon[0])

    area = 0.0
    volumes = {}
    edges = {}
    for polygon in polygons:
        polygon_area, polygon_volume = polygon_area_and_volume(points, polygon)
        area += polygon_area
        part = find(polygon[0])
        volumes[part] = volumes.get(part, 0.0) + polygon_volume
        for i, start in enumerate(polygon):
            end = polygon[(i + 1) % len(polygon)]
            key = (part, min(start, end), max(start, end))
            edges[key] = edges.get(key, 0) + (1 if start < end else -1)
    # A closed, consistently wound part uses every edge once each way.
    open_parts = {key[0] for key, balance in edges.items() if balance != 0}
    closed = sorted(round(volume, 6) for part, volume in volumes.items() if part not in open_parts)
    cells = {}
    for block in mesh.cells:
        cells[block.type] = cells.get(block.type, 0) + len(block.data)
    distinct = len({tuple(point) for point in points.tolist()})
    print(json.dumps({
        "points": len(points),
        "distinct": distinct,
        "cells": cells,
        "area": round(area, 6),
        "closed": closed,
        "open": len(open_parts),
        "min": [round(v, 6) for v in points.min(axis=0).tolist()] if len(points) else [],
        "max": [round(v, 6) for v in points.max(axis=0).tolist()] if len(points) else [],
    }, sort_keys=True))


if __name__ == "__main__":
    main()
