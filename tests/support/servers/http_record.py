"""HTTP (or HTTPS, or proxy) server that records every request it gets as
one JSON line on standard output (request line, headers in order, body
length, digest and start, multipart parts parsed back) and answers by path:

  /status/NNN        status NNN with a short text body
  /redirect/N        302 to /redirect/N-1, and /redirect/0 to /target
  /loop              302 to itself
  /target            200 "target reached"
  /size/N            200 with N bytes (a repeating pattern)
  /short             declares 4096 bytes, sends 2048 and closes
  /declared/N        declares N bytes and sends them as long as the client reads
  /endless           200 without a Content-Length, sending until the client goes
                     (either logs "STREAMED <bytes sent>" once it stops)
  /goto?to=ADDRESS   302 to ADDRESS (percent-decoded)
  /garbage           a line that is no HTTP reply, then closes
  /hang              reads the request and never answers
  /trickle/N         declares 100000 bytes, then sends N bytes a second (in
                     tenths) until the client goes; N may be below 10
  /bigheader/N       200 with one header line of N bytes
  /manyheaders/N     200 with N header lines of 50,000 bytes each
  /early             answers before reading the body, and closes
  /auth              401 (Basic) until the request carries credentials
  /nolength          200 without a Content-Length, closed after the body
  /file/NAME         the file NAME from --files (404 when absent)
  /gzip/NAME         the same file gzip-encoded
  anything else      200 with the request echoed as the body

With --proxy the server acts as an HTTP proxy that records the request and
answers itself; with --proxy-auth USER:PASS it asks for Proxy-Authorization
(407) first."""
import base64
import email.parser
import email.policy
import gzip
import hashlib
import json
import os
import socket
import socketserver
import threading
import time
import urllib.parse

import serverlib


def extra(parser):
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--proxy-auth")
    parser.add_argument("--files")
    parser.add_argument("--http10", action="store_true", help="answer as HTTP/1.0 and close")
    parser.add_argument("--hang", action="store_true", help="never answer any request")


args = serverlib.parse_args(extra)
count = 0
count_lock = threading.Lock()
PATTERN = bytes(range(32, 127))


def read_request(stream):
    line = stream.readline(65537)
    if not line:
        return None
    headers = []
    while True:
        h = stream.readline(65537)
        if h in (b"\r\n", b"\n", b""):
            break
        name, _, value = h.decode("latin-1").partition(":")
        headers.append([name, value.strip()])
    return line.decode("latin-1").rstrip("\r\n"), headers


def read_body(stream, headers):
    length = int(header(headers, "Content-Length") or 0)
    body = b""
    while len(body) < length:
        chunk = stream.read(min(length - len(body), 1 << 20))
        if not chunk:
            break
        body += chunk
    return body


def header(headers, name):
    for k, v in headers:
        if k.lower() == name.lower():
            return v
    return None


def parse_parts(content_type, body):
    if not content_type or not content_type.lower().startswith("multipart/"):
        return None
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        disposition = part.get("Content-Disposition")
        parts.append({
            "name": part.get_param("name", header="content-disposition") if disposition else None,
            "filename": part.get_filename(),
            "type": part.get("Content-Type"),
            "length": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest(),
            "text": payload.decode("utf-8", "replace") if len(payload) <= 256 else None,
        })
    return parts


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        global count
        while True:
            request = read_request(self.rfile)
            if request is None:
                return
            line, headers = request
            if " /early " in line:
                self.send(200, b"too early")
                self.connection.shutdown(socket.SHUT_RDWR)
                body = b""
            else:
                body = read_body(self.rfile, headers)
            with count_lock:
                count += 1
                n = count
            record = {
                "n": n,
                "line": line,
                "headers": headers,
                "body_length": len(body),
                "body_sha256": hashlib.sha256(body).hexdigest(),
                "body_head": base64.b64encode(body[:4096]).decode(),
                "parts": parse_parts(header(headers, "Content-Type"), body),
            }
            serverlib.log(json.dumps(record))
            self.body = body
            keep = False if " /early " in line else self.answer(line, headers)
            if n >= args.max_requests:
                self.wfile.flush()
                os._exit(0)
            if not keep:
                return

    def send(self, status, body=b"", extra_headers=(), length=None):
        reason = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found",
                  407: "Proxy Authentication Required", 500: "Internal Server Error"}.get(status, "Status")
        version = "HTTP/1.0" if args.http10 else "HTTP/1.1"
        out = ("%s %d %s\r\n" % (version, status, reason)).encode()
        names = [h[0].lower() for h in extra_headers]
        if "content-length" not in names:
            out += ("Content-Length: %d\r\n" % (len(body) if length is None else length)).encode()
        if "content-type" not in names:
            out += b"Content-Type: text/plain\r\n"
        for k, v in extra_headers:
            out += ("%s: %s\r\n" % (k, v)).encode("latin-1")
        out += b"Connection: close\r\n\r\n" + body
        self.wfile.write(out)
        self.wfile.flush()
        return False

    def stream(self, head, length):
        """Sends the head, then the pattern up to `length` bytes (for ever
        when None) until the client stops reading."""
        chunk = PATTERN * (65536 // len(PATTERN))
        sent = 0
        try:
            self.wfile.write(head.encode("latin-1"))
            while length is None or sent < length:
                piece = chunk if length is None else chunk[:length - sent]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
        except OSError:
            pass
        serverlib.log("STREAMED %d" % sent)

    def trickle(self, rate):
        """Declares 100000 bytes and sends `rate` bytes a second: a tenth
        every 100 ms, or one byte every 1/rate seconds below 10."""
        sent = 0
        try:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                             b"Content-Length: 100000\r\nConnection: close\r\n\r\n")
            self.wfile.flush()
            piece, pause = (rate // 10, 0.1) if rate >= 10 else (1, 1.0 / rate)
            while sent + piece <= 100000:
                time.sleep(pause)
                self.wfile.write(b"t" * piece)
                self.wfile.flush()
                sent += piece
        except OSError:
            pass
        serverlib.log("TRICKLED %d" % sent)
        return False

    def answer(self, line, headers):
        method, target, _ = (line.split(" ") + ["", ""])[:3]
        if args.proxy:
            expected = "Basic " + base64.b64encode(args.proxy_auth.encode()).decode() if args.proxy_auth else None
            if expected and header(headers, "Proxy-Authorization") != expected:
                return self.send(407, b"proxy wants credentials", [("Proxy-Authenticate", 'Basic realm="test"')])
            return self.send(200, ("PROXY " + line).encode())
        path = target.split("?")[0]
        if args.hang:
            time.sleep(args.time_limit)
            return False
        if method == "HEAD":
            return self.send(200, b"", [("Content-Length", "0")])
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            return self.send(code, ("status %d body" % code).encode())
        if path.startswith("/redirect/"):
            left = int(path[len("/redirect/"):])
            return self.send(302, b"moved", [("Location", "/target" if left <= 0 else "/redirect/%d" % (left - 1))])
        if path == "/loop":
            return self.send(302, b"again", [("Location", "/loop")])
        if path == "/target":
            return self.send(200, b"target reached")
        if path.startswith("/size/"):
            size = int(path[len("/size/"):])
            data = (PATTERN * (size // len(PATTERN) + 1))[:size]
            return self.send(200, data)
        if path == "/short":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nContent-Type: text/plain\r\n\r\n")
            self.wfile.write(b"x" * 2048)
            self.wfile.flush()
            time.sleep(0.2)
            return False
        if path.startswith("/declared/") or path == "/endless":
            length = int(path[len("/declared/"):]) if path.startswith("/declared/") else None
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
            if length is not None:
                head += "Content-Length: %d\r\n" % length
            self.stream(head + "Connection: close\r\n\r\n", length)
            return False
        if path == "/goto":
            query = urllib.parse.parse_qs(target.partition("?")[2])
            return self.send(302, b"elsewhere", [("Location", query["to"][0])])
        if path == "/garbage":
            self.wfile.write(b"SSH-2.0-NotHttp_1.0\r\n")
            self.wfile.flush()
            time.sleep(0.2)
            return False
        if path == "/nolength":
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n1.9.99\nhttps://x.example/\n")
            self.wfile.flush()
            return False
        if path == "/hang":
            time.sleep(args.time_limit)
            return False
        if path.startswith("/trickle/"):
            rate = int(path[len("/trickle/"):])
            return self.trickle(rate)
        if path.startswith("/bigheader/") or path.startswith("/manyheaders/"):
            n = int(path.split("/")[2])
            lines = [b"X-Big: " + b"a" * n] if path.startswith("/bigheader/") else \
                [b"X-Many-%d: " % i + b"m" * 50000 for i in range(n)]
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\n" + b"\r\n".join(lines) +
                                 b"\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
                self.wfile.flush()
            except OSError:
                pass
            return False
        if path == "/auth":
            if not header(headers, "Authorization"):
                return self.send(401, b"who are you", [("WWW-Authenticate", 'Basic realm="test"')])
            return self.send(200, ("AUTH " + header(headers, "Authorization")).encode())
        if args.files and path in ("/update.dat", "/vornikap/update.dat"):
            path = "/file/update.dat"
        if path.startswith("/file/") or path.startswith("/gzip/"):
            name = os.path.basename(path[6:])
            full = os.path.join(args.files or ".", name)
            if not os.path.isfile(full):
                return self.send(404, b"no such file")
            with open(full, "rb") as f:
                data = f.read()
            if path.startswith("/gzip/"):
                return self.send(200, gzip.compress(data), [("Content-Encoding", "gzip")])
            return self.send(200, data, [("Content-Type", "application/octet-stream")])
        echo = (line + "\n").encode("latin-1")
        for k, v in headers:
            echo += ("%s: %s\n" % (k, v)).encode("latin-1")
        return self.send(200, echo + b"\n" + self.body)


server = serverlib.TcpServer(Handler, args.cert, args.key)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
