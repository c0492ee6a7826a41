#!/usr/bin/env python3
"""A scriptable stand-in for the maker's web service, on 127.0.0.1 only.

Usage (by hand or from tests):

    fake_web_service.py [--port N] [--port-file F] [--log F] [--script F]
                        [--tls-cert F --tls-key F] [--package F]

--port 0 (the default) picks a free port; the port is printed as
"PORT <n>" on stdout and written to --port-file. Every request is appended to
--log as one JSON line (method, path, query, raw headers in the order sent,
empty values included, body, arrival time in seconds) and the line is flushed before the answer goes
out. --script names a JSON file, read again for every request so a test may
change it while the service runs:

    {"/v1/report/start": {"status": 200, "body": {"code": 0}},
     "/v1/config": {"status": 200, "body": "raw text", "delay_ms": 500},
     "/v1/user/info": {"hang": true},
     "*": {"status": 404, "body": ""}}

A body that is not a string is sent as JSON. "body_base64" sends raw bytes
(a picture, say) and "content_type" replaces "application/json".
"body_file" sends a file's bytes (an installation package, say), in pieces
of "chunk_size" bytes (default 64 KiB) with "chunk_delay_ms" between them;
"cut_after" announces the whole length but closes the connection after that
many bytes (a download cut short); "no_length" sends it without a length,
ended by closing the connection. "hang"
accepts the request and never answers. "sequence" is a list of answers given
one per request, the last one repeated (it starts again when the list
changes). "endless" sends a body without a length that never ends (until
the client goes), in pieces of "chunk_size" bytes.

A hostile service: "hostile" sends a reply that never ends where no body
has begun: "status_line" (a status line without end), "header_line" (a
header line without end) or "header_lines" (header lines without end).
"byte_delay_ms" sends the reply (a hostile one, or any answer above) one
byte at a time with that many milliseconds between bytes; with "head_first"
the status line and headers go at once and only the body trickles. Either
way, when
the client closes the connection before the reply is out, a line
{"event": "client_closed", "path", "time", "sent"} goes to the log at once.

A path without an entry (and no "*") gets 200 {"code": 0}, except these:

- the setup program's: "/openapi/download" sends the file named by --package
  (the built installation package, say) when one is given, and
  "/agreement.html" a short user agreement page;
- a QR-code login that completes by itself, so the recorder started against
  the service logs in without anything scripted: "/v1/user/getVxLoginQrcode"
  hands out a new scene and the address of its picture ("/qr/<scene>.png", a
  PNG served here), "/v1/user/checkScene" reports the scan (a login token)
  from SCAN_AFTER_S seconds after that picture was fetched, and "/v1/user/info"
  answers a token handed out here with the user's id and nickname.

With --tls-cert and --tls-key the service speaks https only (a partner's
login service, say); tests make a certificate for 127.0.0.1 and hand it to
the client as the one trusted authority.

Try it: fake_web_service.py --port 8765 --log /dev/stdout &
        curl -H 'channel;' 'http://127.0.0.1:8765/v1/report/start?x=1'
"""

# Seconds from the QR picture's fetch until the unscripted login poll reports
# the scan: long enough to see the code, short enough not to wait for it.
SCAN_AFTER_S = 3.0

AGREEMENT = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Corrabec 用户协议</title></head>
<body><h1>Corrabec 用户协议</h1>
<p>This page stands in for the maker's user agreement on a local test service.</p>
</body></html>
"""
import argparse
import base64
import itertools
import json
import os
import random
import re
import select
import socket
import ssl
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

log_lock = threading.Lock()
stopping = threading.Event()
sequence_lock = threading.Lock()
sequence_seen = {}  # path -> (the list as text, answers given)

qr_lock = threading.Lock()
qr_next_scene = [1001]
qr_fetched = {}  # scene -> when its picture was first fetched (None before)
QR_TOKEN = re.compile(r"^fake-qr-token-(\d+)$")
QR_PICTURE = re.compile(r"^/qr/(\d+)\.png$")


def png_gray(width, height, pixel):
    """An 8-bit grey PNG; pixel(x, y) gives 0..255."""
    rows = b"".join(b"\x00" + bytes(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def qr_picture(scene):
    """A picture that looks like a QR code (three finder squares, modules
    drawn from the scene id); nothing decodes it."""
    modules, size, quiet = 25, 8, 2
    rng = random.Random(scene)
    dark = [[rng.random() < 0.5 for _ in range(modules)] for _ in range(modules)]
    for fx, fy in ((0, 0), (modules - 7, 0), (0, modules - 7)):
        for y in range(-1, 8):
            for x in range(-1, 8):
                if 0 <= fx + x < modules and 0 <= fy + y < modules:
                    ring = max(abs(x - 3), abs(y - 3))
                    dark[fy + y][fx + x] = ring != 2 and ring != 4
    side = (modules + 2 * quiet) * size

    def pixel(x, y):
        mx, my = x // size - quiet, y // size - quiet
        inside = 0 <= mx < modules and 0 <= my < modules
        return 0 if inside and dark[my][mx] else 255

    return png_gray(side, side, pixel)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeWebService/1"

    def log_message(self, fmt, *args):  # quiet: the JSON log is the record
        pass

    def _entry(self):
        script = {}
        if self.server.script_path:
            try:
                with open(self.server.script_path, encoding="utf-8") as f:
                    script = json.load(f)
            except (OSError, ValueError):
                script = {}
        path = urlsplit(self.path).path
        entry = script.get(path, script.get("*", self._default(path)))
        sequence = entry.get("sequence")
        if isinstance(sequence, list) and sequence:
            key = json.dumps(sequence, sort_keys=True)
            with sequence_lock:
                seen_key, given = sequence_seen.get(path, (None, 0))
                if seen_key != key:
                    given = 0
                sequence_seen[path] = (key, given + 1)
            entry = sequence[min(given, len(sequence) - 1)]
        return entry

    def _default(self, path):
        if path == "/openapi/download" and self.server.package:
            return {"status": 200, "body_file": self.server.package}
        if path == "/agreement.html":
            return {"status": 200, "body": AGREEMENT, "content_type": "text/html; charset=utf-8"}
        qr = self._qr_login(path)
        if qr is not None:
            return qr
        return {"status": 200, "body": {"code": 0}}

    def _qr_login(self, path):
        """The unscripted QR-code login, or None for another request."""
        if path == "/v1/user/getVxLoginQrcode":
            with qr_lock:
                scene = qr_next_scene[0]
                qr_next_scene[0] += 1
                qr_fetched[scene] = None
            scheme = "https" if self.server.tls else "http"
            host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
            picture = "%s://%s/qr/%d.png" % (scheme, host, scene)
            return {"status": 200, "body": {"code": 0, "scene_id": scene, "url": picture}}
        picture = QR_PICTURE.match(path)
        if picture and int(picture.group(1)) in qr_fetched:
            scene = int(picture.group(1))
            with qr_lock:
                if qr_fetched[scene] is None:
                    qr_fetched[scene] = time.time()
            return {"status": 200, "body_bytes": qr_picture(scene), "content_type": "image/png"}
        if path == "/v1/user/checkScene":
            try:
                scene = int(parse_qs(urlsplit(self.path).query).get("scene_id", ["0"])[0])
            except ValueError:
                scene = 0
            with qr_lock:
                fetched = qr_fetched.get(scene)
            if fetched is not None and time.time() - fetched >= SCAN_AFTER_S:
                return {"status": 200, "body": {"code": 0, "data": "fake-qr-token-%d" % scene}}
            return {"status": 200, "body": {"code": 1, "msg": "not scanned yet"}}
        if path == "/v1/user/info":
            token = QR_TOKEN.match(self.headers.get("Authorization") or "")
            if token:
                scene = int(token.group(1))
                return {"status": 200, "body": {"code": 0, "data": {"id": scene, "nickname": "扫码用户%d" % scene}}}
        return None

    def _record(self, body):
        parts = urlsplit(self.path)
        # The raw header lines as received: name and value, order kept.
        headers = []
        for line in self.headers.as_string().split("\n"):
            if not line.strip() or ":" not in line:
                continue
            name, value = line.split(":", 1)
            headers.append([name, value.strip()])
        entry = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "headers": headers,
            "body": body.decode("utf-8", "replace"),
            "time": time.time(),
        }
        with log_lock:
            if self.server.log:
                self.server.log.write(json.dumps(entry) + "\n")
                self.server.log.flush()

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self._record(body)
        entry = self._entry()
        if entry.get("hang"):
            while not stopping.wait(0.2):
                pass
            return
        if entry.get("delay_ms"):
            time.sleep(entry["delay_ms"] / 1000.0)
        if entry.get("hostile"):
            self._send_hostile(entry)
            return
        if entry.get("byte_delay_ms"):
            self._send_bytewise(entry)
            return
        if "body_file" in entry:
            self._send_file(entry)
            return
        if entry.get("endless"):
            self._send_endless(entry)
            return
        data = self._body(entry)
        self.send_response(int(entry.get("status", 200)))
        self.send_header("Content-Type", entry.get("content_type", "application/json"))
        self.send_header("Content-Length", str(len(data)))
        for name, value in entry.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    @staticmethod
    def _body(entry):
        if "body_bytes" in entry:
            return entry["body_bytes"]
        if "body_base64" in entry:
            return base64.b64decode(entry["body_base64"])
        payload = entry.get("body", {"code": 0})
        if not isinstance(payload, str):
            payload = json.dumps(payload)
        return payload.encode("utf-8")

    def _client_closed(self, sent):
        with log_lock:
            if self.server.log:
                entry = {"event": "client_closed", "path": urlsplit(self.path).path, "time": time.time(),
                         "sent": sent}
                self.server.log.write(json.dumps(entry) + "\n")
                self.server.log.flush()

    def _wait_open(self, seconds):
        """Waits up to seconds; False as soon as the client has closed."""
        readable, _, _ = select.select([self.connection], [], [], seconds)
        if not readable:
            return True
        try:
            return self.connection.recv(1, socket.MSG_PEEK) != b""
        except OSError:
            return False

    def _stream(self, pieces, delay):
        """Sends the pieces, delay seconds apart (as fast as the client reads
        when 0); logs the client's close if it comes first."""
        self.close_connection = True
        sent = 0
        try:
            for piece in pieces:
                if stopping.is_set():
                    return
                self.connection.sendall(piece)
                sent += len(piece)
                if not self._wait_open(delay):
                    self._client_closed(sent)
                    return
        except OSError:
            self._client_closed(sent)

    def _send_bytewise(self, entry):
        data = self._body(entry)
        head = "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n" % (
            int(entry.get("status", 200)), "OK", entry.get("content_type", "application/json"), len(data))
        head = head.encode("latin-1")
        delay = entry["byte_delay_ms"] / 1000.0
        if entry.get("head_first"):
            self._stream(itertools.chain([head], (data[i:i + 1] for i in range(len(data)))), delay)
        else:
            whole = head + data
            self._stream((whole[i:i + 1] for i in range(len(whole))), delay)

    def _send_hostile(self, entry):
        delay = entry.get("byte_delay_ms", 0) / 1000.0
        kind = entry["hostile"]
        if kind == "status_line":
            start, more = b"HTTP/1.1 200 ", (b"x" for _ in itertools.count())
        elif kind == "header_line":
            start, more = b"HTTP/1.1 200 OK\r\nX-Endless: ", (b"x" for _ in itertools.count())
        else:
            start, more = b"HTTP/1.1 200 OK\r\n", (b"X-Header-%d: value\r\n" % i for i in itertools.count())
        if delay:
            pieces = itertools.chain((start[i:i + 1] for i in range(len(start))), more)
        else:
            # As fast as the client takes it, in pieces of about 4 KiB.
            def batches():
                yield start
                while True:
                    yield b"".join(itertools.islice(more, 4096 // 16 if kind == "header_lines" else 4096))
            pieces = batches()
        self._stream(pieces, delay)

    def _send_file(self, entry):
        try:
            with open(entry["body_file"], "rb") as f:
                data = f.read()
        except OSError:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(int(entry.get("status", 200)))
        self.send_header("Content-Type", entry.get("content_type", "application/octet-stream"))
        if entry.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        for name, value in entry.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        limit = int(entry.get("cut_after", len(data)))
        chunk = max(1, int(entry.get("chunk_size", 65536)))
        delay = entry.get("chunk_delay_ms", 0) / 1000.0
        sent = 0
        try:
            while sent < min(limit, len(data)):
                piece = data[sent:min(sent + chunk, limit)]
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if delay and sent < limit and not stopping.is_set():
                    time.sleep(delay)
        except OSError:
            return  # the client went away
        if limit < len(data):
            self.close_connection = True
            self.connection.shutdown(2)

    def _send_endless(self, entry):
        self.send_response(int(entry.get("status", 200)))
        self.send_header("Content-Type", entry.get("content_type", "application/json"))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        piece = b'{"code":0,"data":"' + b"x" * max(1, int(entry.get("chunk_size", 65536)))
        try:
            while not stopping.is_set():
                self.wfile.write(piece)
                self.wfile.flush()
        except OSError:
            return  # the client went away, as it should

    do_GET = _handle
    do_POST = _handle
    do_PUT = _handle
    do_DELETE = _handle


class QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that drops the connection or fails the handshake


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--script")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--package")
    args = parser.parse_args()

    server = QuietServer(("127.0.0.1", args.port), Handler)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        # The handshake runs in the request's own thread, so a client that
        # fails it never holds up the next one.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    server.daemon_threads = True
    server.tls = bool(args.tls_cert)
    server.script_path = args.script
    server.package = os.path.abspath(args.package) if args.package else None
    server.log = open(args.log, "a", encoding="utf-8") if args.log else None
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".part", "w") as f:
            f.write(str(port))
        os.replace(args.port_file + ".part", args.port_file)
    print("PORT %d" % port, flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        stopping.set()


if __name__ == "__main__":
    sys.exit(main())
