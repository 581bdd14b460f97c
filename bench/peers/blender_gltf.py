# Blender's side of the glTF read-back check (bench/peers/gltf_readback): imports one of our
# exported files and prints one line "PEER {json}" with the mesh objects' summed world face
# area, their world bounds (Blender turns glTF's Y up back to Z up), each material's base
# colour and each image's size in pixels.
#
#   blender -b --factory-startup --python-exit-code 1 --python bench/peers/blender_gltf.py -- <file>
import json
import sys

import numpy

# Blender 3.4's glTF add-on still uses numpy.bool, which numpy 1.24 dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy  # noqa: E402


def main():
    path = sys.argv[sys.argv.index("--") + 1]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    result = bpy.ops.import_scene.gltf(filepath=path)
    if "FINISHED" not in result:
        raise SystemExit("the import did not finish: %s" % result)
    area = 0.0
    low = [float("inf")] * 3
    high = [float("-inf")] * 3
    for obj in bpy.context.scene.objects:
        if obj.type != "MESH":
            continue
        world = obj.matrix_world
        points = [world @ v.co for v in obj.data.vertices]
        for p in points:
            for axis in range(3):
                low[axis] = min(low[axis], p[axis])
                high[axis] = max(high[axis], p[axis])
        for polygon in obj.data.polygons:
            corners = [points[i] for i in polygon.vertices]
            for k in range(1, len(corners) - 1):
                area += (corners[k] - corners[0]).cross(corners[k + 1] - corners[0]).length / 2
    colours = {}
    for material in bpy.data.materials:
        if not material.use_nodes:
            continue
        for node in material.node_tree.nodes:
            if node.type == "BSDF_PRINCIPLED":
                colours[material.name] = list(node.inputs["Base Color"].default_value)
    images = {image.name: list(image.size) for image in bpy.data.images}
    print("PEER " + json.dumps({"area": area, "min": low, "max": high, "colours": colours, "images": images}))


main()
