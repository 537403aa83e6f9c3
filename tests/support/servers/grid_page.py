"""HTTP server of test pages whose cells are coloured by their position:
/grid?w=<width>&h=<height> is a page of exactly that size in cells of 32
pixels; the cell (cx, cy) has the colour of cell_colour(cx, cy).
/pinned?w=<width>&h=<height> is the same page under a header fixed at the
top of the window (HEADER high, the page's width, in HEADER_COLOUR) and with
a side bar (SIDE_WIDTH x SIDE_HEIGHT, in SIDE_COLOUR) that starts under the
header at the left and sticks there while the page scrolls."""
import http.server
import os
import struct
import time
import zlib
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
FOOTER = 48
FOOTER_COLOUR = "#0101fe"
IMAGE_WIDTH = 160
IMAGE_HEIGHT = 120
IMAGE_SPACING = 200
IMAGE_DELAY = 0.3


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


def fluid_page(height, footer, scroll_header, images, boxes):
    # More columns than any window is wide; the page clips them at its width.
    columns = 4000 // CELL
    top = HEADER if scroll_header else 0
    rows = (height - top + CELL - 1) // CELL
    cells = []
    for cy in range(rows):
        for cx in range(columns):
            cells.append('<i style="background:#%02x%02x%02x"></i>' % cell_colour(cx, cy))
    style = (
        "html,body{margin:0;padding:0;overflow-x:hidden}"
        "#g{display:grid;grid-template-columns:repeat(%d,%dpx);grid-auto-rows:%dpx;"
        "width:100%%;height:%dpx;overflow:hidden}"
        "i{display:block}" % (columns, CELL, CELL, height - top)
    )
    before, after, script = "", "", ""
    if scroll_header:
        style += (
            "#slot{height:%dpx}#hdr{height:%dpx;background:%s}"
            "#hdr.pinned{position:fixed;left:0;right:0;top:0;z-index:2}" % (HEADER, HEADER, HEADER_COLOUR)
        )
        before = "<div id=slot><div id=hdr></div></div>"
        script += (
            "addEventListener('scroll',function(){"
            "document.getElementById('hdr').className=scrollY>100?'pinned':'';});"
        )
    if footer:
        style += "#foot{position:fixed;left:0;right:0;bottom:0;height:%dpx;background:%s;z-index:3}" % (
            FOOTER, FOOTER_COLOUR)
        after += "<div id=foot></div>"
    if images:
        style += (
            "body{position:relative}"
            "img{position:absolute;display:block;width:%dpx;height:%dpx;background:#808080}" % (
                IMAGE_WIDTH, IMAGE_HEIGHT)
        )
        for n in range(images):
            after += '<img data-src="/img?n=%d" style="left:%dpx;top:%dpx">' % (
                n, 40 + (n % 4) * 220, 100 + n * IMAGE_SPACING)
        script += (
            "var seen=new IntersectionObserver(function(es){es.forEach(function(e){"
            "if(!e.isIntersecting)return;e.target.src=e.target.dataset.src;seen.unobserve(e.target);});});"
            "document.querySelectorAll('img').forEach(function(i){seen.observe(i);});"
        )
    if boxes:
        style += (
            "body{position:relative}"
            ".box{position:absolute;width:%dpx;height:%dpx;background:#808080}" % (IMAGE_WIDTH, IMAGE_HEIGHT)
        )
        for n in range(boxes):
            # Below the images: what the boxes' requests bring shows on its own.
            after += '<div class=box data-n="%d" style="left:%dpx;top:%dpx"></div>' % (
                n, 40 + (n % 4) * 220, 200 + images * IMAGE_SPACING + n * 300)
        script += (
            "var asked=new IntersectionObserver(function(es){es.forEach(function(e){"
            "if(!e.isIntersecting)return;asked.unobserve(e.target);"
            "fetch('/colour?n='+e.target.dataset.n).then(function(r){return r.text();})"
            ".then(function(c){e.target.style.background=c;});});});"
            "document.querySelectorAll('.box').forEach(function(b){asked.observe(b);});"
        )
    return (
        "<!DOCTYPE html><html><head><title>Fluid %d</title><style>%s</style></head>"
        "<body>%s<div id=g>%s</div>%s<script>%s</script></body></html>"
        % (height, style, before, "".join(cells), after, script)
    ).encode()


def png(width, height, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image(n):
    quarters = [((n * 41) & 255, 200, 40), (30, (n * 67) & 255, 220),
                (230, 90, (n * 29) & 255), ((n * 13) & 255, (n * 7) & 255, 250)]
    def pixel(x, y):
        return quarters[(2 if y >= IMAGE_HEIGHT // 2 else 0) + (1 if x >= IMAGE_WIDTH // 2 else 0)]
    return png(IMAGE_WIDTH, IMAGE_HEIGHT, pixel)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        global count
        count += 1
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        kind = "text/html"
        flag = lambda name: query.get(name, ["0"])[0] == "1"
        try:
            if url.path == "/img":
                time.sleep(IMAGE_DELAY)
                body, kind = image(int(query["n"][0]) & 255), "image/png"
            elif url.path == "/colour":
                time.sleep(IMAGE_DELAY)
                n = int(query["n"][0]) & 255
                body, kind = ("#%02x%02x%02x" % ((n * 97) & 255, 250 - n, (n * 31) & 255)).encode(), "text/plain"
            elif url.path == "/fluid":
                height = min(int(query["h"][0]), 40000)
                images = min(int(query.get("lazy", ["0"])[0]), 100)
                boxes = min(int(query.get("fetched", ["0"])[0]), 100)
                body = fluid_page(height, flag("footer"), flag("scrollheader"), images, boxes)
            else:
                width = min(int(query["w"][0]), 4000)
                height = min(int(query["h"][0]), 40000)
                if url.path not in ("/grid", "/pinned"):
                    raise KeyError(url.path)
                body = page(width, height, url.path == "/pinned")
            status = 200
        except (KeyError, ValueError):
            body, status = b"bad request", 400
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        serverlib.log("GET %s" % self.path)
        if count >= args.max_requests:
            os._exit(0)

    def log_message(self, *a):
        pass


# Threads: the images a page asks for at once are answered together.
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
serverlib.stop_after(args.time_limit)
serverlib.announce(server.server_address[1])
server.serve_forever()
