#!/usr/bin/env python3
"""Serves the built page (build/web) on this machine only, cross-origin
isolated, so that the page may use threads; prints the address.

    web/serve.py DIRECTORY [--port N] [--host 127.0.0.1] [--no-isolation]

--no-isolation leaves the isolation headers out, as a plain file server
does: the page then renders on one thread.

Port 0 takes any free port. Serves files below DIRECTORY and nothing else.
"""
import argparse
import functools
import http.server
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".sf2": "application/octet-stream",
        ".bin": "application/octet-stream",
    }

    def end_headers(self):
        if self.server.isolated:
            # Cross-origin isolation (SharedArrayBuffer for the render's workers).
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--port", type=int, default=8028)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--no-isolation", action="store_true",
                        help="without the cross-origin isolation headers (one thread)")
    args = parser.parse_args()
    handler = functools.partial(PageHandler, directory=args.directory)
    server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    server.verbose = not args.quiet
    server.isolated = not args.no_isolation
    host, port = server.server_address[:2]
    print(f"Quorvane in the browser: http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
