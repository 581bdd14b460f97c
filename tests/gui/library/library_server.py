#!/usr/bin/env python3
"""Serves a material library folder over HTTP for the library tests.

Listens on 127.0.0.1 on a port the system picks and writes it to FOLDER/../port. Files below
FOLDER are served as http.server serves them; "/status/CODE/..." answers CODE with no body.
While the file FOLDER/../hold exists, a request for a ".plmat" file waits (up to 60 s), so a
test sees what shows during a download. Each request path is appended to
FOLDER/../requests.log before it is answered. Ends when its standard input closes.
"""
import functools
import http.server
import os
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(os.path.dirname(self.directory), "requests.log"), "a") as log:
            log.write(self.path + "\n")
        parts = self.path.split("/")
        if len(parts) > 2 and parts[1] == "status":
            self.send_response(int(parts[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        hold = os.path.join(os.path.dirname(self.directory), "hold")
        if self.path.endswith(".plmat"):
            until = time.monotonic() + 60
            while os.path.exists(hold) and time.monotonic() < until:
                time.sleep(0.02)
        super().do_GET()


def main():
    folder = os.path.abspath(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Handler, directory=folder))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port_path = os.path.join(os.path.dirname(folder), "port")
    with open(port_path + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_path + ".tmp", port_path)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
