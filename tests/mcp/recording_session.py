#!/usr/bin/env python3
"""Explainer recordings end to end: our own client drives plenora --mcp=agent on pipes and
judges the folder it leaves with pngcheck, PIL and the storyboard's own arithmetic."""

import argparse
import base64
import glob
import io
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


class RecordingSessionTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="plenora-recording-")
        self.agent = Agent("agent")
        # The session numbers every tool call it queues from 1; calls refused by validation
        # get no number.
        self.queued = 0

    def tearDown(self):
        self.agent.stop()
        self.scratch.cleanup()

    def call(self, name, arguments=None):
        answer = self.agent.call(name, arguments)
        if "result" in answer:
            self.queued += 1
        return answer

    def structured(self, answer):
        self.assertNotIn("isError", answer["result"], answer)
        return answer["result"]["structuredContent"]

    def failed_with(self, answer, message):
        self.assertTrue(answer["result"].get("isError"), answer)
        self.assertEqual(text_of(answer), message)

    def test_a_recording_leaves_frames_an_input_log_and_a_storyboard(self):
        folder = os.path.join(self.scratch.name, "take")
        before = self.structured(self.call("state_get"))["recording"]
        self.assertFalse(before["active"])
        self.assertEqual(before["fps"], 10)

        started = self.structured(self.call("recording_start", {"outputDirectory": folder, "fps": 10,
                                                                "title": "Drawing a box"}))
        self.assertTrue(started["recording"]["active"])
        self.assertEqual(started["recording"]["outputDirectory"], folder)
        self.assertEqual(started["recording"]["storyboard"], os.path.join(folder, "storyboard.json"))

        self.structured(self.call("mouse_drag", {"fromX": 100, "fromY": 100, "toX": 300, "toY": 200,
                                                 "durationMs": 300}))
        drag_token = self.queued

        during = self.structured(self.call("state_get"))
        self.assertTrue(during["recording"]["active"])
        mark_frame = during["renderedFrame"]
        sent = time.monotonic()
        marked = self.structured(self.call("recording_mark", {"caption": "Step 1", "durationMs": 1500}))
        self.assertGreaterEqual(time.monotonic() - sent, 1.5, "the mark is answered after its duration")
        # 1.5 s at about 60 frames a second; a loaded machine renders fewer.
        self.assertGreater(marked["renderedFrame"] - mark_frame, 20, "frames went on being rendered meanwhile")

        self.structured(self.call("type_text", {"text": "héllo"}))
        type_token = self.queued

        stopped = self.structured(self.call("recording_stop"))
        status = stopped["recording"]
        self.assertFalse(status["active"])
        self.assertEqual(status["error"], "")
        self.assertGreater(status["frames"], 10)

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
        self.assertTrue(raw.startswith(b'{\n  "build": "'), raw[:40])
        storyboard = json.loads(raw)
        # Laid out as a 2-space dump with a final line feed; numbers may be spelt differently.
        number = re.compile(r"-?\d+(\.\d+)?([eE][+-]?\d+)?")
        self.assertEqual(number.sub("0", raw.decode()),
                         number.sub("0", json.dumps(storyboard, indent=2, ensure_ascii=False) + "\n"))
        self.assertEqual(storyboard["title"], "Drawing a box")
        self.assertEqual(storyboard["error"], "")
        size = (storyboard["capture_size"]["width"], storyboard["capture_size"]["height"])
        for name in frames:
            with Image.open(os.path.join(folder, name)) as image:
                self.assertEqual(image.size, size, name)
        entries = storyboard["frames"]
        self.assertEqual([e["image"] for e in entries], frames)
        for entry in entries:
            self.assertTrue(os.path.isfile(os.path.join(folder, entry["image"])), entry["image"])
        # Each close takes the time since the first frame to 10 ms, less what was given, at least 10.
        times = [e["timestamp_ms"] for e in entries[1:]] + [storyboard["duration_ms"]]
        expected, assigned = [], 0
        for at in times:
            rounded = max((at - entries[0]["timestamp_ms"] + 5) // 10 * 10, 10)
            expected.append(rounded - assigned if rounded - assigned >= 11 else 10)
            assigned += expected[-1]
        self.assertEqual([e["duration_ms"] for e in entries], expected)
        # The durations add up to the time from the first frame to the finish, to the nearest
        # 10 ms; only a frame shown for less than 10 ms, such as the stop's own frame just before
        # the finish, is given more than it lasted.
        shown = storyboard["duration_ms"] - entries[0]["timestamp_ms"]
        brief = sum(1 for a, b in zip([entries[0]["timestamp_ms"]] + times, times) if b - a < 10)
        self.assertLessEqual(abs(sum(e["duration_ms"] for e in entries) - shown), 5 + 10 * brief,
                             [(e["timestamp_ms"], e["duration_ms"]) for e in entries] + [storyboard["duration_ms"]])
        self.assertEqual([(m["caption"], m["duration_ms"]) for m in storyboard["markers"]], [("Step 1", 1500)])
        mark_at = storyboard["markers"][0]["timestamp_ms"]
        later = [e for e in entries if e["timestamp_ms"] >= mark_at]
        self.assertGreater(len(later), 10)
        self.assertTrue(all(e["caption"] == "Step 1" for e in later))
        self.assertTrue(all(e["caption"] == "" for e in entries if e["timestamp_ms"] < mark_at))
        frame_numbers = [e["rendered_frame"] for e in entries]
        self.assertEqual(frame_numbers, sorted(frame_numbers))
        self.assertIn(["héllo"], [e["keys"] for e in entries])

        with open(os.path.join(folder, "inputs.jsonl"), "rb") as handle:
            lines = handle.read().split(b"\n")
        self.assertEqual(lines[-1], b"", "every line ends with a line feed")
        records = [json.loads(line) for line in lines[:-1]]
        self.assertEqual([r["kind"] for r in records],
                         ["mouse_move", "mouse_down"] + ["mouse_move"] * 19 + ["mouse_up"] + ["character"] * 5)
        self.assertEqual([r["command_token"] for r in records], [drag_token] * 22 + [type_token] * 5)
        self.assertEqual((records[0]["x"], records[0]["y"]), (100, 100))
        self.assertEqual((records[21]["x"], records[21]["y"]), (300, 200))
        self.assertEqual(records[1]["button"], "left")
        characters = records[22:]
        self.assertEqual([r["text"] for r in characters], ["h", "é", "l", "l", "o"])
        self.assertEqual([r["codepoint"] for r in characters], [ord(c) for c in "héllo"])
        times = [r["timestamp_ms"] for r in records]
        self.assertEqual(times, sorted(times), "timestamps do not decrease")

    def test_refusals_the_state_and_a_screenshot_while_recording(self):
        agent = self.agent
        before = self.structured(agent.call("state_get"))["recording"]
        self.assertFalse(before["active"])
        self.assertEqual(before["fps"], 10)
        existing = os.path.join(self.scratch.name, "existing")
        os.mkdir(existing)
        for _ in range(2):
            self.failed_with(agent.call("recording_start", {"outputDirectory": existing}),
                             "recording requires a new output directory: " + existing)
        self.assertEqual(os.listdir(existing), [], "a refused start leaves the folder as it was")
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
        self.structured(agent.call("recording_start", {"outputDirectory": folder, "fps": 5}))
        during = self.structured(agent.call("state_get"))
        self.assertTrue(during["recording"]["active"])
        self.assertEqual(during["recording"]["fps"], 5)
        self.assertNotEqual(during["captureSize"], {"width": 640, "height": 480})
        self.failed_with(agent.call("capture_configure", {"width": 640, "height": 480}),
                         "stop recording before changing capture framing")
        self.assertEqual(self.structured(agent.call("state_get"))["captureSize"], during["captureSize"],
                         "the refused framing changed nothing")
        self.failed_with(agent.call("recording_start", {"outputDirectory": folder + "-other"}),
                         "a recording is already active")
        self.assertFalse(os.path.exists(folder + "-other"))
        # A screenshot while recording: its frame is read once for both.
        shot = agent.call("screenshot")["result"]
        self.assertNotIn("isError", shot, shot)
        png = base64.b64decode(next(item["data"] for item in shot["content"] if item["type"] == "image"))
        with Image.open(io.BytesIO(png)) as image:
            self.assertEqual(image.size, (during["captureSize"]["width"], during["captureSize"]["height"]))
        stopped = self.structured(agent.call("recording_stop"))["recording"]
        self.assertEqual(stopped["error"], "")
        frames = sorted(glob.glob(os.path.join(folder, "frame-*.png")))
        self.assertEqual(len(frames), stopped["frames"])
        check = subprocess.run(["pngcheck", "-q", *frames], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.failed_with(agent.call("recording_stop"), "no recording is active")
        after = self.structured(agent.call("state_get"))["recording"]
        self.assertFalse(after["active"])
        self.assertEqual(after["error"], "")
        self.assertEqual(after["frames"], stopped["frames"])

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
