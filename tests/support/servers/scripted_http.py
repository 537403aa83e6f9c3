"""HTTP (or, with --cert and --key, HTTPS) server that answers requests from
a script and records every request whole, as one JSON line on standard
output: its number, request line, headers in order and the raw bytes of
the request (request line, headers and body) in base64.

The script (--replies, a JSON file) is a list of answers used in turn, the
last one again once the list is used up. An answer is an object:
  {"status": 200, "body": "<rsp stat='ok'/>"}   a reply (status 200 when left out)
  {"drop": true}                                the request is read, then the
                                                connection closed unanswered"""
import base64
import json
import os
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
count = 0
count_lock = threading.Lock()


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
        body = self.rfile.read(length) if length else b""
        raw += body
        with count_lock:
            count += 1
            n = count
        serverlib.log(json.dumps({"n": n, "line": line, "headers": headers,
                                  "raw": base64.b64encode(raw).decode()}))
        answer = replies[min(n, len(replies)) - 1]
        if not answer.get("drop"):
            data = answer.get("body", "").encode("utf-8")
            out = ("HTTP/1.1 %d Status\r\nContent-Type: text/xml; charset=utf-8\r\n"
                   "Content-Length: %d\r\nConnection: close\r\n\r\n" % (answer.get("status", 200), len(data)))
            self.wfile.write(out.encode("latin-1") + data)
            self.wfile.flush()
        if n >= args.max_requests:
            os._exit(0)


server = serverlib.TcpServer(Handler, args.cert, args.key)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
