#!/usr/bin/env python3
"""The agent protocol end to end: our own client runs plenora --mcp on pipes, every read
bounded by select, and ends each process by its pid. jsonschema judges the schemas."""

import argparse
import json
import os
import random
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

ARGS = None
# A bound on each wait, so that a hang fails the test instead of stalling it; not a timing goal.
READ_LIMIT_S = 120.0


class Agent:
    """One plenora process on pipes (or a socket pair) and the lines it answers."""

    def __init__(self, mode, model=None, socket_pair=False, extra=(), program=None, env=None, data=None):
        """program: the command that stands for plenora (default ARGS.plenora alone); env: the
        process's environment; data: a data folder kept after stop, instead of a new one."""
        self.data = tempfile.TemporaryDirectory(prefix="plenora-mcp-")
        folder = data or self.data.name
        command = [*(program or [ARGS.plenora]), "--mcp=" + mode, "--app-data", folder, *extra]
        if model:
            command.append(model)
        self.sock = None
        # Standard error to a file: the log goes there, and a full pipe would stall the process.
        self.stderr = open(os.path.join(self.data.name, "stderr.txt"), "w+b")
        if socket_pair:
            ours, theirs = socket.socketpair()
            self.sock = ours
            self.proc = subprocess.Popen(command, stdin=theirs, stdout=theirs, stderr=self.stderr, env=env)
            theirs.close()
            self.out_fd = ours.fileno()
        else:
            self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=self.stderr, env=env)
            self.out_fd = self.proc.stdout.fileno()
        self.buffer = b""
        self.next_id = 1000

    def write(self, data):
        if isinstance(data, str):
            data = data.encode()
        if self.sock:
            self.sock.sendall(data)
        else:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()

    def send(self, message):
        self.write(json.dumps(message, separators=(",", ":")) + "\n")

    def close_input(self):
        if self.sock:
            self.sock.shutdown(socket.SHUT_WR)
        else:
            self.proc.stdin.close()

    def read_line(self, limit=READ_LIMIT_S):
        deadline = time.monotonic() + limit
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no answer within the read bound")
            ready, _, _ = select.select([self.out_fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.out_fd, 1 << 20)
            if not chunk:
                raise AssertionError("the protocol stream ended; stderr: " + self.stderr_tail())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def read(self, limit=READ_LIMIT_S):
        self.last_line = self.read_line(limit)
        return json.loads(self.last_line)

    def request(self, method, params=None):
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        answer = self.read()
        assert answer["id"] == self.next_id, answer
        return answer

    def call(self, name, arguments=None):
        params = {"name": name}
        if arguments is not None:
            params["arguments"] = arguments
        return self.request("tools/call", params)

    def stderr_tail(self):
        self.stderr.seek(0)
        return self.stderr.read()[-2000:].decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait(timeout=READ_LIMIT_S)
        for stream in (self.proc.stdin, self.proc.stdout, self.stderr):
            if stream:
                stream.close()
        if self.sock:
            self.sock.close()
        self.data.cleanup()

    def wait_exit(self):
        deadline = time.monotonic() + READ_LIMIT_S
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("plenora did not exit")
            time.sleep(0.05)
        return self.proc.returncode


def box_project(folder):
    path = os.path.join(folder, "box.plen")
    subprocess.run([ARGS.write_box, path], check=True)
    return path


class StartTest(unittest.TestCase):
    def test_input_that_is_not_a_pipe_is_refused_before_the_window(self):
        with tempfile.TemporaryDirectory() as folder:
            plain = os.path.join(folder, "input.txt")
            with open(plain, "w") as handle:
                handle.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
            for source in (plain, os.devnull):
                with open(source, "rb") as stdin:
                    run = subprocess.run([ARGS.plenora, "--mcp=agent", "--app-data", folder], stdin=stdin,
                                         capture_output=True, timeout=READ_LIMIT_S)
                self.assertEqual(run.returncode, 1, source)
                self.assertEqual(run.stderr, b"plenora: MCP input must be a pipe\n", source)
                self.assertEqual(run.stdout, b"", source)

    def test_a_socket_pair_is_served(self):
        agent = Agent("input", socket_pair=True)
        try:
            self.assertEqual(agent.request("ping")["result"], {})
        finally:
            agent.stop()


class CatalogTest(unittest.TestCase):
    def test_initialize_and_tools_list_in_both_modes(self):
        for mode, count in (("input", 17), ("agent", 22)):
            agent = Agent(mode)
            try:
                for asked, answered in (("2025-06-18", "2025-06-18"), ("2026-07-28", "2025-11-25"), (3, "2025-11-25"),
                                        (None, "2025-11-25")):
                    params = None if asked is None else {"protocolVersion": asked}
                    result = agent.request("initialize", params)["result"]
                    self.assertEqual(result["protocolVersion"], answered)
                    self.assertEqual(result["serverInfo"], {"name": "plenora", "version": "0.1.0"})
                    self.assertEqual(result["capabilities"], {"tools": {"listChanged": False}})
                    size = len(result["instructions"].encode())
                    if mode == "input":
                        self.assertEqual(size, 1889)
                    else:
                        self.assertGreater(size, 2242)
                        self.assertIn("\r\n", result["instructions"])
                discover = agent.request("server/discover")["result"]
                self.assertIn("io.modelcontextprotocol/serverInfo", discover["_meta"])
                tools = agent.request("tools/list")["result"]["tools"]
                self.assertEqual(len(tools), count)
                self.assertEqual(tools[0]["name"], "screenshot")
                self.assertEqual(tools[16]["name"], "quit")
                for tool in tools:
                    jsonschema.Draft202012Validator.check_schema(tool["inputSchema"])
                    if tool["name"] == "api_reference":
                        self.assertNotIn("outputSchema", tool)
                    else:
                        jsonschema.Draft202012Validator.check_schema(tool["outputSchema"])
            finally:
                agent.stop()


class EdgeCaseTest(unittest.TestCase):
    """Response lines byte for byte."""

    CASES = [
        (b" ", b'{"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"1.0","id":3,"method":"ping"}',
         b'{"error":{"code":-32600,"message":"Invalid Request"},"id":3,"jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"2.0","id":1.5,"method":"ping"}',
         b'{"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"2.0","id":"a","method":"nope"}',
         b'{"error":{"code":-32601,"message":"Method not found"},"id":"a","jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"zoom"}}',
         b'{"error":{"code":-32602,"message":"Unknown tool: zoom. Tools: screenshot, mouse_move, mouse_click, '
         b'mouse_button, mouse_drag, mouse_scroll, key, type_text, recording_start, recording_stop, recording_mark, '
         b'capture_configure, camera_get, camera_set, camera_fit, state_get, quit, run_script, api_reference, '
         b'open_model, save_model, scene_show"},"id":2,"jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"key","arguments":{"key":"hyper+x"}}}',
         b'{"error":{"code":-32602,"message":"Invalid arguments for tool key: `hyper` in `hyper+x` is not a modifier; '
         b'use shift, control (ctrl), alt (option) or super (command, cmd, meta)"},"id":2,"jsonrpc":"2.0"}'),
        (b'{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"mouse_click","arguments":{"x":1,"y":1,'
         b'"count":2.0}}}',
         b'{"error":{"code":-32602,"message":"Invalid arguments for tool mouse_click: `count` must be an integer, '
         b'not a number"},"id":2,"jsonrpc":"2.0"}'),
    ]

    def test_edge_cases_answer_byte_for_byte(self):
        agent = Agent("agent")
        try:
            for line, answer in self.CASES:
                agent.write(line + b"\n")
                self.assertEqual(agent.read_line(), answer, line)
        finally:
            agent.stop()

    def test_damaged_input_gets_one_error_each_and_pings_are_answered(self):
        agent = Agent("agent")
        try:
            rng = random.Random(123)
            damaged = [
                b"x" * (17 << 20),
                b'{"jsonrpc":"2.0","method":"ping","id":' + b"[" * 100000 + b"]" * 100000 + b"}",
                bytes(rng.randrange(256) for _ in range(4096)).replace(b"\n", b"?"),
                b'{"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":"\xed\xa0\x80"}}',
                b'[{"jsonrpc":"2.0","id":1,"method":"ping"}]',
            ]
            for index, line in enumerate(damaged):
                agent.write(line + b"\n")
                agent.write(json.dumps({"jsonrpc": "2.0", "id": "ping%d" % index, "method": "ping"}) + "\n")
                error = agent.read()
                self.assertIn(error["error"]["code"], (-32700, -32600), index)
                self.assertIsNone(error["id"])
                self.assertEqual(agent.read(), {"id": "ping%d" % index, "jsonrpc": "2.0", "result": {}}, index)
        finally:
            agent.stop()


class BoxSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="plenora-box-")
        cls.model = box_project(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start(self):
        agent = Agent("agent", model=self.model)
        tools = agent.request("tools/list")["result"]["tools"]
        self.schemas = {tool["name"]: tool.get("outputSchema") for tool in tools}
        return agent

    def valid(self, name, result):
        jsonschema.validate(result["structuredContent"], self.schemas[name])
        return result["structuredContent"]

    def test_state_camera_and_scripts_end_to_end(self):
        agent = self.start()
        try:
            state = agent.call("state_get")["result"]
            content = self.valid("state_get", state)
            self.assertFalse(content["handled"])
            self.assertFalse(content["committed"])
            fixed = {"activeTool", "selectionCount", "measurementLabel", "measurementText", "copyMode",
                     "inferenceLock", "guidance", "editPath", "modified", "units", "revision", "undoCount"}
            self.assertTrue(fixed <= set(content["state"]), content["state"])
            self.assertEqual(content["state"]["editPath"], "Model")
            self.assertIn("camera", content)
            self.assertEqual(content["recording"]["active"], False)
            width, height = content["captureSize"]["width"], content["captureSize"]["height"]
            self.assertGreater(width, 0)
            self.assertGreater(height, 0)

            camera = agent.call("camera_get")
            self.assertIn(b'"fieldOfView":45.0', agent.last_line, "a whole field of view is written as a double")
            content = self.valid("camera_get", camera["result"])
            self.assertEqual(content["camera"]["fieldOfView"], 45.0)
            self.assertEqual(content["captureSize"], {"height": height, "width": width})

            script = ("const m = plenora.activeModel;"
                      "m.operation('Add face', () => m.entities.addFace([[3, 0, 0], [4, 0, 0], [4, 1, 0]]));"
                      "console.log('faces ' + m.entities.ofType('Face').length);")
            ran = agent.call("run_script", {"source": script})["result"]
            self.assertNotIn("isError", ran, ran)
            content = self.valid("run_script", ran)
            self.assertTrue(content["committed"], ran)
            self.assertIn("faces 7", content["output"])
            self.assertIn("faces 7", ran["content"][0]["text"])

            threw = agent.call("run_script", {"source": "throw new Error('agent failed')"})["result"]
            self.assertTrue(threw["isError"])
            self.assertIn("agent failed", threw["content"][0]["text"])
            self.assertNotIn("structuredContent", threw)
        finally:
            agent.stop()

    def test_three_calls_in_one_write_answer_in_order_after_a_ping(self):
        agent = self.start()
        try:
            calls = "".join(json.dumps({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                        "params": {"name": "state_get"}}) + "\n" for n in (1, 2, 3))
            agent.write(calls + '{"jsonrpc":"2.0","id":"p","method":"ping"}\n')
            answers = [agent.read() for _ in range(4)]
            self.assertEqual([a["id"] for a in answers], ["p", 1, 2, 3])
            frames = [a["result"]["structuredContent"]["renderedFrame"] for a in answers[1:]]
            self.assertTrue(frames[0] < frames[1] < frames[2], frames)
        finally:
            agent.stop()

    def test_closed_input_and_idle_frames(self):
        agent = self.start()
        try:
            first = agent.call("state_get")["result"]["structuredContent"]["renderedFrame"]
            time.sleep(1.0)
            second = agent.call("state_get")["result"]["structuredContent"]["renderedFrame"]
            self.assertLessEqual(second - first, 70, "an idle session paces its frames")
            agent.write(json.dumps({"jsonrpc": "2.0", "id": 9, "method": "tools/call",
                                    "params": {"name": "state_get"}}) + "\n")
            agent.close_input()
            self.assertEqual(agent.read()["id"], 9)
            time.sleep(1.0)
            self.assertIsNone(agent.proc.poll(), "the application runs on after its input ends")
        finally:
            agent.stop()

    def test_quit_with_unsaved_changes_answers_the_calls_behind_it(self):
        agent = self.start()
        try:
            edit = agent.call("run_script", {"source": "const m = plenora.activeModel;"
                                                       "m.operation('Edit', () => m.entities.addFace("
                                                       "[[3, 0, 0], [4, 0, 0], [4, 1, 0]]));"})["result"]
            self.assertTrue(edit["structuredContent"]["committed"], edit)
            before = agent.call("state_get")["result"]["structuredContent"]
            self.assertTrue(before["state"]["modified"])
            frame = before["renderedFrame"]
            agent.write("".join(json.dumps({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                            "params": {"name": name}}) + "\n"
                                for n, name in ((1, "quit"), (2, "state_get"), (3, "camera_get"))))
            quit_answer = agent.read()
            self.assertEqual(quit_answer["id"], 1)
            content = quit_answer["result"]["structuredContent"]
            self.assertEqual(set(content), {"committed", "handled", "renderedFrame"})
            self.assertFalse(content["committed"])
            self.assertFalse(content["handled"])
            self.assertGreaterEqual(content["renderedFrame"], frame)
            for n in (2, 3):
                answer = agent.read()
                self.assertEqual(answer["id"], n)
                self.assertTrue(answer["result"]["isError"])
                self.assertEqual(answer["result"]["content"][0]["text"], "application is shutting down")
            self.assertEqual(agent.wait_exit(), 0)
        finally:
            agent.stop()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plenora", required=True)
    parser.add_argument("--write-box", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
