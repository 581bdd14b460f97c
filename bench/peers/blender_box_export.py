# Blender's side of the mesh import read-back (bench/peers/mesh_import_readback): makes a
# 2 x 1 x 0.5 m box moved to (1, 2, 3), exports it with Blender's own FBX, COLLADA and glTF
# exporters at their defaults into the folder given, and prints one line "PEER {json}" with
# the box's world bounds (Z up, metres) and the files written.
#
#   blender -b --factory-startup --python-exit-code 1 --python bench/peers/blender_box_export.py -- <folder>
import json
import os
import sys

import numpy

# Blender 3.4's glTF add-on still uses numpy.bool, which numpy 1.24 dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy  # noqa: E402


def main():
    folder = sys.argv[sys.argv.index("--") + 1]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=(0.0, 0.0, 0.0))
    box = bpy.context.active_object
    box.name = "Box"
    box.data.name = "Box"
    # The size in the mesh itself, the move in the object's placement.
    for vertex in box.data.vertices:
        vertex.co.x *= 2.0
        vertex.co.z *= 0.5
    box.location = (1.0, 2.0, 3.0)
    bpy.context.view_layer.update()
    points = [box.matrix_world @ v.co for v in box.data.vertices]
    low = [min(p[axis] for p in points) for axis in range(3)]
    high = [max(p[axis] for p in points) for axis in range(3)]
    files = {}
    files["fbx"] = os.path.join(folder, "box.fbx")
    bpy.ops.export_scene.fbx(filepath=files["fbx"])
    files["dae"] = os.path.join(folder, "box.dae")
    bpy.ops.wm.collada_export(filepath=files["dae"])
    files["glb"] = os.path.join(folder, "box.glb")
    bpy.ops.export_scene.gltf(filepath=files["glb"], export_format="GLB")
    for path in files.values():
        if not os.path.isfile(path):
            raise SystemExit("Blender wrote no " + path)
    print("PEER " + json.dumps({"min": low, "max": high, "files": files}))


main()
