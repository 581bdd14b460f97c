# The peer side of the window pairs (bench/peers/run): Blender with a window, started on the
# city file, prints one line "PEER {json}" and then ends.
#
#   blender --factory-startup -p 0 0 <width> <height> <file>.blend --python-exit-code 1 \
#       --python bench/peers/blender_window.py -- first-frame | orbit <frames> <degrees>
#
# first-frame: the line goes out at the first 3D viewport draw.
# orbit: once the viewport has drawn, the view is fitted to the city, then each frame turns
# the view by <degrees> about the vertical and redraws the viewport region and swaps, timed
# one by one; the line holds the frame times in seconds and the region's size.
#
# Blender opens the file named before --python, then runs this script, then enters its main
# loop, so the first call of a 3D viewport draw handler is a draw with the model in it.
import array
import json
import math
import os
import sys
import time

import bpy
import mathutils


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


drawn = []


def note_draw():
    drawn.append(True)


def viewport():
    for window in bpy.context.window_manager.windows:
        for area in window.screen.areas:
            if area.type == "VIEW_3D":
                region = next(r for r in area.regions if r.type == "WINDOW")
                return window, area, region
    raise SystemExit("no 3D viewport")


def orbit(frames, degrees):
    if not drawn:
        return 0.05  # the timer asks again once the first draw is done
    window, area, region = viewport()
    # Views change at once, not over a smooth transition the loop would never see.
    bpy.context.preferences.view.smooth_view = 0
    view = area.spaces.active.region_3d
    # A turn about the vertical through the view's centre, as dragging the view sideways makes.
    turn = mathutils.Quaternion((0.0, 0.0, 1.0), math.radians(degrees))
    times = []
    with bpy.context.temp_override(window=window, area=area, region=region):
        bpy.ops.view3d.view_all()
        bpy.ops.wm.redraw_timer(type="DRAW_SWAP", iterations=1)
        for _ in range(frames):
            start = time.perf_counter()
            view.view_rotation = turn @ view.view_rotation
            bpy.ops.wm.redraw_timer(type="DRAW_SWAP", iterations=1)
            times.append(time.perf_counter() - start)
    print("PEER " + json.dumps(dict(version=bpy.app.version_string, frame_seconds=times, width=region.width,
                                    height=region.height, **file_counts())), flush=True)
    os._exit(0)


def main():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if argv == ["first-frame"]:
        bpy.types.SpaceView3D.draw_handler_add(first_draw, (), "WINDOW", "POST_VIEW")
    elif len(argv) == 3 and argv[0] == "orbit":
        frames, degrees = int(argv[1]), float(argv[2])
        bpy.types.SpaceView3D.draw_handler_add(note_draw, (), "WINDOW", "POST_VIEW")
        bpy.app.timers.register(lambda: orbit(frames, degrees), first_interval=0.05)
    else:
        raise SystemExit("usage: ... -- first-frame | orbit <frames> <degrees>")


main()
