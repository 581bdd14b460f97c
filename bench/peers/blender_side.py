# The peer side of one side-by-side round (bench/peers/run): imports the input our own
# peers_ours wrote, untimed, then times the same work in Blender and prints one line
# "PEER {json}" with the seconds and the face, edge and vertex counts of the result.
#
#   blender -b --factory-startup --python-exit-code 1 --python bench/peers/blender_side.py \
#       -- <case> <size> <input file>
#
# Cases (the sizes only label the run; the input file holds the mesh):
#   union   the OBJ's objects "a" and "b", united by an exact boolean modifier on "a", applied
#   pull    the OBJ's squares extruded 1 m up at once, each keeping its original face, turned
#           to face down, as the bottom of its box
#   fillet  every edge of the OBJ's cubes bevelled 0.1 m in 3 segments with a circular profile
#   memory  a mesh built from the raw arrays peers_ours wrote (points, polygon sizes, corners),
#           its edges computed; prints the peak and kept resident size of the build
#   city    the same mesh from the arrays, saved untimed beside them as <input file>.blend
#   open    <input file>.blend opened by open_mainfile
#   save    <input file>.blend opened untimed, then saved by save_as_mainfile to a new file
#   save-durable  the same, and inside the timed span the saved file and then its folder
#           flushed to the disk (fsync), as our save flushes what it wrote
import array
import gc
import itertools
import json
import os
import sys
import time

import bmesh
import bpy


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(argv) != 3:
        raise SystemExit("usage: ... -- <case> <size> <input file>")
    return argv[0], int(argv[1]), argv[2]


class Stopwatch:
    """Wall and process CPU time (every thread) since it was made."""

    def __init__(self):
        self.wall = time.perf_counter()
        self.cpu = time.process_time()

    def times(self):
        return time.perf_counter() - self.wall, time.process_time() - self.cpu


def clear_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def import_obj(path):
    """The OBJ's objects by name, with its axes kept as written (z up)."""
    clear_scene()
    bpy.ops.wm.obj_import(filepath=path, forward_axis="Y", up_axis="Z")
    return {obj.name: obj for obj in bpy.data.objects}


def shape(bm):
    """The counts and what ShapeOf in peers_ours.cpp reports of our side: faces by corner count,
    faces with a side of 0.5 m or more, edges shorter than 1 um, vertices where only two edges
    meet. Faces here have no holes."""
    sizes = {}
    for face in bm.faces:
        sizes[len(face.verts)] = sizes.get(len(face.verts), 0) + 1
    return {"faces": len(bm.faces), "edges": len(bm.edges), "vertices": len(bm.verts),
            "sizes": {str(k): sizes[k] for k in sorted(sizes)}, "holed_faces": 0,
            "long_sided_faces": sum(1 for f in bm.faces if any(e.calc_length() >= 0.5 for e in f.edges)),
            "short_edges": sum(1 for e in bm.edges if e.calc_length() < 1e-6),
            "two_edge_vertices": sum(1 for v in bm.verts if len(v.link_edges) == 2)}


def counts_of(bm):
    """The result's shape, and the shape once vertices closer than 1 um are welded, when that
    changes anything."""
    counts = shape(bm)
    if counts["short_edges"]:
        welded = bm.copy()
        bmesh.ops.remove_doubles(welded, verts=welded.verts, dist=1e-6)
        counts["welded"] = shape(welded)
        welded.free()
    return counts


def mesh_counts(mesh):
    bm = bmesh.new()
    bm.from_mesh(mesh)
    counts = counts_of(bm)
    bm.free()
    return counts


def union(path):
    objects = import_obj(path)
    a, b = objects["a"], objects["b"]
    modifier = a.modifiers.new("union", "BOOLEAN")
    modifier.operation = "UNION"
    modifier.solver = "EXACT"
    modifier.object = b
    bpy.context.view_layer.objects.active = a
    b.hide_set(True)
    watch = Stopwatch()
    bpy.ops.object.modifier_apply(modifier="union")
    seconds = watch.times()
    return seconds, mesh_counts(a.data)


def bmesh_of_only_object(path):
    (obj,) = import_obj(path).values()
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    return bm


def pull(path):
    bm = bmesh_of_only_object(path)
    faces = list(bm.faces)
    watch = Stopwatch()
    result = bmesh.ops.extrude_face_region(bm, geom=faces, use_keep_orig=True)
    moved = [g for g in result["geom"] if isinstance(g, bmesh.types.BMVert)]
    bmesh.ops.translate(bm, vec=(0.0, 0.0, 1.0), verts=moved)
    bmesh.ops.reverse_faces(bm, faces=faces)
    seconds = watch.times()
    counts = counts_of(bm)
    bm.free()
    return seconds, counts


def fillet(path):
    bm = bmesh_of_only_object(path)
    edges = list(bm.edges)
    watch = Stopwatch()
    bmesh.ops.bevel(bm, geom=edges, offset=0.1, offset_type="OFFSET", segments=3, profile=0.5,
                    affect="EDGES")
    seconds = watch.times()
    counts = counts_of(bm)
    bm.free()
    return seconds, counts


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    raise SystemExit(f"no {field} in /proc/self/status")


def read_arrays(path):
    """The raw arrays as the mesh takes them: points (single precision), polygon sizes and
    starts, corners."""
    with open(path, "rb") as f:
        header = array.array("Q")
        header.fromfile(f, 3)
        points, polygons, corners = header
        xyz = array.array("d")
        xyz.fromfile(f, 3 * points)
        sizes = array.array("I")
        sizes.fromfile(f, polygons)
        loops = array.array("I")
        loops.fromfile(f, corners)
    # The arrays as the mesh takes them, made before the baseline.
    co = array.array("f", xyz)
    totals = array.array("i", sizes)
    starts = array.array("i", itertools.accumulate(totals, initial=0))
    starts.pop()
    vertex_index = array.array("i", loops)
    return points, polygons, corners, co, totals, starts, vertex_index


def mesh_from_arrays(points, polygons, corners, co, totals, starts, vertex_index):
    mesh = bpy.data.meshes.new("boxes")
    mesh.vertices.add(points)
    mesh.vertices.foreach_set("co", co)
    mesh.loops.add(corners)
    mesh.loops.foreach_set("vertex_index", vertex_index)
    mesh.polygons.add(polygons)
    mesh.polygons.foreach_set("loop_start", starts)
    mesh.polygons.foreach_set("loop_total", totals)
    mesh.update(calc_edges=True)
    obj = bpy.data.objects.new("boxes", mesh)
    bpy.context.collection.objects.link(obj)
    return mesh


def memory(path):
    points, polygons, corners, co, totals, starts, vertex_index = read_arrays(path)
    clear_scene()
    gc.collect()
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5\n")
    before = status_kib("VmRSS:")
    watch = Stopwatch()
    mesh = mesh_from_arrays(points, polygons, corners, co, totals, starts, vertex_index)
    seconds = watch.times()
    gc.collect()
    peak = status_kib("VmHWM:")
    kept = status_kib("VmRSS:")
    counts = {"faces": len(mesh.polygons), "edges": len(mesh.edges), "vertices": len(mesh.vertices)}
    counts.update(peak_mib=(peak - before) / 1024.0, kept_mib=(kept - before) / 1024.0)
    return seconds, counts


def file_counts():
    """Faces, edges and vertices of the one mesh, and the faces by corner count."""
    (mesh,) = bpy.data.meshes
    totals = array.array("i", [0]) * len(mesh.polygons)
    mesh.polygons.foreach_get("loop_total", totals)
    sizes = {}
    for total in totals:
        sizes[total] = sizes.get(total, 0) + 1
    return {"faces": len(mesh.polygons), "edges": len(mesh.edges), "vertices": len(mesh.vertices),
            "sizes": {str(k): sizes[k] for k in sorted(sizes)}}


def city(path):
    arrays = read_arrays(path)
    clear_scene()
    mesh_from_arrays(*arrays)
    bpy.ops.wm.save_as_mainfile(filepath=path + ".blend")
    return (0.0, 0.0), file_counts()


def open_file(path):
    watch = Stopwatch()
    bpy.ops.wm.open_mainfile(filepath=path + ".blend")
    seconds = watch.times()
    return seconds, file_counts()


def flush_to_disk(path):
    """Waits until the file `path` and its folder's entry for it are on the disk."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def save_file(path, durable=False):
    bpy.ops.wm.open_mainfile(filepath=path + ".blend")
    target = path + ".saved.blend"
    watch = Stopwatch()
    bpy.ops.wm.save_as_mainfile(filepath=target)
    if durable:
        flush_to_disk(target)
    seconds = watch.times()
    # The saved file opens to the same counts.
    bpy.ops.wm.open_mainfile(filepath=target)
    counts = file_counts()
    os.remove(target)
    return seconds, counts


def main():
    case, size, path = arguments()
    cases = {"union": union, "pull": pull, "fillet": fillet, "memory": memory, "city": city, "open": open_file,
             "save": save_file, "save-durable": lambda path: save_file(path, durable=True)}
    if case not in cases:
        raise SystemExit(f"unknown case {case}")
    (seconds, cpu_seconds), counts = cases[case](path)
    print("PEER " + json.dumps(dict(seconds=seconds, cpu_seconds=cpu_seconds, size=size, version=bpy.app.version_string, **counts)),
          flush=True)


main()
