# The peer side of the window pairs (bench/peers/run): Blender with a window, started on the
# city file, prints one line "PEER {json}" at its first 3D viewport draw and then ends.
#
#   blender --factory-startup -p 0 0 <width> <height> <file>.blend --python-exit-code 1 \
#       --python bench/peers/blender_window.py -- first-frame
#
# Blender opens the file named before --python, then runs this script, then enters its main
# loop, so the first call of a 3D viewport draw handler is a draw with the model in it.
import array
import json
import os
import sys
import time

import bpy


def file_counts():
    (mesh,) = bpy.data.meshes
    totals = array.array("i", [0]) * len(mesh.polygons)
    mesh.polygons.foreach_get("loop_total", totals)
    sizes = {}
    for total in totals:
        sizes[total] = sizes.get(total, 0) + 1
    return {"faces": len(mesh.polygons), "edges": len(mesh.edges), "vertices": len(mesh.vertices),
            "sizes": {str(k): sizes[k] for k in sorted(sizes)}}


def first_draw():
    # The viewport has drawn the model's surfaces and edges; the marker goes out before the
    # rest of the window's frame (overlays, buttons, the buffer swap).
    print("PEER " + json.dumps(dict(version=bpy.app.version_string, **file_counts())), flush=True)
    os._exit(0)


def main():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if argv != ["first-frame"]:
        raise SystemExit("usage: ... -- first-frame")
    bpy.types.SpaceView3D.draw_handler_add(first_draw, (), "WINDOW", "POST_VIEW")


main()
