"""HTTP or HTTPS server that stands in for a hosting service: it records
every request whole (request line, headers in order, the complete body) as
one JSON line on standard output and answers with the next reply of a
script, a JSON file given with --replies:

  [{"status": 200, "body": "...", "type": "text/xml"}, {"drop": true}, ...]

"drop" closes the connection without an answer. When the script is used
up, every further request gets 500 "no reply scripted"."""
import base64
import hashlib
import json
import socketserver
import threading

import serverlib


def extra(parser):
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--replies", required=True)


args = serverlib.parse_args(extra)
with open(args.replies, encoding="utf-8") as f:
    replies = json.load(f)
lock = threading.Lock()
count = 0


def header(headers, name):
    for k, v in headers:
        if k.lower() == name.lower():
            return v
    return None


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        global count
        line = self.rfile.readline(65537)
        if not line:
            return
        headers = []
        while True:
            h = self.rfile.readline(65537)
            if h in (b"\r\n", b"\n", b""):
                break
            name, _, value = h.decode("latin-1").partition(":")
            headers.append([name, value.strip()])
        length = int(header(headers, "Content-Length") or 0)
        body = b""
        while len(body) < length:
            chunk = self.rfile.read(length - len(body))
            if not chunk:
                break
            body += chunk
        with lock:
            n = count
            count += 1
        serverlib.log(json.dumps({
            "n": n + 1,
            "line": line.decode("latin-1").rstrip("\r\n"),
            "headers": headers,
            "body_length": len(body),
            "body_sha256": hashlib.sha256(body).hexdigest(),
            "body_head": base64.b64encode(body).decode(),
        }))
        reply = replies[n] if n < len(replies) else {"status": 500, "body": "no reply scripted"}
        if reply.get("drop"):
            return
        data = reply.get("body", "").encode("utf-8")
        out = ("HTTP/1.1 %d Status\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % (reply.get("status", 200), reply.get("type", "text/xml"), len(data))).encode("latin-1")
        self.wfile.write(out + data)
        self.wfile.flush()


server = serverlib.TcpServer(Handler, args.cert, args.key)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
