#!/usr/bin/env python3
"""Serves a web folder on 127.0.0.1 at a free port: the page does not
work from file://.  `serve.py DIR` prints the address, then serves until
it is ended."""
import functools
import http.server
import sys
import threading


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".jsdos": "application/zip"}

    def log_message(self, *args):
        pass


def serve(folder):
    """A server answering from its own thread, and the page's address."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


if __name__ == "__main__":
    server, url = serve(sys.argv[1])
    print(url, flush=True)
    threading.Event().wait()
