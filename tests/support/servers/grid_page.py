"""HTTP server of test pages whose cells are coloured by their position:
/grid?w=<width>&h=<height> is a page of exactly that size in cells of 32
pixels; the cell (cx, cy) has the colour of cell_colour(cx, cy).
/pinned?w=<width>&h=<height> is the same page under a header fixed at the
top of the window (HEADER high, the page's width, in HEADER_COLOUR) and with
a side bar (SIDE_WIDTH x SIDE_HEIGHT, in SIDE_COLOUR) that starts under the
header at the left and sticks there while the page scrolls."""
import http.server
import os
import urllib.parse

import serverlib

args = serverlib.parse_args()
count = 0
CELL = 32


def cell_colour(cx, cy):
    return ((cx * 37) & 255, (cy * 11) & 255, ((cy // 23) * 53 + cx * 5) & 255)


HEADER = 60
HEADER_COLOUR = "#fe01fe"
SIDE_WIDTH = 100
SIDE_HEIGHT = 300
SIDE_COLOUR = "#01fe01"


def page(width, height, pinned=False):
    columns = (width + CELL - 1) // CELL
    rows = (height + CELL - 1) // CELL
    cells = []
    for cy in range(rows):
        for cx in range(columns):
            cells.append('<i style="background:#%02x%02x%02x"></i>' % cell_colour(cx, cy))
    style = (
        "html,body{margin:0;padding:0}"
        "#g{display:grid;grid-template-columns:repeat(%d,%dpx);grid-auto-rows:%dpx;"
        "width:%dpx;height:%dpx;overflow:hidden}"
        "i{display:block}" % (columns, CELL, CELL, width, height)
    )
    extra = ""
    if pinned:
        # The grid lies under both; the rail the side bar sticks in runs
        # the page's whole height.
        style += (
            "#g{position:absolute;left:0;top:0}"
            "#top{position:fixed;left:0;top:0;width:%dpx;height:%dpx;background:%s;z-index:2}"
            "#rail{position:absolute;left:0;top:0;width:%dpx;height:%dpx}"
            "#side{position:sticky;top:%dpx;margin-top:%dpx;width:%dpx;height:%dpx;background:%s;z-index:1}"
            % (width, HEADER, HEADER_COLOUR, SIDE_WIDTH, height, HEADER, HEADER, SIDE_WIDTH, SIDE_HEIGHT, SIDE_COLOUR)
        )
        extra = "<div id=rail><div id=side></div></div><div id=top></div>"
    return (
        "<!DOCTYPE html><html><head><title>Grid %dx%d</title><style>%s</style></head>"
        "<body><div id=g>%s</div>%s</body></html>" % (width, height, style, "".join(cells), extra)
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
            if url.path not in ("/grid", "/pinned"):
                raise KeyError(url.path)
            body = page(width, height, url.path == "/pinned")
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
