# The peer side of the engine benchmarks: the same solid union, push/pull and fillet cases as
# solid_boolean_bench, multi_face_extrusion_bench and bevel_bench, timed in Blender 3.4 as a
# yardstick. Never a build or test dependency.
#
#   blender -b --factory-startup --python-exit-code 1 --python bench/peers/engine_peers.py [-- --rounds N]
#
# Prints one line per case and size: the median wall time of N rounds (default 5), each on a
# freshly built mesh whose building is not timed.
import statistics
import sys
import time

import bmesh
import bpy


def rounds():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if "--rounds" in argv:
        return max(1, int(argv[argv.index("--rounds") + 1]))
    return 5


def clear_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def object_from(bm, name):
    mesh = bpy.data.meshes.new(name)
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.collection.objects.link(obj)
    return obj


def sphere(name, x, segments, rings):
    bm = bmesh.new()
    bmesh.ops.create_uvsphere(bm, u_segments=segments, v_segments=rings, radius=1.0)
    bmesh.ops.translate(bm, vec=(x, 0.0, 0.0), verts=bm.verts)
    return object_from(bm, name)


def union_of_spheres(segments, rings):
    """Exact boolean union of two spheres 0.7 apart, applied; returns seconds."""
    clear_scene()
    a = sphere("a", 0.0, segments, rings)
    b = sphere("b", 0.7, segments, rings)
    modifier = a.modifiers.new("union", "BOOLEAN")
    modifier.operation = "UNION"
    modifier.solver = "EXACT"
    modifier.object = b
    bpy.context.view_layer.objects.active = a
    b.hide_set(True)
    start = time.perf_counter()
    bpy.ops.object.modifier_apply(modifier="union")
    return time.perf_counter() - start


def squares(count):
    bm = bmesh.new()
    columns = min(count, 100)
    for i in range(count):
        x0 = 2.0 * (i % columns)
        y0 = 2.0 * (i // columns)
        corners = [bm.verts.new((x0 + dx, y0 + dy, 0.0)) for dx, dy in ((0, 0), (1, 0), (1, 1), (0, 1))]
        bm.faces.new(corners)
    return bm


def pull_squares(count):
    """Extrudes every separate square 1 m along its normal; returns seconds."""
    bm = squares(count)
    faces = list(bm.faces)
    start = time.perf_counter()
    result = bmesh.ops.extrude_face_region(bm, geom=faces)
    moved = [g for g in result["geom"] if isinstance(g, bmesh.types.BMVert)]
    bmesh.ops.translate(bm, vec=(0.0, 0.0, 1.0), verts=moved)
    elapsed = time.perf_counter() - start
    bm.free()
    return elapsed


def cube_rows(cubes, columns):
    bm = bmesh.new()
    for i in range(cubes):
        x0 = 2.0 * (i % columns)
        y0 = 2.0 * (i // columns)
        result = bmesh.ops.create_cube(bm, size=1.0)
        bmesh.ops.translate(bm, vec=(x0 + 0.5, y0 + 0.5, 0.5), verts=result["verts"])
    return bm


def fillet_every_edge(cubes, columns, segments):
    """Rounds every cube edge by 0.1 m in `segments` strips; returns seconds per edge."""
    bm = cube_rows(cubes, min(cubes, columns))
    edges = list(bm.edges)
    start = time.perf_counter()
    bmesh.ops.bevel(bm, geom=edges, offset=0.1, offset_type="OFFSET", segments=segments,
                    profile=0.5, affect="EDGES")
    elapsed = time.perf_counter() - start
    bm.free()
    return elapsed / len(edges)


def median(case, n):
    return statistics.median(case() for _ in range(n))


def main():
    n = rounds()
    rows = []
    small = median(lambda: union_of_spheres(128, 80), n)
    large = median(lambda: union_of_spheres(256, 160), n)
    rows.append(("union of spheres 10,240 faces each", small, "union of spheres 40,960 faces each", large))
    small = median(lambda: pull_squares(1000), n)
    large = median(lambda: pull_squares(10000), n)
    rows.append(("push/pull 1,000 squares", small, "push/pull 10,000 squares", large))
    small = median(lambda: fillet_every_edge(1, 41, 3), n)
    large = median(lambda: fillet_every_edge(1667, 41, 3), n)
    rows.append(("fillet per edge, 1 cube", small, "fillet per edge, 1,667 cubes", large))
    print(f"blender {bpy.app.version_string}, {n} rounds, medians")
    for small_name, small_s, large_name, large_s in rows:
        print(f"{small_name}: {small_s * 1e3:.3f} ms")
        print(f"{large_name}: {large_s * 1e3:.3f} ms ({large_s / small_s:.2f}x)")


main()
