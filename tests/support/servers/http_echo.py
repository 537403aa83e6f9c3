"""HTTP server that answers every request with its method, path, headers and
body, so a test sees exactly what its client sent."""
import http.server
import os

import serverlib

args = serverlib.parse_args()
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def handle_any(self):
        global count
        count += 1
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        reply = ("%s %s\n" % (self.command, self.path)).encode()
        for k, v in self.headers.items():
            reply += ("%s: %s\n" % (k, v)).encode()
        reply += b"\n" + body
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        serverlib.log("%s %s" % (self.command, self.path))
        if count >= args.max_requests:
            os._exit(0)

    do_GET = do_POST = do_PUT = handle_any

    def log_message(self, *a):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
