#!/usr/bin/env python3
"""The agent drives the real window: synthetic input, screenshots, the fixed canvas and the
camera, model and scene tools, through our own client on pipes. PIL and pngcheck judge the
images."""

import argparse
import base64
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

import agent_session
from agent_session import Agent

ARGS = None


def structured(answer):
    result = answer["result"]
    assert not result.get("isError"), result
    return result["structuredContent"]


def failure(answer):
    result = answer["result"]
    assert result.get("isError"), result
    return result["content"][0]["text"]


def image_bytes(answer):
    result = answer["result"]
    assert not result.get("isError"), result
    items = [item for item in result["content"] if item["type"] == "image"]
    assert len(items) == 1, result["content"]
    assert items[0]["mimeType"] == "image/png"
    return base64.b64decode(items[0]["data"])


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(dot(a, a))
    return [c / length for c in a]


class View:
    """The camera and the view's rectangle of an answer: world points to canvas pixels and
    canvas pixels back to the ground plane, as the renderer projects them."""

    def __init__(self, content):
        camera = content["camera"]
        self.eye = camera["eye"]
        self.target = camera["target"]
        self.perspective = camera["perspective"]
        self.tan = math.tan(math.radians(camera["fieldOfView"]) / 2)
        self.forward = unit(sub(self.target, self.eye))
        self.right = unit(cross(self.forward, camera["up"]))
        self.up = cross(self.right, self.forward)
        self.distance = math.sqrt(dot(sub(self.target, self.eye), sub(self.target, self.eye)))
        self.x, self.y, self.width, self.height = (content["viewport"][k] for k in ("x", "y", "width", "height"))
        self.aspect = self.width / self.height

    def project(self, point):
        d = sub(point, self.eye)
        h = (dot(d, self.forward) if self.perspective else self.distance) * self.tan
        nx = dot(d, self.right) / (h * self.aspect)
        ny = dot(d, self.up) / h
        return self.x + self.width * (1 + nx) / 2, self.y + self.height * (1 - ny) / 2

    def ground(self, px, py):
        """The point of the ground plane z = 0 under a pixel of a parallel view."""
        assert not self.perspective
        nx = 2 * (px - self.x) / self.width - 1
        ny = 1 - 2 * (py - self.y) / self.height
        h = self.distance * self.tan
        origin = [self.eye[i] + self.right[i] * nx * h * self.aspect + self.up[i] * ny * h for i in range(3)]
        t = -origin[2] / self.forward[2]
        return [origin[i] + self.forward[i] * t for i in range(3)]


SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def luminance(pixel):
    return (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) // 1000


def popup_rows(before, after, below):
    """The rows of a menu that opened between two screenshots, as the eye finds them: the
    region that changed under the menu bar, its background the most common colour there, each
    run of lines holding text a row (its middle y and left x) and each line drawn across the
    whole region a separator (None)."""
    width, height = after.size
    changed = [(x, y) for y in range(below, height, 2) for x in range(0, width, 2)
               if before.getpixel((x, y)) != after.getpixel((x, y))]
    assert changed, "nothing opened"
    left, right = min(x for x, _ in changed), max(x for x, _ in changed)
    top, bottom = min(y for _, y in changed), max(y for _, y in changed)
    counts = {}
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            pixel = after.getpixel((x, y))
            counts[pixel] = counts.get(pixel, 0) + 1
    background = luminance(max(counts, key=counts.get))
    inner = range(left + 8, right - 8)
    rows, run = [], []
    for y in range(top + 2, bottom - 1):
        lifts = [luminance(after.getpixel((x, y))) - background for x in inner]
        text = [x for x, lift in zip(inner, lifts) if lift > 30]
        if text:
            run.append((y, min(text)))
            continue
        if run:
            rows.append(((run[0][0] + run[-1][0]) / 2, min(x for _, x in run)))
            run = []
        if sum(1 for lift in lifts if 3 <= lift <= 30) > 0.6 * len(lifts) and (not rows or rows[-1] is not None):
            rows.append(None)
    if run:
        rows.append(((run[0][0] + run[-1][0]) / 2, min(x for _, x in run)))
    return rows



def accent_button(image):
    """The centre of the primary button on a screenshot: the only control in the accent colour."""
    width, height = image.size
    spots = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2)
             if image.getpixel((x, y))[2] - image.getpixel((x, y))[1] > 60
             and image.getpixel((x, y))[2] - image.getpixel((x, y))[0] > 40]
    assert spots, "no primary button"
    xs, ys = [x for x, _ in spots], [y for _, y in spots]
    assert max(xs) - min(xs) < 300 and max(ys) - min(ys) < 60, "one button only: %s" % ((min(xs), min(ys), max(xs), max(ys)),)
    return (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2


CHAIR_OBJ = """o chair
v 0 0 0
v 0.5 0 0
v 0.5 0 0.5
v 0 0 0.5
v 0 1 0
v 0.5 1 0
v 0.5 1 0.5
v 0 1 0.5
f 1 4 3 2
f 5 6 7 8
f 1 2 6 5
f 2 3 7 6
f 3 4 8 7
f 4 1 5 8
"""


def pngcheck(path):
    run = subprocess.run(["pngcheck", path], capture_output=True, text=True)
    return run.returncode, run.stdout


class WindowAgentTest(unittest.TestCase):
    """One plenora --mcp=agent box.plen per test, in a working folder of its own."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="plenora-agent-window-")
        # A folder inside the temporary one, so that "../x" stays inside it too.
        self.folder = os.path.join(self.work.name, "work")
        os.mkdir(self.folder)
        self.model = os.path.join(self.folder, "box.plen")
        subprocess.run([ARGS.write_box, self.model], check=True)
        self.cwd = os.getcwd()
        os.chdir(self.folder)
        self.agent = Agent("agent", model=self.model)

    def tearDown(self):
        self.agent.stop()
        os.chdir(self.cwd)
        self.work.cleanup()

    def call(self, name, arguments=None):
        return self.agent.call(name, arguments)

    def configure(self, **extra):
        arguments = {"width": 1280, "height": 720}
        arguments.update(extra)
        self.assertNotIn("isError", self.call("capture_configure", arguments)["result"])

    def face_sizes(self, path):
        """The width and depth of every face of a project outside the unit box, read back
        by a new process."""
        reader = Agent("agent", model=path)
        try:
            script = ("const out = [];"
                      "for (const f of plenora.activeModel.entities.ofType('Face')) {"
                      "  const b = f.bounds;"
                      "  if (b.min.x < -1e-6 || b.min.y < -1e-6 || b.max.x > 1 + 1e-6 || b.max.y > 1 + 1e-6)"
                      "    out.push([b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z]);"
                      "}"
                      "console.log(JSON.stringify(out));")
            output = structured(reader.call("run_script", {"source": script}))["output"]
            return json.loads(output.strip().splitlines()[-1])
        finally:
            reader.stop()

    def test_fixed_canvas_screenshot_shows_the_box(self):
        self.configure()
        fitted = structured(self.call("camera_fit", {}))
        view = View(fitted)
        answer = self.call("screenshot")
        png = image_bytes(answer)
        content = structured(answer)
        self.assertEqual(content["captureSize"], {"width": 1280, "height": 720})
        self.assertIn("viewport", content)
        image = Image.open(io.BytesIO(png))
        self.assertEqual(image.size, (1280, 720))
        self.assertEqual(image.mode, "RGBA")
        path = os.path.join(self.folder, "shot.png")
        with open(path, "wb") as handle:
            handle.write(png)
        code, report = pngcheck(path)
        self.assertEqual(code, 0, report)
        # The centre of the box's front face shows its material, lit: red over green over blue.
        x, y = view.project([0.5, 0.0, 0.5])
        r, g, b, a = image.getpixel((int(x), int(y)))
        self.assertEqual(a, 255)
        self.assertGreater(r, g + 40, (r, g, b))
        self.assertGreaterEqual(g, b, (r, g, b))
        # Far outside the view's picture of the box the background shows, not the material.
        corner = image.getpixel((view.x + 5, view.y + view.height - 5))
        self.assertFalse(corner[0] > corner[1] + 40 and corner[1] >= corner[2], corner)

    def test_screenshot_files(self):
        os.makedirs("folder")
        with open("blocker", "wb") as handle:
            handle.write(b"kept")
        with open("old.png", "wb") as handle:
            handle.write(b"x" * 300000)
        for path, written in (("shots/a.png", os.path.join(self.folder, "shots", "a.png")),
                              ("../x/b.png", os.path.join(os.path.dirname(self.folder), "x", "b.png")),
                              ("old.png", os.path.join(self.folder, "old.png"))):
            answer = self.call("screenshot", {"path": path})
            png = image_bytes(answer)
            self.assertEqual(structured(answer)["savedPath"], written, path)
            self.assertTrue(os.path.isabs(written))
            with open(written, "rb") as handle:
                self.assertEqual(handle.read(), png, path)
            code, report = pngcheck(written)
            self.assertEqual(code, 0, report)
        os.remove(os.path.join(os.path.dirname(self.folder), "x", "b.png"))
        os.rmdir(os.path.join(os.path.dirname(self.folder), "x"))
        before = sorted(os.listdir("."))
        for path, text in (("folder", "Could not write the screenshot file"),
                           ("blocker/below.png", "Could not create the screenshot folder: Not a directory"),
                           ("a.png\u0000.txt", "Could not resolve the screenshot path: Invalid argument")):
            self.assertEqual(failure(self.call("screenshot", {"path": path})), text, path)
        self.assertEqual(sorted(os.listdir(".")), before, "nothing written and no temporary left")
        self.assertEqual(os.listdir("folder"), [])
        with open("blocker", "rb") as handle:
            self.assertEqual(handle.read(), b"kept")

    def test_rectangle_drag_undo_redo_and_saved_face(self):
        self.configure()
        view = View(structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.4})))
        start = view.project([-1.6, -1.4, 0])
        end = view.project([-0.4, -0.5, 0])
        self.assertTrue(structured(self.call("key", {"key": "r"}))["handled"])
        before = structured(self.call("state_get"))["state"]
        # A drag reaches the tool through the view as a press, moves and a release: its last
        # point is the ground under the end, and a release far from its press places nothing.
        drag = structured(self.call("mouse_drag", {"fromX": start[0], "fromY": start[1], "toX": end[0],
                                                   "toY": end[1]}))
        self.assertTrue(drag["handled"], drag)
        self.assertFalse(drag["committed"], drag)
        self.assertEqual(drag["state"]["revision"], before["revision"], "a long drag draws nothing")
        for got, want in zip(drag["modelPoint"], view.ground(*end)):
            self.assertAlmostEqual(got, want, delta=0.02)
        # A drag of 3 pixels is a click: its press and release reach the tool, which takes the
        # release point as the first corner; nothing was placed before it, so nothing commits.
        corner = (start[0] + 3, start[1])
        short = structured(self.call("mouse_drag", {"fromX": start[0], "fromY": start[1], "toX": corner[0],
                                                    "toY": corner[1], "durationMs": 50}))
        self.assertTrue(short["handled"], short)
        self.assertFalse(short["committed"], short)
        self.assertEqual(short["state"]["revision"], before["revision"])
        # A click at the far corner draws the rectangle.
        drag = structured(self.call("mouse_click", {"x": end[0], "y": end[1]}))
        self.assertTrue(drag["committed"], drag)
        self.assertGreater(drag["state"]["revision"], before["revision"])
        self.assertEqual(drag["state"]["undo"], "Draw rectangle")
        undone = structured(self.call("key", {"key": "ctrl+z"}))
        self.assertTrue(undone["committed"])
        self.assertEqual(undone["state"].get("undo"), before.get("undo"), "undo empties the model again")
        self.assertEqual(undone["state"]["revision"] > drag["state"]["revision"], True)
        self.assertEqual(undone["state"]["redo"], "Draw rectangle")
        redone = structured(self.call("key", {"key": "ctrl+y"}))
        self.assertTrue(redone["committed"])
        self.assertEqual(redone["state"]["undo"], "Draw rectangle")
        saved = structured(self.call("save_model", {"path": "out.plen"}))
        self.assertEqual(saved["savedPath"], os.path.join(self.folder, "out.plen"))
        a, b = view.ground(*corner), view.ground(*end)
        sizes = self.face_sizes("out.plen")
        self.assertEqual(len(sizes), 1, sizes)
        self.assertAlmostEqual(sizes[0][0], abs(b[0] - a[0]), delta=0.02)
        self.assertAlmostEqual(sizes[0][1], abs(b[1] - a[1]), delta=0.02)
        self.assertAlmostEqual(sizes[0][2], 0, delta=1e-9)

    def test_typed_size_while_the_tool_waits_for_a_value(self):
        self.configure()
        view = View(structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.4})))
        start = view.project([-1.6, -1.4, 0])
        towards = view.project([-0.9, -1.0, 0])
        self.call("key", {"key": "r"})
        self.call("mouse_click", {"x": start[0], "y": start[1]})
        self.call("mouse_move", {"x": towards[0], "y": towards[1]})
        self.assertNotIn("isError", self.call("type_text", {"text": "2m,1m"})["result"])
        entered = structured(self.call("key", {"key": "enter"}))
        self.assertTrue(entered["committed"], entered)
        self.call("save_model", {"path": "typed.plen"})
        sizes = self.face_sizes("typed.plen")
        self.assertEqual(len(sizes), 1, sizes)
        self.assertAlmostEqual(sizes[0][0], 2.0, delta=1e-6)
        self.assertAlmostEqual(sizes[0][1], 1.0, delta=1e-6)

    def test_refused_input_and_its_release(self):
        self.configure()
        self.assertEqual(failure(self.call("mouse_click", {"x": 1280, "y": 10})),
                         "coordinates are outside the 1280x720 framebuffer")
        hint = ("Use a letter, digit or punctuation character, or escape, enter, tab, backspace, delete, insert, "
                "space, up, down, left, right, pageup, pagedown, home, end, f1-f12, shift, control, alt or super; "
                "a chord such as ctrl+z also works")
        for key in ("numlock", "!"):
            self.assertEqual(failure(self.call("key", {"key": key})), "unsupported key: %s. %s" % (key, hint))
        for key, text in (("hyper+x", "`hyper` in `hyper+x` is not a modifier; use shift, control (ctrl), alt "
                                      "(option) or super (command, cmd, meta)"),
                          ("ctrl+", "`ctrl+` names no key after its modifiers")):
            answer = self.call("key", {"key": key})
            self.assertEqual(answer["error"], {"code": -32602, "message": "Invalid arguments for tool key: " + text})
        # A button held when a request fails is released: the view takes the press and its
        # release as one click of the Select tool, which selects the box's top face.
        view = View(structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.4})))
        x, y = view.project([0.5, 0.5, 1.0])
        self.call("key", {"key": "space"})
        pressed = self.call("mouse_button", {"x": x, "y": y, "button": "left", "state": "down"})
        self.assertNotIn("isError", pressed["result"])
        self.assertTrue(failure(self.call("key", {"key": "numlock"})).startswith("unsupported key"))
        state = structured(self.call("state_get"))
        self.assertGreater(state["state"]["selectionCount"], 0, state)
        self.assertEqual(state["state"]["selectionSize"], [1.0, 1.0, 0.0], "the top face is selected")
        clicked = structured(self.call("mouse_click", {"x": 5, "y": 5}))
        self.assertNotIn("isError", clicked)

    def test_camera_tools(self):
        camera = {"eye": [5.0, -4.0, 3.0], "target": [0.5, 0.5, 0.5], "up": [0.0, 0.0, 1.0], "perspective": True,
                  "fieldOfView": 35.0}
        set_answer = structured(self.call("camera_set", {"camera": camera}))
        self.assertEqual(set_answer["camera"], camera)
        self.assertEqual(structured(self.call("camera_get"))["camera"], camera)
        top = structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.4}))["camera"]
        self.assertFalse(top["perspective"])
        self.assertAlmostEqual(top["eye"][0], top["target"][0], places=6)
        self.assertAlmostEqual(top["eye"][1], top["target"][1], places=6)
        self.assertGreater(top["eye"][2], top["target"][2])
        self.assertEqual(failure(self.call("camera_fit", {"target": "selection"})), "Nothing with bounds is selected.")
        self.assertEqual(structured(self.call("camera_get"))["camera"], top, "a refused fit leaves the camera")

    def test_model_tools(self):
        edit = structured(self.call("run_script", {"source": "const m = plenora.activeModel;"
                                                             "m.operation('Edit', () => m.entities.addFace("
                                                             "[[3, 0, 0], [4, 0, 0], [4, 1, 0]]));"}))
        self.assertTrue(edit["committed"])
        other = os.path.join(self.folder, "other.plen")
        subprocess.run([ARGS.write_box, other], check=True)
        self.assertEqual(failure(self.call("open_model", {"path": "other.plen"})),
                         "The model has unsaved changes; save it first or pass discard: true")
        self.assertTrue(structured(self.call("state_get"))["state"]["modified"], "the model stays as it was")
        opened = structured(self.call("open_model", {"path": "other.plen", "discard": True}))
        self.assertTrue(opened["output"].startswith("Opened " + other + ". "), opened["output"])
        self.assertIn("camera", opened)
        self.assertFalse(structured(self.call("state_get"))["state"]["modified"])
        before = sorted(os.listdir("."))
        self.assertEqual(failure(self.call("open_model", {"path": "other.plen\u0000.txt"})),
                         "Could not resolve the model path: Invalid argument")
        self.assertEqual(failure(self.call("save_model", {"path": "b.plen\u0000.x"})),
                         "Could not resolve the project path: Invalid argument")
        self.assertEqual(sorted(os.listdir(".")), before, "nothing was written at the cut path")
        saved = structured(self.call("save_model", {"path": "out.plen"}))
        self.assertEqual(saved["savedPath"], os.path.join(self.folder, "out.plen"))
        self.assertEqual(len(self.face_sizes("out.plen")), 0)
        reopened = Agent("agent", model=saved["savedPath"])
        try:
            self.assertFalse(structured(reopened.call("state_get"))["state"]["modified"], "the saved file reopens")
        finally:
            reopened.stop()

    def test_save_without_a_path_after_opening_a_skp(self):
        skp = os.path.join(self.folder, "plain.skp")
        subprocess.run([ARGS.write_skp, skp], check=True)
        opened = structured(self.call("open_model", {"path": skp}))
        self.assertTrue(opened["output"].startswith("Opened " + skp + ". "), opened["output"])
        self.assertEqual(failure(self.call("save_model")),
                         "The model has no project file yet; pass a path ending in .plen")

    def test_scene_show_refusals(self):
        self.assertEqual(failure(self.call("scene_show", {"name": "Nope"})),
                         "There is no scene named \"Nope\"; the model's scenes are none")
        self.assertEqual(failure(self.call("scene_show", {"index": 0})), "There is no scene 0; the model has 0")
        made = structured(self.call("run_script", {"source": "const m = plenora.activeModel;"
                                                             "m.operation('Scenes', () => { m.addScene('Front', m.activeView.camera);"
                                                             "m.addScene('Top', m.activeView.camera); });"}))
        self.assertNotIn("isError", made)
        self.assertEqual(failure(self.call("scene_show", {"name": "Nope"})),
                         "There is no scene named \"Nope\"; the model's scenes are \"Front\", \"Top\"")
        self.assertEqual(failure(self.call("scene_show", {"index": 2})), "There is no scene 2; the model has 2")
        shown = structured(self.call("scene_show", {"name": "Top"}))
        self.assertEqual(shown["output"], "Showing scene 1 \"Top\"")
        self.assertIn("camera", shown)

    def test_interface_left_out_sends_clicks_to_the_view(self):
        self.configure()
        inside = structured(self.call("state_get"))["viewport"]
        self.assertLess(inside["width"] * inside["height"], 1280 * 720, "the interface takes a part of the canvas")
        self.configure(includeInterface=False)
        content = structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.0}))
        self.assertEqual(content["viewport"], {"x": 0, "y": 0, "width": 1280, "height": 720})
        self.assertFalse(content["includeInterface"])
        view = View(content)
        # A point of the box's top face where, with the interface, a panel or bar lies.
        candidates = [view.project([u, v, 1.0]) for u in (0.02, 0.5, 0.98) for v in (0.02, 0.5, 0.98)]
        outside = [(x, y) for x, y in candidates
                   if not (inside["x"] <= x < inside["x"] + inside["width"] and
                           inside["y"] <= y < inside["y"] + inside["height"])]
        self.assertTrue(outside, (candidates, inside))
        x, y = outside[0]
        self.call("key", {"key": "space"})
        clicked = structured(self.call("mouse_click", {"x": x, "y": y}))
        self.assertTrue(clicked["handled"], clicked)
        self.assertGreater(clicked["state"]["selectionCount"], 0, clicked)
        self.assertEqual(clicked["state"]["selectionSize"], [1.0, 1.0, 0.0], "the top face is selected")
        shot = Image.open(io.BytesIO(image_bytes(self.call("screenshot"))))
        self.assertEqual(shot.size, (1280, 720))


    def test_export_gltf_through_the_file_menu(self):
        """File > Export glTF..., a path and Enter, as a user gives them: the file is written
        where the browser was told, and our checker and the glTF validator pass it."""
        self.configure()
        before = Image.open(io.BytesIO(image_bytes(self.call("screenshot")))).convert("RGB")
        # "File" is the menu bar's first word at the canvas's top left.
        clicked = structured(self.call("mouse_click", {"x": 30, "y": 12}))
        self.assertTrue(clicked["handled"], clicked)
        after = Image.open(io.BytesIO(image_bytes(self.call("screenshot")))).convert("RGB")
        rows = popup_rows(before, after, 24)
        # New, Open..., Import..., Save and Save As...; a separator; then Save to Image...,
        # Export Animation... and Export glTF...
        self.assertIn(None, rows, rows)
        after_separator = rows[rows.index(None) + 1:]
        self.assertGreaterEqual(len(after_separator), 3, rows)
        y, x = after_separator[2]
        self.assertTrue(structured(self.call("mouse_click", {"x": x + 20, "y": y}))["handled"])
        # The browser opens with the name field holding the keyboard: replace the name by a path.
        target = os.path.join(self.folder, "exported", "box.glb")
        os.mkdir(os.path.dirname(target))
        self.assertTrue(structured(self.call("key", {"key": "ctrl+a"}))["handled"])
        self.assertNotIn("isError", self.call("type_text", {"text": target})["result"])
        self.assertFalse(os.path.exists(target), "nothing is written before Enter")
        entered = structured(self.call("key", {"key": "enter"}))
        self.assertTrue(entered["handled"], entered)
        self.assertTrue(os.path.isfile(target), os.listdir(os.path.dirname(target)))
        self.assertEqual(os.listdir(os.path.dirname(target)), ["box.glb"], "no temporary left")
        checked = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tests", "export", "gltf_check.py"),
                                  target], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        validator = os.path.join(SOURCE, "third_party", "npm", "gltf-validator", "node_modules", "gltf-validator")
        validated = subprocess.run(["node", os.path.join(SOURCE, "tests", "export", "gltf_validate.js"), validator,
                                    target], capture_output=True, text=True)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        # The unit box of three materials: three meshes' primitives, four corners a face.
        with open(target, "rb") as handle:
            data = handle.read()
        self.assertEqual(data[:4], b"glTF")
        length = int.from_bytes(data[12:16], "little")
        document = json.loads(data[20:20 + length])
        corners = sum(document["accessors"][p["attributes"]["POSITION"]]["count"]
                      for mesh in document["meshes"] for p in mesh["primitives"])
        self.assertEqual(corners, 24)
        self.assertEqual(structured(self.call("state_get"))["state"]["modified"], False, "exporting edits nothing")

    def screen(self):
        return Image.open(io.BytesIO(image_bytes(self.call("screenshot")))).convert("RGB")

    def file_menu_rows(self):
        before = self.screen()
        # "File" is the menu bar's first word at the canvas's top left.
        self.assertTrue(structured(self.call("mouse_click", {"x": 30, "y": 12}))["handled"])
        return popup_rows(before, self.screen(), 30)

    def test_import_obj_through_the_file_menu_and_place_it_with_a_click(self):
        """File > Import..., chair.obj typed into the browser, Import; Import Options, Enter; a
        click in the view: a uniquely named instance stands on the clicked point, in one undo step."""
        self.configure()
        with open(os.path.join(self.folder, "chair.obj"), "w") as handle:
            handle.write(CHAIR_OBJ)
        made = structured(self.call("run_script", {"source": "const m = plenora.activeModel;"
                                                             "m.operation('Chair', () => { const f = m.entities.addFace("
                                                             "[[10, 0, 0], [11, 0, 0], [11, 1, 0]]);"
                                                             "m.entities.addComponent([f], 'chair'); });"}))
        self.assertTrue(made["committed"])
        view = View(structured(self.call("camera_fit", {"view": "top", "perspective": False, "padding": 0.4})))
        before = structured(self.call("state_get"))["state"]
        rows = self.file_menu_rows()
        # New, Open..., Import..., Save and Save As... before the separator.
        self.assertEqual(rows.index(None), 5, rows)
        y, x = rows[2]
        self.assertTrue(structured(self.call("mouse_click", {"x": x + 20, "y": y}))["handled"])
        # The location field (Ctrl+L) takes the whole path; Enter goes to its folder and names the file.
        self.call("key", {"key": "ctrl+l"})
        self.assertNotIn("isError", self.call("type_text", {"text": os.path.join(self.folder, "chair.obj")})["result"])
        self.call("key", {"key": "enter"})
        x, y = accent_button(self.screen())
        self.assertTrue(structured(self.call("mouse_click", {"x": x, "y": y}))["handled"])
        # Import Options: Enter takes the defaults, and the preparation runs.
        self.call("key", {"key": "enter"})
        state = structured(self.call("state_get"))["state"]
        for _ in range(200):
            if state["activeTool"] == "Paste":
                break
            time.sleep(0.05)
            state = structured(self.call("state_get"))["state"]
        self.assertEqual(state["activeTool"], "Paste", state)
        self.assertTrue(state["guidance"].startswith("Click to place imported component."), state)
        self.assertEqual(state["undoCount"], before["undoCount"], "nothing is placed before the click")
        point = [-1.6, -1.3, 0.0]
        px, py = view.project(point)
        placed = structured(self.call("mouse_click", {"x": px, "y": py}))
        self.assertTrue(placed["committed"], placed)
        self.assertEqual(placed["state"]["undo"], "Import OBJ")
        self.assertEqual(placed["state"]["undoCount"], before["undoCount"] + 1)
        script = ("const out = [];"
                  "for (const i of plenora.activeModel.entities.ofType('ComponentInstance')) {"
                  "  const b = i.bounds; out.push([i.definition.name, [b.min.x, b.min.y, b.min.z],"
                  "  [b.max.x, b.max.y, b.max.z]]); }"
                  "console.log(JSON.stringify(out));")
        found = json.loads(structured(self.call("run_script", {"source": script}))["output"].strip().splitlines()[-1])
        names = sorted(name for name, _, _ in found)
        self.assertEqual(names, ["chair", "chair (2)"], found)
        _, low, high = next(item for item in found if item[0] == "chair (2)")
        centre = [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, low[2]]
        for got, want in zip(centre, view.ground(px, py)):
            self.assertAlmostEqual(got, want, delta=0.02, msg=(centre, point))
        # Y up in the file: its 1 m along y stands along z.
        self.assertAlmostEqual(high[2] - low[2], 1.0, delta=1e-6)
        undone = structured(self.call("key", {"key": "ctrl+z"}))
        self.assertTrue(undone["committed"], undone)
        self.assertEqual(undone["state"]["undo"], "Chair")
        found = json.loads(structured(self.call("run_script", {"source": script}))["output"].strip().splitlines()[-1])
        self.assertEqual([name for name, _, _ in found], ["chair"], "one undo step takes the placement back")

def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plenora", required=True)
    parser.add_argument("--write-box", required=True)
    parser.add_argument("--write-skp", required=True)
    ARGS, rest = parser.parse_known_args()
    agent_session.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
