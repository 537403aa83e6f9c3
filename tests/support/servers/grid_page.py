"""HTTP server of test pages whose cells are coloured by their position:
/grid?w=<width>&h=<height> is a page of exactly that size in cells of 32
pixels; the cell (cx, cy) has the colour of cell_colour(cx, cy)."""
import http.server
import os
import urllib.parse

import serverlib

args = serverlib.parse_args()
count = 0
CELL = 32


def cell_colour(cx, cy):
    return ((cx * 37) & 255, (cy * 11) & 255, ((cy // 23) * 53 + cx * 5) & 255)


def page(width, height):
    columns = (width + CELL - 1) // CELL
    rows = (height + CELL - 1) // CELL
    cells = []
    for cy in range(rows):
        for cx in range(columns):
            cells.append('<i style="background:#%02x%02x%02x"></i>' % cell_colour(cx, cy))
    return (
        "<!DOCTYPE html><html><head><title>Grid %dx%d</title><style>"
        "html,body{margin:0;padding:0}"
        "#g{display:grid;grid-template-columns:repeat(%d,%dpx);grid-auto-rows:%dpx;"
        "width:%dpx;height:%dpx;overflow:hidden}"
        "i{display:block}</style></head><body><div id=g>%s</div></body></html>"
        % (width, height, columns, CELL, CELL, width, height, "".join(cells))
    ).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        global count
        count += 1
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        try:
            width = min(int(query["w"][0]), 4000)
            height = min(int(query["h"][0]), 40000)
            body = page(width, height)
            status = 200
        except (KeyError, ValueError):
            body, status = b"bad request", 400
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        serverlib.log("GET %s" % self.path)
        if count >= args.max_requests:
            os._exit(0)

    def log_message(self, *a):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
