#!/usr/bin/env python3
"""Serves a web folder on 127.0.0.1 at a free port: the page does not
work from file://.  `serve.py DIR [--header "Name: value"]... [--kbit N] [--log FILE] [--stall NAME]`
prints the address, then serves until it is ended; --kbit makes it a
slow line of N kbit/s shared by all requests, 40 ms away (the browser's
own throttling does not reach a service worker's requests); --log adds
a line "STATUS PATH" to FILE for every answer; --stall never answers
for the file NAME (a download that hangs)."""
import argparse
import functools
import http.server
import threading
import time


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".jsdos": "application/zip",
                      ".webmanifest": "application/manifest+json"}

    line = None
    log = None
    stall = None

    def copyfile(self, source, outputfile):
        if self.line is None:
            return super().copyfile(source, outputfile)
        while True:
            chunk = source.read(4096)
            if not chunk:
                return
            self.line.wait(len(chunk))
            outputfile.write(chunk)

    def send_head(self):
        if self.stall and self.path.split("?")[0].lstrip("/") == self.stall:
            threading.Event().wait()
        if self.line is not None:
            time.sleep(0.04)
        return super().send_head()

    def end_headers(self):
        for name, value in self.headers_out:
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        if self.log:
            with open(self.log, "a") as f:
                f.write("%s %s\n" % (int(code), self.path))


class Line:
    """A line of so many bytes a second that every answer shares."""

    def __init__(self, rate):
        self.rate, self.free_at, self.lock = rate, time.monotonic(), threading.Lock()

    def wait(self, size):
        with self.lock:
            self.free_at = max(self.free_at, time.monotonic()) + size / self.rate
            until = self.free_at
        time.sleep(max(0.0, until - time.monotonic()))


def serve(folder, headers=(), kbit=None, log=None, stall=None):
    """A server answering from its own thread, and the page's address."""
    handler = type("Handler", (Quiet,), {"headers_out": [tuple(h.split(": ", 1)) for h in headers],
                                         "line": Line(kbit * 1000 / 8) if kbit else None, "log": log,
                                         "stall": stall})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    p.add_argument("--header", action="append", default=[], help="sent with every answer")
    p.add_argument("--kbit", type=float, help="a slow line of this many kbit/s")
    p.add_argument("--log", help="a line for every answer in this file")
    p.add_argument("--stall", help="a file it never answers for")
    a = p.parse_args()
    server, url = serve(a.folder, a.header, a.kbit, a.log, a.stall)
    print(url, flush=True)
    threading.Event().wait()
