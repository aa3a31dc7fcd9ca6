#!/usr/bin/env python3
"""Serves the built page (build/web) on this machine only, cross-origin
isolated, so that the page may use threads; prints the address.

    web/serve.py DIRECTORY [--port N] [--host 127.0.0.1] [--no-isolation]

--no-isolation leaves the isolation headers out, as a plain file server
does: the page then renders on one thread.

Port 0 takes any free port. Serves files below DIRECTORY and nothing else.
Where the build wrote a compressed copy beside a file (FILE.br, FILE.gz) and
the request's Accept-Encoding takes it, sends that copy with the file's own
type; a request for a range gets the plain file.
"""
import argparse
import email.utils
import functools
import http.server
import os
import sys

# The compressed copies web/build.sh writes, best first where a request takes
# both alike.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The weight an Accept-Encoding header gives each coding it names ("*"
    for the rest); no header takes none but the identity."""
    weights = {}
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        name = name.strip().lower()
        if not name:
            continue
        weight = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[name] = weight
    return weights


def chosen_encoding(header, available=("br", "gzip")):
    """The coding of the copies available to send: "br", "gzip" or None (the
    plain file)."""
    weights = accepted(header)
    if "x-gzip" in weights:
        weights.setdefault("gzip", weights["x-gzip"])
    best, best_weight = None, 0.0
    for coding, _ in ENCODINGS:
        if coding not in available:
            continue
        weight = weights.get(coding, weights.get("*", 0.0))
        if weight > best_weight:
            best, best_weight = coding, weight
    return best


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".sf2": "application/octet-stream",
        ".bin": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
    }

    def send_head(self):
        self.vary = False
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].split("#", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to DIR/
            path = os.path.join(path, "index.html")
        copies = {coding: path + suffix for coding, suffix in ENCODINGS
                  if os.path.isfile(path + suffix)}
        if not os.path.isfile(path) or not copies:
            return super().send_head()
        self.vary = True
        coding = None
        if "Range" not in self.headers:
            coding = chosen_encoding(self.headers.get("Accept-Encoding"), copies)
        served = copies.get(coding)
        if served is None:
            return super().send_head()
        try:
            f = open(served, "rb")
        except OSError:
            return super().send_head()
        try:
            stat = os.fstat(f.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(stat.st_size))
            self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
            self.end_headers()
            return f
        except BaseException:
            f.close()
            raise

    vary = False

    def end_headers(self):
        if self.vary:
            # What is sent depends on Accept-Encoding, for a cache in between.
            self.send_header("Vary", "Accept-Encoding")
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
