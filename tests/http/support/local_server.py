#!/usr/bin/env python3
"""A local HTTP server for the HTTP client's tests and benchmarks.

Listens on 127.0.0.1 only, on ports the system picks, and writes them as JSON to
FOLDER/ports.json. Every request is appended to FOLDER/requests.jsonl before it is answered.
With --cert and --key it also serves the same paths over TLS. A third socket listens but never
accepts, so connections to it are never answered.

Paths:
  /echo                      200, JSON of the request (method, path, headers, body length)
  /headers                   200 with mixed-case, padded and repeated headers
  /many-headers/N?interim=K  200 with N header lines of 100 bytes each, after K interim
                             102 answers carrying N lines each
  /status/CODE               that status; 3xx answers point "Location" at /target
  /target                    200 (the tests check that it is never requested)
  /redirect?to=URL           302 with "Location" set to URL
  /bytes/N?mode=M            N bytes; M is "length" (Content-Length), "chunked", "close"
                             (no length, the connection ends the body) or "lying" (an
                             announced length of 10^12, then N bytes and the end)
  /respond?status=S&body=B   status S with the body B as JSON
  /silence                   headers announcing 1000 bytes, then nothing
  /trickle                   headers announcing 1000 bytes, then one byte every 100 ms
  /save/NAME                  200; the raw body is written to FOLDER/NAME, its Content-Type
                             to FOLDER/NAME.type
  /keep/...                  200; a JSON body's member names, in the order Python's json
                             reads them, are logged as "json_keys", its text as "body"
  /queue/NAME                the Kth request of NAME (from 0) is answered from the file
                             FOLDER/NAME.K, "STATUS BODY", the body as JSON; until that file
                             is there, the request waits (up to the hold time)
"""
import argparse
import functools
import http.server
import json
import os
import socket
import ssl
import sys
import threading
from urllib.parse import parse_qs, urlsplit

HOLD_SECONDS = 600
stop = threading.Event()
log_lock = threading.Lock()
log_path = None
queue_turns = {}


@functools.lru_cache(maxsize=8)
def pattern(n):
    block = bytes(range(256)) * 4096
    whole, rest = divmod(n, len(block))
    return block * whole + block[:rest]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.last_body = body
        entry = {"method": self.command, "path": self.path,
                 "headers": [[k, v] for k, v in self.headers.items()], "body_bytes": len(body)}
        if self.path.startswith("/keep/"):
            entry["body"] = body.decode("utf-8", "replace")
            try:
                pairs = json.loads(body, object_pairs_hook=lambda items: items)
                entry["json_keys"] = [key for key, _ in pairs]
            except (ValueError, TypeError):
                entry["json_keys"] = None
        with log_lock, open(log_path, "a") as log:
            log.write(json.dumps(entry) + "\n")
        return entry

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def answer(self, status, body, content_type="text/plain", extra=b""):
        head = ("HTTP/1.1 %d Status\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                % (status, content_type, len(body))).encode()
        self.raw(head + extra + b"\r\n" + (b"" if self.command == "HEAD" else body))

    def serve(self):
        entry = self.record()
        entry_body = [self.last_body]
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        route = parts[0]
        if route == "echo":
            body = json.dumps(entry).encode()
            self.answer(200, body, "application/json", b"Set-Cookie: session=echo\r\n")
        elif route == "headers":
            self.raw(b"HTTP/1.1 200 OK\r\n"
                     b"X-Mixed-Case:   padded value   \r\n"
                     b"x-tabbed:\t\ttabbed value\r\n"
                     b"X-Twice: first\r\n"
                     b"X-Twice: second\r\n"
                     b"Set-Cookie: session=abc\r\n"
                     b"Content-Length: 2\r\n\r\n" + (b"" if self.command == "HEAD" else b"ok"))
        elif route == "many-headers":
            lines = b"".join(b"X-Filler-%06d: %s\r\n" % (i, b"f" * 81) for i in range(int(parts[1])))
            interim = int(query.get("interim", ["0"])[0])
            for _ in range(interim):
                self.raw(b"HTTP/1.1 102 Processing\r\n" + lines + b"\r\n")
            self.raw(b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\n" + b"ok")
        elif route == "status":
            code = int(parts[1])
            extra = b"Location: /target\r\n" if 300 <= code < 400 else b""
            self.answer(code, b"status %d" % code, extra=extra)
        elif route == "keep":
            self.answer(200, b"{}", "application/json")
        elif route == "save" and len(parts) == 2 and parts[1].replace("-", "").isalnum():
            with open(os.path.join(os.path.dirname(log_path), parts[1]), "wb") as out:
                out.write(entry_body[0])
            with open(os.path.join(os.path.dirname(log_path), parts[1] + ".type"), "w") as out:
                out.write(self.headers.get("Content-Type") or "")
            self.answer(200, b"{}", "application/json")
        elif route == "redirect":
            extra = ("Location: %s\r\n" % query.get("to", ["/target"])[0]).encode()
            self.answer(302, b"moved", extra=extra)
        elif route == "target":
            self.answer(200, b"target")
        elif route == "bytes":
            self.send_bytes(int(parts[1]), query.get("mode", ["length"])[0])
        elif route == "respond":
            body = query.get("body", [""])[0].encode()
            self.answer(int(query.get("status", ["200"])[0]), body, "application/json")
        elif route == "queue" and len(parts) == 2 and parts[1].replace("-", "").isalnum():
            status, body = self.take_queued(os.path.join(os.path.dirname(log_path), parts[1]))
            self.answer(status, body, "application/json")
        elif route == "silence":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")
            stop.wait(HOLD_SECONDS)
        elif route == "trickle":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")
            for _ in range(1000):
                if stop.wait(0.1):
                    break
                self.raw(b"x")
        else:
            self.answer(404, b"no such path")

    def take_queued(self, path):
        with log_lock:
            turn = queue_turns.get(path, 0)
            queue_turns[path] = turn + 1
        answer = "%s.%d" % (path, turn)
        while not stop.wait(0.02):
            try:
                with open(answer, "rb") as source:
                    status, _, body = source.read().partition(b" ")
            except FileNotFoundError:
                continue
            return int(status), body
        return 503, b""

    def send_bytes(self, n, mode):
        data = pattern(n)
        if mode == "chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            step = 65536
            for i in range(0, n, step):
                piece = data[i:i + step]
                self.raw(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.raw(b"0\r\n\r\n")
        elif mode == "close":
            self.raw(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + data)
            self.close_connection = True
        elif mode == "lying":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n" + data)
            self.close_connection = True
        else:
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % n + data)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_PATCH = serve


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests


def main():
    global log_path
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    log_path = os.path.join(args.folder, "requests.jsonl")
    open(log_path, "w").close()

    plain = Server(("127.0.0.1", 0), Handler)
    servers = [plain]
    ports = {"http": plain.server_address[1], "https": None}
    if args.cert:
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        servers.append(secure)
        ports["https"] = secure.server_address[1]
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    ports["silent"] = silent.getsockname()[1]

    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    temporary = os.path.join(args.folder, "ports.json.tmp")
    with open(temporary, "w") as out:
        json.dump(ports, out)
    os.replace(temporary, os.path.join(args.folder, "ports.json"))
    # Ends when the test kills it, or when its standard input closes.
    try:
        sys.stdin.read()
    finally:
        stop.set()


if __name__ == "__main__":
    main()
