"""HTTP (or, with --cert and --key, HTTPS) server that stands in for a
service: it answers requests from a script and records every request whole,
as one JSON line on standard output: its number, request line, headers in
order, the raw bytes of the request (request line, headers and body) in
base64, and the body's length, SHA-256 and bytes.

The script (--replies, a JSON file) is a list of answers used in turn:
  {"status": 200, "body": "<rsp stat='ok'/>", "type": "text/xml"}
                     a reply (status 200 and text/xml when left out)
  {"drop": true}     the request is read, then the connection closed unanswered
  {"declare": N, ...}  the reply's Content-Length says N bytes, the body is
                     what "body" holds, then the connection closes (a reply
                     cut short when N is larger)
Once the list is used up the last answer is given again, or, with
--no-repeat, every further request gets 500 "no reply scripted"."""
import base64
import hashlib
import json
import os
import socketserver
import threading

import serverlib


def extra(parser):
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--replies", required=True)
    parser.add_argument("--no-repeat", action="store_true")


args = serverlib.parse_args(extra)
with open(args.replies, encoding="utf-8") as f:
    replies = json.load(f)
count = 0
count_lock = threading.Lock()


def answer_for(n):
    if n <= len(replies):
        return replies[n - 1]
    if args.no_repeat or not replies:
        return {"status": 500, "body": "no reply scripted"}
    return replies[-1]


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        global count
        raw = self.rfile.readline(65537)
        if not raw:
            return
        line = raw.decode("latin-1").rstrip("\r\n")
        headers = []
        length = 0
        while True:
            h = self.rfile.readline(65537)
            raw += h
            if h in (b"\r\n", b"\n", b""):
                break
            name, _, value = h.decode("latin-1").partition(":")
            headers.append([name, value.strip()])
            if name.lower() == "content-length":
                length = int(value.strip())
        body = b""
        while len(body) < length:
            chunk = self.rfile.read(length - len(body))
            if not chunk:
                break
            body += chunk
        raw += body
        with count_lock:
            count += 1
            n = count
        serverlib.log(json.dumps({
            "n": n,
            "line": line,
            "headers": headers,
            "raw": base64.b64encode(raw).decode(),
            "body_length": len(body),
            "body_sha256": hashlib.sha256(body).hexdigest(),
            "body_head": base64.b64encode(body).decode(),
        }))
        answer = answer_for(n)
        if not answer.get("drop"):
            data = answer.get("body", "").encode("utf-8")
            out = ("HTTP/1.1 %d Status\r\nContent-Type: %s; charset=utf-8\r\n"
                   "Content-Length: %d\r\nConnection: close\r\n\r\n"
                   % (answer.get("status", 200), answer.get("type", "text/xml"),
                      answer.get("declare", len(data))))
            self.wfile.write(out.encode("latin-1") + data)
            self.wfile.flush()
        if n >= args.max_requests:
            os._exit(0)


server = serverlib.TcpServer(Handler, args.cert, args.key)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
