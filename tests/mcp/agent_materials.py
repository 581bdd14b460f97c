#!/usr/bin/env python3
"""The Materials panel driven by an agent: every click, drag, key and typed path goes through
our own client's input tools on a fixed 1280 x 720 canvas, and the verdicts come from the
agent's state, its screenshots (PIL) and the saved project read back by a second plenora.

The agent's tools find nothing by label, so the application runs as the window harness
(plenora with a command channel, given plenora's own command line): the channel only says
where the last frame drew an item, what the file browser shows and which field holds the
keyboard. A library folder (an index, a JPEG-textured and a plain .plmat, PIL thumbnails) is
named by PLENORA_MATERIAL_LIBRARY, and served over HTTP from 127.0.0.1 by library_server.py.
"""

import argparse
import base64
import colorsys
import hashlib
import io
import json
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from PIL import Image

import agent_session
from agent_session import Agent

ARGS = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(SOURCE, "tests", "gui", "library", "library_server.py")
CANVAS = (1280, 720)
# Palette entries 0 (the darkest ground) and 6 (the accent) of the default dark theme.
SHADE = (0x0D, 0x0E, 0x12)
ACCENT = (0x6C, 0xB6, 0xEE)
# The Materials panel's window.
PANEL = "\uE003  Materials###Materials"
# A bound on each wait for the window, so that a hang fails instead of stalling; not a goal.
WAIT_S = 60.0


def structured(answer):
    result = answer["result"]
    assert not result.get("isError"), result
    return result["structuredContent"]


def distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def read_text(path):
    """The file's text; empty while it does not exist."""
    try:
        with open(path) as handle:
            return handle.read()
    except FileNotFoundError:
        return ""


def jpeg(shade):
    """An 8 x 8 JPEG of (shade, 90, 40), as PIL writes it."""
    out = io.BytesIO()
    Image.new("RGB", (8, 8), (shade, 90, 40)).save(out, "JPEG")
    return out.getvalue()


def material_file(name, category, color, image=None, credit=None):
    """A .plmat: the archive of material.json and the image, stored."""
    description = {"format": "plenora-material", "version": 1, "name": name, "category": category,
                   "color": color}
    entries = []
    if image is not None:
        description["image"] = {"file": "image.jpg", "width": image[1], "height": image[2]}
        entries.append(("image.jpg", image[0]))
    if credit:
        description["credit"] = credit
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("material.json", json.dumps(description, indent=2, sort_keys=True) + "\n")
        for entry, data in entries:
            archive.writestr(entry, data)
    return out.getvalue()


def write_library(root):
    """The library folder: Oak (a JPEG, 0.5 m x 0.25 m, credited with a web source and a plain
    licence address) and Red paint (a plain colour credited with a file address)."""
    oak_image = jpeg(150)
    files = {
        "oak": material_file("Oak", "Wood", [0.8, 0.6, 0.4, 1.0], (oak_image, 0.5, 0.25),
                             {"source": "Acme", "url": "https://x.test/a", "license": "CC0",
                              "license_url": "http://x.test/b"}),
        "red": material_file("Red paint", "Paint", [0.9, 0.1, 0.1, 1.0], None, {"url": "file:///bin/sh"}),
    }
    entries = []
    for ident, name, category, shade in (("oak", "Oak", "Wood", 150), ("red", "Red paint", "Paint", 230)):
        os.makedirs(os.path.join(root, ident), exist_ok=True)
        with open(os.path.join(root, ident, "material.plmat"), "wb") as out:
            out.write(files[ident])
        with open(os.path.join(root, ident, "thumbnail.jpg"), "wb") as out:
            out.write(jpeg(shade))
        entries.append({"id": ident, "name": name, "category": category,
                        "sha256": hashlib.sha256(files[ident]).hexdigest()})
    with open(os.path.join(root, "index.json"), "w") as out:
        json.dump({"format": "plenora-material-library", "version": 1, "materials": entries}, out)
    return {"oak_image": oak_image, "oak_sha": hashlib.sha256(files["oak"]).hexdigest()}


def ramp(path, width, height, kind):
    """A left-to-right ramp of width x height pixels, written by PIL as kind ("PNG", "BMP")."""
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 255 // width, 120, 60) for _ in range(height) for x in range(width)])
    image.save(path, kind)
    with open(path, "rb") as handle:
        return handle.read()


class Items:
    """The harness's channel in `folder`: one line "SERIAL VERB [ARGUMENT]" written whole by
    renaming, its answer read back from "reply"."""

    def __init__(self, folder, agent):
        self.folder = folder
        self.agent = agent
        self.serial = 0

    def ask(self, verb, argument=""):
        self.serial += 1
        serial = str(self.serial)
        temporary = os.path.join(self.folder, "command.tmp")
        with open(temporary, "w") as out:
            out.write(serial + " " + verb + (" " + argument if argument else "") + "\n")
        os.replace(temporary, os.path.join(self.folder, "command"))
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline and self.agent.proc.poll() is None:
            try:
                with open(os.path.join(self.folder, "reply")) as handle:
                    reply = handle.read()
            except FileNotFoundError:
                reply = ""
            if reply.startswith(serial + " "):
                return reply[len(serial) + 1:].rstrip("\n")
            time.sleep(0.005)
        raise AssertionError("no answer to %s; stderr: %s" % (verb, self.agent.stderr_tail()))

    def rects(self, verb, label):
        answer = self.ask(verb, label)
        found = []
        for entry in answer.split(";"):
            numbers = entry.split()
            if len(numbers) == 4:
                found.append(tuple(float(n) for n in numbers))
        return found

    def rect(self, label, verb="item"):
        found = self.rects(verb, label)
        return found[0] if found else None

    def browser(self):
        fields = self.ask("browser").split("\t")
        return {"open": fields[0] == "1", "folder": fields[1], "name": fields[2]}


def centre(rect):
    return rect[0] + rect[2] / 2, rect[1] + rect[3] / 2


class MaterialsAgentTest(unittest.TestCase):
    """One working folder a test: the box project, a data folder the runs share, and a
    stand-in for the desktop's link opener first on PATH, which logs its arguments."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="plenora-agent-materials-")
        self.root = self.work.name
        self.model = os.path.join(self.root, "box.plen")
        subprocess.run([ARGS.write_box, self.model], check=True)
        self.data = os.path.join(self.root, "data")
        os.mkdir(self.data)
        self.opened = os.path.join(self.root, "opened.txt")
        tools = os.path.join(self.root, "bin")
        os.mkdir(tools)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as out:
            out.write("#!/bin/sh\nprintf '%%s|%%s\\n' \"$#\" \"$1\" >> '%s'\n" % self.opened)
        os.chmod(opener, os.stat(opener).st_mode | stat.S_IXUSR)
        self.path = tools + os.pathsep + os.environ.get("PATH", "")
        self.agents = []

    def tearDown(self):
        for agent in self.agents:
            agent.stop()
        self.work.cleanup()

    # The run and its answers.

    def start(self, library=None, name="run"):
        channel = os.path.join(self.root, name)
        os.mkdir(channel)
        env = dict(os.environ, PATH=self.path, PLENORA_VALIDATE_COMMITS="1", NO_PROXY="127.0.0.1")
        env.pop("PLENORA_RECOVERY_SECONDS", None)
        env.pop("PLENORA_MATERIAL_LIBRARY", None)
        if library is not None:
            env["PLENORA_MATERIAL_LIBRARY"] = library
        self.agent = Agent("agent", model=self.model, program=[ARGS.harness, channel], env=env, data=self.data)
        self.agents.append(self.agent)
        self.items = Items(channel, self.agent)
        self.call("capture_configure", {"width": CANVAS[0], "height": CANVAS[1]})

    def call(self, name, arguments=None):
        return structured(self.agent.call(name, arguments))

    def quiet(self, name, arguments):
        """An input tool without its screenshot."""
        return self.call(name, dict(arguments, capture=False))

    def state(self):
        return self.call("state_get")["state"]

    def screen(self):
        answer = self.agent.call("screenshot")
        items = [item for item in answer["result"]["content"] if item["type"] == "image"]
        self.assertEqual(len(items), 1, answer["result"])
        image = Image.open(io.BytesIO(base64.b64decode(items[0]["data"]))).convert("RGB")
        self.assertEqual(image.size, CANVAS)
        return image

    def until(self, check, what):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.02)
        self.fail(what + "; stderr: " + self.agent.stderr_tail())

    def wait_rect(self, label, verb="item"):
        return self.until(lambda: self.items.rect(label, verb), "no item " + label)

    def wait_gone(self, label):
        self.until(lambda: self.items.rect(label) is None, label + " is still drawn")

    def panel_rect(self, label):
        """The item with that label that lies inside the Materials panel."""
        for r in self.items.rects("items", label):
            if self.inside_panel(r):
                return r
        self.fail("no " + label + " in the panel")

    def inside_panel(self, r):
        panel = self.items.rect(PANEL, "window")
        return r is not None and panel is not None and r[0] >= panel[0] and r[1] >= panel[1] and \
            r[0] + r[2] <= panel[0] + panel[2] and r[1] + r[3] <= panel[1] + panel[3]

    def scroll_panel(self, notches):
        """The wheel over the panel's left margin: negative notches scroll it down."""
        panel = self.items.rect(PANEL, "window")
        self.quiet("mouse_scroll", {"x": panel[0] + 10, "y": panel[1] + panel[3] / 2, "deltaY": notches})
        self.away()

    def click(self, label, verb="item", button="left"):
        x, y = centre(self.wait_rect(label, verb))
        return self.quiet("mouse_click", {"x": x, "y": y, "button": button})

    def away(self):
        """The pointer over the view, off every panel, so that nothing shows as hovered."""
        self.quiet("mouse_move", {"x": 5, "y": 300})

    def wait_undo_count(self, count):
        return self.until(lambda: (lambda s: s if s["undoCount"] >= count else None)(self.state()),
                          "the undo count did not reach %d" % count)

    def type_into(self, label, text):
        self.click(label)
        self.quiet("key", {"key": "ctrl+a"})
        self.quiet("type_text", {"text": text})
        self.quiet("key", {"key": "enter"})

    def choose_in_browser(self, path):
        """The path typed into the open browser's location field (Ctrl+L), Enter, then its name
        entered in the name field."""
        self.wait_rect("Cancel")
        for _ in range(5):
            self.state()
        self.quiet("key", {"key": "ctrl+l"})
        self.until(lambda: self.items.ask("activefield").startswith("##Location "), "the location field types")
        self.quiet("type_text", {"text": path})
        self.quiet("key", {"key": "enter"})
        folder, name = os.path.split(path)
        self.until(lambda: (lambda b: b["name"] == name and b["folder"] == folder)(self.items.browser()),
                   "the browser goes to " + path)
        self.click("##FileName", "itemexact")
        self.quiet("key", {"key": "ctrl+a"})
        self.quiet("type_text", {"text": name})
        self.quiet("key", {"key": "enter"})
        self.until(lambda: not self.items.browser()["open"], "the browser closes")

    def open_panel(self):
        """The Paint tool, by its key, opens the Materials panel."""
        self.assertTrue(self.quiet("key", {"key": "b"})["handled"])
        self.assertEqual(self.state()["activeTool"], "Paint")
        self.wait_rect("Library")

    def saved_materials(self):
        """The model saved through the agent, then its materials as a new plenora reads them."""
        path = os.path.join(self.root, "saved-%d.plen" % len(self.agents))
        self.assertEqual(self.call("save_model", {"path": path})["savedPath"], path)
        self.assertFalse(self.state()["modified"])
        reader = Agent("agent", model=path)
        try:
            listing = ("console.log(JSON.stringify(plenora.activeModel.materials.map(m => { const t = m.texture;"
                       " return [m.name, [m.color.r, m.color.g, m.color.b, m.color.a],"
                       " t ? [t.width, t.height, t.image.length] : null]; })));")
            materials = json.loads(structured(reader.call("run_script", {"source": listing}))["output"]
                                   .strip().splitlines()[-1])
            found = []
            for index, (name, color, texture) in enumerate(materials):
                image = None
                if texture:
                    # In slices, each well inside the output's limit.
                    image = b""
                    while len(image) < texture[2]:
                        piece = ("const b = plenora.activeModel.materials[%d].texture.image.subarray(%d, %d);"
                                 "console.log(Array.from(b, v => v.toString(16).padStart(2, '0')).join(''));"
                                 % (index, len(image), len(image) + 6000))
                        text = structured(reader.call("run_script", {"source": piece}))["output"].strip()
                        image += bytes.fromhex(text.splitlines()[-1])
                found.append({"name": name, "color": color,
                              "texture": None if not texture else {"width": texture[0], "height": texture[1],
                                                                   "image": image}})
            return found
        finally:
            reader.stop()

    def named(self, materials, name):
        return [m for m in materials if m["name"] == name]

    def outline_rows(self, image, tile):
        """How many pixels of the accent each row from 2 above the tile's top edge to 3 below
        holds, corners left out."""
        x, y, w = int(tile[0]), int(tile[1]), int(tile[2])
        return [sum(1 for i in range(x + 4, x + w - 4) if distance(image.getpixel((i, r)), ACCENT) <= 40)
                for r in range(y - 2, y + 4)]

    # The rows.

    def test_a_folder_library_tile_adds_its_material_once_and_its_credit_opens_only_the_web_address(self):
        library = os.path.join(self.root, "library")
        files = write_library(library)
        self.start(library)
        self.open_panel()
        self.click("Library")
        self.assertTrue(self.inside_panel(self.wait_rect("Oak")), "the tile is in view")
        before = self.state()
        self.click("Oak")
        after = self.wait_undo_count(before["undoCount"] + 1)
        self.assertEqual(after["undoCount"], before["undoCount"] + 1)
        self.assertEqual(after["undo"], "Create material")
        self.assertEqual(after["activeTool"], "Paint")

        # The paint matches the tile: two rows of the accent along its top edge (a hovered
        # tile's outline has one), with the pointer away.
        self.away()
        tile = self.items.rect("Oak")
        rows = self.outline_rows(self.screen(), tile)
        width = int(tile[2]) - 8
        self.assertGreaterEqual(rows[2] + rows[3], 2 * width * 9 // 10, rows)
        self.assertLess(rows[0] + rows[5], width, rows)

        # The same tile again: nothing new, and the paint is still that material.
        self.click("Oak")
        for _ in range(10):
            self.state()
        self.assertEqual(self.state()["undoCount"], after["undoCount"])
        self.away()
        self.assertEqual(self.outline_rows(self.screen(), self.items.rect("Oak")), rows)

        # The credit: the web source opens through the opener with the address as its one
        # argument; the licence's plain address is shown and opens nothing.
        self.assertIsNotNone(self.wait_rect("http://x.test/b"))
        self.click("Source")
        self.until(lambda: read_text(self.opened).endswith("\n"), "the opener runs")
        self.assertEqual(read_text(self.opened), "1|https://x.test/a\n")
        # Red paint's file address: shown, no link, nothing opened. Its tile lies below the
        # panel's view, which scrolls to it and back.
        self.scroll_panel(-10)
        self.click("Red paint")
        self.wait_undo_count(after["undoCount"] + 1)
        self.scroll_panel(10)
        self.until(lambda: self.inside_panel(self.items.rect("file:///bin/sh")), "the address shows")
        self.assertIsNone(self.items.rect("Source"))
        self.click("file:///bin/sh")
        time.sleep(0.3)
        self.assertEqual(read_text(self.opened), "1|https://x.test/a\n", "nothing more is opened")

        materials = self.saved_materials()
        oak = self.named(materials, "Oak")
        self.assertEqual(len(oak), 1, materials)
        self.assertEqual(oak[0]["texture"]["image"], files["oak_image"])
        self.assertEqual((oak[0]["texture"]["width"], oak[0]["texture"]["height"]), (0.5, 0.25))
        for got, want in zip(oak[0]["color"], (0.8, 0.6, 0.4, 1.0)):
            self.assertAlmostEqual(got, want, places=6)
        red = self.named(materials, "Red paint")
        self.assertEqual(len(red), 1, materials)
        self.assertIsNone(red[0]["texture"])

    def test_an_http_library_tile_is_dimmed_until_its_file_arrives_then_works_offline_from_the_cache(self):
        served = os.path.join(self.root, "served", "library")
        os.makedirs(served)
        files = write_library(served)
        hold = os.path.join(self.root, "served", "hold")
        with open(hold, "w"):
            pass
        server = subprocess.Popen(["/usr/bin/python3", SERVER, served], stdin=subprocess.PIPE)
        try:
            port = os.path.join(self.root, "served", "port")
            self.until(lambda: os.path.exists(port), "the server listens")
            with open(port) as handle:
                url = "http://127.0.0.1:%s/" % handle.read().strip()
            self.start(url, "held")
            self.open_panel()
            self.click("Library")
            tile = self.wait_rect("Oak")
            self.assertTrue(self.inside_panel(tile), "the tile is in view")
            spot = (int(tile[0]) + 8, int(tile[1]) + 8)
            thumbnail = (150, 90, 40)
            self.away()
            self.until(lambda: distance(self.screen().getpixel(spot), thumbnail) <= 8, "the thumbnail shows")
            before = self.state()

            self.click("Oak")
            self.away()
            requests = os.path.join(self.root, "served", "requests.log")
            self.until(lambda: "/oak/material.plmat\n" in read_text(requests), "the file is asked for")
            for _ in range(5):
                self.state()
            held = self.screen()
            dimmed = tuple(round(0.28 * thumbnail[c] + 0.72 * SHADE[c]) for c in range(3))
            self.assertLessEqual(distance(held.getpixel(spot), dimmed), 8, held.getpixel(spot))
            # "..." at the tile's middle, brighter than the dimmed ground.
            cx, cy = (int(v) for v in centre(tile))
            dots = sum(1 for j in range(cy - 8, cy + 8) for i in range(cx - 12, cx + 12)
                       if distance(held.getpixel((i, j)), dimmed) > 40)
            self.assertGreaterEqual(dots, 3)
            self.assertEqual(self.state()["undoCount"], before["undoCount"], "nothing is added while it is held")

            # The file arrives: added without another click, and kept as <id>/<sha256>.plmat.
            os.remove(hold)
            after = self.wait_undo_count(before["undoCount"] + 1)
            self.assertEqual(after["undoCount"], before["undoCount"] + 1)
            self.assertEqual(after["undo"], "Create material")
            self.assertTrue(os.path.isfile(os.path.join(self.data, "material-library", "oak",
                                                        files["oak_sha"] + ".plmat")))
            self.agent.call("quit")
            self.assertEqual(self.agent.wait_exit(), 0)
        finally:
            server.stdin.close()
            server.wait(timeout=WAIT_S)

        # The server is gone: a new run shows the cached entries, offline, and adds from them.
        self.start(url, "offline")
        self.open_panel()
        self.click("Library")
        self.wait_rect("Offline: showing the materials saved on this computer.")
        before = self.state()
        self.click("Oak")
        after = self.wait_undo_count(before["undoCount"] + 1)
        self.assertEqual(after["undo"], "Create material")
        oak = self.named(self.saved_materials(), "Oak")
        self.assertEqual(len(oak), 1)
        self.assertEqual(oak[0]["texture"]["image"], files["oak_image"])

    def test_new_image_materials_from_typed_paths_then_the_editor_sizes_the_repeat(self):
        images = os.path.join(self.root, "images")
        os.mkdir(images)
        png_path, bmp_path = os.path.join(images, "brick wall.png"), os.path.join(images, "stone.bmp")
        png, bmp = ramp(png_path, 512, 256, "PNG"), ramp(bmp_path, 64, 32, "BMP")
        self.start()
        self.open_panel()
        count = self.state()["undoCount"]
        for path in (bmp_path, png_path):
            self.click("New image material...")
            self.choose_in_browser(path)
            self.wait_rect("Create")
            # The image loads in the background; the editor offers to replace it once it has.
            self.wait_rect("Replace image...")
            if path == png_path:
                self.type_into("Width (m)", "2")
            self.click("Create")
            self.wait_gone("Create")
            count += 1
            self.assertEqual(self.wait_undo_count(count)["undo"], "Create material", path)
        self.assertEqual(self.state()["undoCount"], count)
        materials = self.saved_materials()
        brick = self.named(materials, "brick wall")
        self.assertEqual(len(brick), 1, materials)
        self.assertEqual(brick[0]["texture"]["image"], png)
        self.assertEqual((brick[0]["texture"]["width"], brick[0]["texture"]["height"]), (2.0, 1.0))
        stone = self.named(materials, "stone")
        self.assertEqual(len(stone), 1, materials)
        self.assertEqual(stone[0]["texture"]["image"], bmp)

        # The editor on the 512 x 256 texture, the paint since it was made: width 3 m makes
        # it 1.5 m high with the proportions kept; 0 is refused and leaves the width.
        self.click("Edit image...")
        self.wait_rect("Apply")
        self.type_into("Width (m)", "3")
        self.type_into("Width (m)", "0")
        self.assertIsNotNone(self.items.rect("Keep image proportions"))
        self.click("Apply")
        self.wait_gone("Apply")
        edited = self.wait_undo_count(count + 1)
        self.assertEqual(edited["undo"], "Edit material texture")
        brick = self.named(self.saved_materials(), "brick wall")
        self.assertEqual(len(brick), 1)
        self.assertEqual((brick[0]["texture"]["width"], brick[0]["texture"]["height"]), (3.0, 1.5))
        self.assertEqual(brick[0]["texture"]["image"], png, "the image is kept")

    def test_a_colour_picker_dragged_for_two_seconds_is_one_undo_step_ending_at_the_last_colour(self):
        self.start()
        start_color = self.named(self.saved_materials(), "Paint")[0]["color"]
        hue = colorsys.rgb_to_hsv(*start_color[:3])[0]
        self.open_panel()
        x, y = centre(self.panel_rect("Color swatch"))
        self.quiet("mouse_click", {"x": x, "y": y})
        square = self.wait_rect("sv")
        before = self.state()

        # From the square's top right to half way across and a quarter down, by its lower
        # left, in 40 moves over two seconds.
        x0, y0, side = square[0], square[1], square[2] - 1

        def at(s, v):
            return {"x": round(x0 + s * side), "y": round(y0 + (1 - v) * side)}

        self.quiet("mouse_button", dict(at(0.95, 0.95), button="left", state="down"))
        began = time.monotonic()
        for i in range(1, 41):
            t = i / 40
            s = 0.95 - t * 1.5 if t < 0.5 else 0.2 + (t - 0.5) * 0.6
            v = 0.95 - t * 1.2 if t < 0.5 else 0.35 + (t - 0.5) * 0.8
            self.quiet("mouse_move", at(0.5, 0.75) if i == 40 else at(s, v))
            time.sleep(max(0.0, began + 0.05 * i - time.monotonic()))
        self.quiet("mouse_button", dict(at(0.5, 0.75), button="left", state="up"))
        self.assertGreaterEqual(time.monotonic() - began, 2.0)
        dragged = self.state()
        self.assertEqual(dragged["undoCount"], before["undoCount"] + 1)
        self.assertEqual(dragged["undo"], "Edit material color")
        self.quiet("key", {"key": "escape"})
        self.wait_gone("sv")

        paint = self.named(self.saved_materials(), "Paint")
        self.assertEqual(len(paint), 1)
        for got, want in zip(paint[0]["color"], (*colorsys.hsv_to_rgb(hue, 0.5, 0.75), 1.0)):
            self.assertAlmostEqual(got, want, delta=0.03)
        # One undo takes the whole drag back.
        undone = self.quiet("key", {"key": "ctrl+z"})
        self.assertTrue(undone["committed"])
        self.assertEqual(undone["state"]["undoCount"], before["undoCount"])
        paint = self.named(self.saved_materials(), "Paint")
        self.assertEqual(paint[0]["color"], start_color)

    def test_an_exported_material_is_a_zip_and_importing_it_adds_a_new_material_each_time(self):
        self.start()
        self.open_panel()
        exported = os.path.join(self.root, "out", "red.plmat")
        os.mkdir(os.path.dirname(exported))
        x, y = centre(self.panel_rect("Paint"))
        self.quiet("mouse_click", {"x": x, "y": y, "button": "right"})
        self.click("Export material...", "itemlast")
        self.choose_in_browser(exported)
        self.until(lambda: os.path.isfile(exported), "the file is written")
        self.wait_rect("Exported red.plmat.")
        self.assertEqual(subprocess.run(["unzip", "-tq", exported], capture_output=True).returncode, 0)
        self.assertFalse(self.state()["modified"], "exporting edits nothing")

        count = self.state()["undoCount"]
        for n in (1, 2):
            self.click("Import material...")
            self.choose_in_browser(exported)
            self.assertEqual(self.wait_undo_count(count + n)["undo"], "Create material")
            self.wait_rect("Imported red.plmat.")
        self.assertEqual(self.state()["undoCount"], count + 2)
        materials = self.saved_materials()
        self.assertEqual(len(materials), 3, materials)
        for material in materials:
            self.assertEqual(material["color"], materials[0]["color"], material["name"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plenora", required=True)
    parser.add_argument("--harness", required=True)
    parser.add_argument("--write-box", required=True)
    ARGS, rest = parser.parse_known_args()
    agent_session.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
