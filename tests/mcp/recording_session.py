#!/usr/bin/env python3
"""Explainer recordings end to end: our own client drives plenora --mcp=agent on pipes and
judges the folder it leaves with pngcheck, PIL and the storyboard's own arithmetic."""

import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

import agent_session
from agent_session import Agent


def text_of(answer):
    return answer["result"]["content"][0]["text"]


def unavailable(answer):
    result = answer.get("result", {})
    return result.get("isError") and text_of(answer).endswith(" is not available yet")


class RecordingSessionTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="plenora-recording-")
        self.agent = Agent("agent")

    def tearDown(self):
        self.agent.stop()
        self.scratch.cleanup()

    def structured(self, answer):
        self.assertNotIn("isError", answer["result"], answer)
        return answer["result"]["structuredContent"]

    def failed_with(self, answer, message):
        self.assertTrue(answer["result"].get("isError"), answer)
        self.assertEqual(text_of(answer), message)

    def test_a_recording_leaves_frames_an_input_log_and_a_storyboard(self):
        agent = self.agent
        folder = os.path.join(self.scratch.name, "take")
        before = self.structured(agent.call("state_get"))["recording"]
        self.assertFalse(before["active"])
        self.assertEqual(before["fps"], 10)

        started = self.structured(agent.call("recording_start", {"outputDirectory": folder, "fps": 10,
                                                                 "title": "Drawing a box"}))
        self.assertTrue(started["recording"]["active"])
        self.assertEqual(started["recording"]["outputDirectory"], folder)
        self.assertEqual(started["recording"]["storyboard"], os.path.join(folder, "storyboard.json"))

        during = self.structured(agent.call("state_get"))
        self.assertTrue(during["recording"]["active"])
        mark_frame = during["renderedFrame"]
        self.failed_with(agent.call("recording_start", {"outputDirectory": folder + "-other"}),
                         "a recording is already active")

        sent = time.monotonic()
        marked = self.structured(agent.call("recording_mark", {"caption": "Step 1", "durationMs": 1500}))
        self.assertGreaterEqual(time.monotonic() - sent, 1.5, "the mark is answered after its duration")
        self.assertGreater(marked["renderedFrame"] - mark_frame, 20, "frames went on being rendered meanwhile")

        drag = agent.call("mouse_drag", {"x": 100, "y": 100, "toX": 300, "toY": 200, "durationMs": 300})
        typed = agent.call("type_text", {"text": "héllo"})
        injected = not unavailable(drag) and not unavailable(typed)

        stopped = self.structured(agent.call("recording_stop"))
        status = stopped["recording"]
        self.assertFalse(status["active"])
        self.assertEqual(status["error"], "")
        self.assertGreater(status["frames"], 10)
        self.failed_with(agent.call("recording_stop"), "no recording is active")
        after = self.structured(agent.call("state_get"))["recording"]
        self.assertFalse(after["active"])
        self.assertEqual(after["frames"], status["frames"])

        # The frames: numbered from 0 without a gap, each a valid PNG of the capture size.
        names = sorted(os.listdir(folder))
        self.assertEqual([n for n in names if n.endswith(".part")], [])
        frames = sorted(n for n in names if n.startswith("frame-"))
        self.assertEqual(frames, ["frame-%06d.png" % i for i in range(len(frames))])
        self.assertEqual(len(frames), status["frames"])
        check = subprocess.run(["pngcheck", "-q", *[os.path.join(folder, n) for n in frames]],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

        with open(os.path.join(folder, "storyboard.json"), "rb") as handle:
            raw = handle.read()
        self.assertTrue(raw.endswith(b"}\n"))
        self.assertTrue(raw.startswith(b'{\n  "build": "0.25",\n'), raw[:40])
        storyboard = json.loads(raw)
        self.assertEqual(storyboard["title"], "Drawing a box")
        self.assertEqual(storyboard["error"], "")
        size = (storyboard["capture_size"]["width"], storyboard["capture_size"]["height"])
        for name in frames:
            with Image.open(os.path.join(folder, name)) as image:
                self.assertEqual(image.size, size, name)
        entries = storyboard["frames"]
        self.assertEqual([e["image"] for e in entries], frames)
        # Each close takes the time since the first frame to 10 ms, less what was given, at least 10.
        times = [e["timestamp_ms"] for e in entries[1:]] + [storyboard["duration_ms"]]
        expected, assigned = [], 0
        for at in times:
            rounded = max((at - entries[0]["timestamp_ms"] + 5) // 10 * 10, 10)
            expected.append(rounded - assigned if rounded - assigned >= 11 else 10)
            assigned += expected[-1]
        self.assertEqual([e["duration_ms"] for e in entries], expected)
        # Without drift: only the 10 ms floor of frames shown for less lets the total run ahead.
        total = sum(expected)
        shown = storyboard["duration_ms"] - entries[0]["timestamp_ms"]
        brief = sum(1 for a, b in zip([entries[0]["timestamp_ms"]] + times, times) if b - a < 10)
        self.assertLessEqual(abs(total - shown), 10 + 10 * brief, (total, shown, brief))
        self.assertEqual([(m["caption"], m["duration_ms"]) for m in storyboard["markers"]], [("Step 1", 1500)])
        mark_at = storyboard["markers"][0]["timestamp_ms"]
        later = [e for e in entries if e["timestamp_ms"] >= mark_at]
        self.assertGreater(len(later), 10)
        self.assertTrue(all(e["caption"] == "Step 1" for e in later))
        self.assertTrue(all(e["caption"] == "" for e in entries if e["timestamp_ms"] < mark_at))
        frame_numbers = [e["rendered_frame"] for e in entries]
        self.assertEqual(frame_numbers, sorted(frame_numbers))

        with open(os.path.join(folder, "inputs.jsonl"), "rb") as handle:
            lines = handle.read().split(b"\n")
        self.assertEqual(lines[-1], b"", "every line ends with a line feed")
        records = [json.loads(line) for line in lines[:-1]]
        if not injected:
            self.assertEqual(records, [], "nothing was injected")
            self.skipTest("mouse_drag and type_text are not served by this build: the input rows wait for them")
        self.check_injected_input(records, entries)

    def check_injected_input(self, records, entries):
        kinds = [r["kind"] for r in records]
        times = [r["timestamp_ms"] for r in records]
        self.assertEqual(times, sorted(times))
        drag = kinds[:kinds.index("mouse_up") + 1]
        self.assertEqual(drag, ["mouse_move", "mouse_down"] + ["mouse_move"] * 19 + ["mouse_up"])
        characters = [r for r in records if r["kind"] == "character"]
        self.assertEqual("".join(r["text"] for r in characters), "héllo")
        self.assertEqual(characters[1]["text"], "é")
        tokens = [r["command_token"] for r in records]
        self.assertEqual(len(set(tokens[:len(drag)])), 1)
        self.assertLess(tokens[0], characters[0]["command_token"])
        self.assertIn(["héllo"], [e["keys"] for e in entries])

    def test_messages_of_refused_requests(self):
        agent = self.agent
        existing = os.path.join(self.scratch.name, "existing")
        os.mkdir(existing)
        for _ in range(2):
            self.failed_with(agent.call("recording_start", {"outputDirectory": existing}),
                             "recording requires a new output directory: " + existing)
        self.failed_with(agent.call("recording_stop"), "no recording is active")
        self.failed_with(agent.call("recording_mark", {"caption": "x"}), "no recording is active")
        over = agent.call("recording_start", {"outputDirectory": os.path.join(self.scratch.name, "fast"), "fps": 61})
        self.assertIn("error", over, over)
        self.assertEqual(over["error"], {"code": -32602,
                                         "message": "Invalid arguments for tool recording_start: `fps` must be at most "
                                                    "60, not 61"})
        self.assertFalse(os.path.exists(os.path.join(self.scratch.name, "fast")))
        self.assertFalse(self.structured(agent.call("state_get"))["recording"]["active"])

        folder = os.path.join(self.scratch.name, "framed")
        self.structured(agent.call("recording_start", {"outputDirectory": folder}))
        framing = agent.call("capture_configure", {"width": 640, "height": 480})
        self.structured(agent.call("recording_stop"))
        if unavailable(framing):
            self.skipTest("capture_configure is not served by this build")
        self.failed_with(framing, "stop recording before changing capture framing")

    def test_quit_during_a_recording_writes_the_storyboard_with_the_reason(self):
        agent = self.agent
        folder = os.path.join(self.scratch.name, "quit")
        self.structured(agent.call("recording_start", {"outputDirectory": folder}))
        time.sleep(0.3)
        self.structured(agent.call("quit"))
        self.assertEqual(agent.wait_exit(), 0)
        with open(os.path.join(folder, "storyboard.json")) as handle:
            storyboard = json.load(handle)
        self.assertEqual(storyboard["error"], "application closed before recording_stop")
        self.assertGreater(len(storyboard["frames"]), 0)
        for entry in storyboard["frames"]:
            self.assertTrue(os.path.isfile(os.path.join(folder, entry["image"])), entry["image"])
        self.assertEqual(glob.glob(os.path.join(folder, "*.part")), [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plenora", required=True)
    args, rest = parser.parse_known_args()
    agent_session.ARGS = args
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
