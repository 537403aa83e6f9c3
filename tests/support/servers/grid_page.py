"""HTTP server of test pages whose cells are coloured by their position:
/grid?w=<width>&h=<height> is a page of exactly that size in cells of 32
pixels; the cell (cx, cy) has the colour of cell_colour(cx, cy).
/pinned?w=<width>&h=<height> is the same page under a header fixed at the
top of the window (HEADER high, the page's width, in HEADER_COLOUR) and with
a side bar (SIDE_WIDTH x SIDE_HEIGHT, in SIDE_COLOUR) that starts under the
header at the left and sticks there while the page scrolls.
/fluid?h=<height> is a grid as wide as the window, with what the query asks
for: a footer fixed to the bottom, a header the script pins once scrolled
(with a transition of so many ms), a sticky header that shrinks or hides a part of itself
once the page has scrolled past a threshold, images loaded as they come
into view by an observer, a scroll listener (at once or once scrolling
stopped) or fading in, images without a reserved height that make the page
grow as they load, and boxes whose colour is fetched as they come into view
(and shown a while later), and a bar fixed to the bottom inside a shadow
root.
The /fluid page may also have a side column fixed to the window's top and
bottom at its left, holding a long list of links, and a table of contents
above its grid, as documentation pages are made.
/table?rows=<n>&cols=<n> is a table wider than the window between two
grids, with a sticky head and foot (each one element) and sticky cells in
its first column.
/rtl?w=<width>&h=<height> is the grid page written right to left.
/inner?h=<height>&mode=div|frame|plain is a page that does not scroll itself:
a grid as wide as the window and <height> high scrolls inside an element as
tall as the window (div), or inside a frame as tall as the window that shows
the address `src` (frame); plain is the grid on its own, as a page.
/feed?rows=<n> is a list of rows FEED_ROW high under an intro, into which the
page's script inserts a row at the top every FEED_EVERY ms once the list's
top has scrolled out of view.
/column?w=<width>&h=<height> is a grid <width> wide (as wide as the window
when 0) and <height> high, written left to right or right to left (dir),
beside a side column COLUMN_WIDTH wide fixed to the window's top and to its
left or right (at), running down the window by its bottom offset or by a
height taken from the window (span=bottom|vh|percent), with a border and
padding of so many pixels (border, padv, padh); its entries wrap.
/bodyscroll?h=<height>&overflow=auto|clip|hidden is a page whose root element does
not scroll and whose body, as tall as the window, scrolls (or clips, or hides
without letting the user scroll) a grid <height> high.
/wrapped?h=<height>&wrap=<kind> is a grid beside a column fixed to the
window's top and bottom, both inside a wrapper whose property (WRAPPERS)
makes it the column's containing block: the column runs down the wrapper and
scrolls with the page.
/offcanvas?h=<height>&hide=<kind> is a grid as wide as the window with a menu
just off its right edge, which the page hides from the user by an overflow
that HIDES names; hide=page also keeps the user from scrolling the page.
/viewtied?h=<height>&kind=minheight|maxheight|sticky is a grid beside a
column whose height the window gives: fixed to the window's top with a
minimum height of the window's, fixed with a maximum height of the window's
and a long list, or sticky at the window's top in a grid layout with the
window's height (under a header `top` high; or of the height `aside`).
/wideheld?w=<width>&h=<height>&hold=sides|width is a grid wider than the
window under a header fixed to the window's top and above a footer fixed to
its bottom, each held at the window's left and right or as wide as the
window, each with text at its left and right, and a button fixed near the
window's bottom right corner.
/zoomed?h=<height>&zoom=<percent>&span=bottom|vh is a grid <height> high
beside a column fixed to the window's top and bottom (or as tall as the
window), the whole body zoomed."""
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
# A bar fixed to the window's bottom inside a component's own tree (shadow
# root): BANNER high under a border BANNER_BORDER high.
BANNER = 60
BANNER_BORDER = 4
BANNER_COLOUR = "#e8e8e8"
BANNER_BORDER_COLOUR = "#303030"
FOOTER_COLOUR = "#0101fe"
IMAGE_WIDTH = 160
IMAGE_HEIGHT = 120
IMAGE_SPACING = 200
IMAGE_DELAY = 0.3


def page(width, height, pinned=False, rtl=False):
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
        "<!DOCTYPE html><html%s><head><title>Grid %dx%d</title><style>%s</style></head>"
        "<body><div id=g>%s</div>%s</body></html>"
        % (" dir=rtl" if rtl else "", width, height, style, "".join(cells), extra)
    ).encode()


# The sticky header of /fluid?shrink= and /fluid?hidepart=: its height,
# the height it shrinks to, and the height of the part it hides.
STICKY_HEADER = 130
SHRUNK_HEADER = 60
HIDDEN_PART = 69
GROWN_IMAGE_HEIGHT = 255
GROW_SPACER = 40
GROW_FOOTER = 100
IMAGE_LOADERS = ("observer", "listener", "debounce", "fade")


def cell_grid(columns, height, name="g", width="100%"):
    """A grid of cells `height` high, as wide as its container (or
    `width`), coloured by their position."""
    rows = (height + CELL - 1) // CELL
    cells = []
    for cy in range(rows):
        for cx in range(columns):
            cells.append('<i style="background:#%02x%02x%02x"></i>' % cell_colour(cx, cy))
    style = (
        "#%s{display:grid;grid-template-columns:repeat(%d,%dpx);grid-auto-rows:%dpx;"
        "width:%s;height:%dpx;overflow:hidden}" % (name, columns, CELL, CELL, width, height)
    )
    return style, "<div id=%s>%s</div>" % (name, "".join(cells))


def sticky_header(threshold, shrink):
    """A sticky header that shrinks to SHRUNK_HEADER, or hides a part of
    itself HIDDEN_PART high, once the page has scrolled past `threshold`."""
    style = (
        "#hdr{position:sticky;top:0;z-index:2;height:%dpx;background:%s;overflow:hidden}"
        "#hdr b{display:block;height:20px;margin:10px 40px;background:#fefe01}"
        "#part{height:%dpx;background:#01a0a0}" % (STICKY_HEADER, HEADER_COLOUR, HIDDEN_PART)
    )
    if shrink:
        # Through its own style, as many such scripts do.
        body = "<div id=hdr><b></b></div>"
        script = (
            "addEventListener('scroll',function(){"
            "document.getElementById('hdr').style.height=scrollY>%d?'%dpx':'';});" % (threshold, SHRUNK_HEADER)
        )
    else:
        style += "#hdr{height:auto}#hdr .top{height:%dpx;overflow:hidden}#hdr.pinned #part{display:none}" % (
            STICKY_HEADER - HIDDEN_PART)
        body = "<div id=hdr><div class=top><b></b></div><div id=part></div></div>"
        script = (
            "addEventListener('scroll',function(){"
            "document.getElementById('hdr').className=scrollY>%d?'pinned':'';});" % threshold
        )
    return style, body, script


def lazy_images(images, loader, delay_ms=None):
    """Images loaded as they come into view, each IMAGE_SPACING below the
    last, by an observer, by a scroll listener (at once, or 150 ms after the
    scrolling stopped), or by an observer with a fade-in once loaded. A
    listener also loads what the page shows when it has loaded. The server
    answers each after `delay_ms` when given."""
    style = (
        "body{position:relative}"
        "img{position:absolute;display:block;width:%dpx;height:%dpx;background:#808080}" % (IMAGE_WIDTH, IMAGE_HEIGHT)
    )
    html = ""
    for n in range(images):
        html += '<img data-src="/img?n=%d%s" style="left:%dpx;top:%dpx">' % (
            n, "" if delay_ms is None else "&d=%d" % delay_ms, 40 + (n % 4) * 220, 100 + n * IMAGE_SPACING)
    if loader in ("observer", "fade"):
        script = (
            "var seen=new IntersectionObserver(function(es){es.forEach(function(e){"
            "if(!e.isIntersecting)return;e.target.src=e.target.dataset.src;seen.unobserve(e.target);});});"
            "document.querySelectorAll('img').forEach(function(i){seen.observe(i);});"
        )
        if loader == "fade":
            style += "img{opacity:0;transition:opacity .5s}img.in{opacity:1}"
            script += (
                "document.querySelectorAll('img').forEach(function(i){"
                "i.addEventListener('load',function(){i.className='in';});});"
            )
        return style, html, script
    script = (
        "function inView(){document.querySelectorAll('img[data-src]').forEach(function(i){"
        "var r=i.getBoundingClientRect();"
        "if(r.bottom>0&&r.top<innerHeight){i.src=i.dataset.src;i.removeAttribute('data-src');}});}"
        "addEventListener('load',inView);"
    )
    if loader == "debounce":
        script += "var later;addEventListener('scroll',function(){clearTimeout(later);later=setTimeout(inView,150);});"
    else:
        script += "addEventListener('scroll',inView);"
    return style, html, script


def growing_images(images):
    """Images without a reserved height, loaded as they come into view and
    GROWN_IMAGE_HEIGHT high once loaded, each above a spacer GROW_SPACER
    high, and a footer GROW_FOOTER high below them: the page grows by
    GROWN_IMAGE_HEIGHT with each."""
    style = (
        "img.g{display:block;width:%dpx;margin-left:40px;background:#808080}"
        ".sp{height:%dpx;background:#a0a0a0}.sp:nth-child(4n){background:#c0c0c0}"
        "#end{height:%dpx;background:%s}" % (IMAGE_WIDTH, GROW_SPACER, GROW_FOOTER, FOOTER_COLOUR)
    )
    html = "<div>"
    for n in range(images):
        html += '<img class=g data-src="/img?n=%d&h=%d"><div class=sp></div>' % (n, GROWN_IMAGE_HEIGHT)
    html += "</div><div id=end></div>"
    script = (
        "var grow=new IntersectionObserver(function(es){es.forEach(function(e){"
        "if(!e.isIntersecting)return;e.target.src=e.target.dataset.src;grow.unobserve(e.target);});});"
        "document.querySelectorAll('img.g').forEach(function(i){grow.observe(i);});"
    )
    return style, html, script


SIDE_LINK = 36
SIDE_STRIPES = 11
SIDE_LINKS = 90
TOC_ENTRY = 24
TOC_ENTRIES = 20


def side_column(width):
    """A column `width` wide fixed to the window's left, top and bottom,
    scrolling its own long list of links, on a ground striped every
    SIDE_STRIPES pixels (no two rows a few apart alike)."""
    style = (
        "body{padding-left:%dpx}"
        "#side{position:fixed;left:0;top:0;bottom:0;width:%dpx;overflow-x:hidden;overflow-y:scroll;"
        "background:repeating-linear-gradient(#d8e0c8 0 4px,#c0ccb0 4px 7px,#e8ecd8 7px 11px);z-index:3}"
        "#side a{display:block;height:%dpx;line-height:%dpx;padding-left:8px;font:14px sans-serif;"
        "color:#203010;border-bottom:1px solid #a0b090;box-sizing:border-box;white-space:nowrap}"
        % (width, width, SIDE_LINK, SIDE_LINK)
    )
    links = "".join('<a href="#m%d">Module %d</a>' % (n, n) for n in range(SIDE_LINKS))
    return style, "<div id=side>%s</div>" % links


def table_of_contents():
    style = (
        "#toc{margin:0;padding:0 0 0 20px;height:%dpx;overflow:hidden;background:#f4f4ec}"
        "#toc li{height:%dpx;line-height:%dpx;font:13px sans-serif;color:#403020}"
        % (TOC_ENTRY * TOC_ENTRIES, TOC_ENTRY, TOC_ENTRY)
    )
    entries = "".join("<li>path.entry%d(path[, options])</li>" % n for n in range(TOC_ENTRIES))
    return style, "<ul id=toc>%s</ul>" % entries


def fluid_page(height, footer, scroll_header, images, boxes, transition=0, shrink=None, hide_part=None,
               loader="observer", grow=0, image_delay=None, box_later=0, banner=False, side=0, toc=False):
    # More columns than any window is wide; the page clips them at its width.
    columns = 4000 // CELL
    top = HEADER if scroll_header else 0
    if shrink is not None or hide_part is not None:
        top = STICKY_HEADER
    if grow:
        top += grow * GROW_SPACER + GROW_FOOTER
    if toc:
        top += TOC_ENTRY * TOC_ENTRIES
    grid_style, grid = cell_grid(columns, height - top)
    style = "html,body{margin:0;padding:0;overflow-x:hidden}i{display:block}" + grid_style
    before, after, script = "", "", ""
    if scroll_header:
        style += (
            "#slot{height:%dpx}#hdr{height:%dpx;background:%s}"
            "#hdr.pinned{position:fixed;left:0;right:0;top:0;z-index:2}" % (HEADER, HEADER, HEADER_COLOUR)
        )
        if transition:
            # The usual shrinking header: every change it makes is eased,
            # over `transition` ms.
            style += "#hdr{transition:all %dms}" % transition
        before = "<div id=slot><div id=hdr></div></div>"
        script += (
            "addEventListener('scroll',function(){"
            "document.getElementById('hdr').className=scrollY>100?'pinned':'';});"
        )
    if shrink is not None or hide_part is not None:
        header_style, before, header_script = sticky_header(shrink if shrink is not None else hide_part,
                                                            shrink is not None)
        style += header_style
        script += header_script
    if toc:
        toc_style, toc_html = table_of_contents()
        style += toc_style
        before += toc_html
    if side:
        side_style, side_html = side_column(side)
        style += side_style
        before = side_html + before
    if grow:
        grow_style, grow_html, grow_script = growing_images(grow)
        style += grow_style
        after += grow_html
        script += grow_script
    if footer:
        style += "#foot{position:fixed;left:0;right:0;bottom:0;height:%dpx;background:%s;z-index:3}" % (
            FOOTER, FOOTER_COLOUR)
        after += "<div id=foot></div>"
    if banner:
        after += "<div id=bannerhost></div>"
        script += (
            "document.getElementById('bannerhost').attachShadow({mode:'open'}).innerHTML="
            "'<div style=\"position:fixed;left:0;right:0;bottom:0;height:%dpx;background:%s;"
            "border-top:%dpx solid %s;z-index:4\"></div>';" % (BANNER, BANNER_COLOUR, BANNER_BORDER,
                                                              BANNER_BORDER_COLOUR))
    if images:
        image_style, image_html, image_script = lazy_images(images, loader, image_delay)
        style += image_style
        after += image_html
        script += image_script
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
            ".then(function(c){setTimeout(function(){e.target.style.background=c;},%d);});});});"
            "document.querySelectorAll('.box').forEach(function(b){asked.observe(b);});" % box_later
        )
    return (
        "<!DOCTYPE html><html><head><title>Fluid %d</title><style>%s</style></head>"
        "<body>%s%s%s<script>%s</script></body></html>"
        % (height, style, before, grid, after, script)
    ).encode()


def inner_page(height, mode, src):
    """A page as tall as the window that does not scroll: its content, a
    grid `height` high, scrolls inside a div, or inside a frame showing
    `src`; or that grid as a page of its own."""
    columns = 4000 // CELL
    grid_style, grid = cell_grid(columns, height)
    style = "i{display:block}" + grid_style
    if mode == "plain":
        style += "html,body{margin:0;padding:0;overflow-x:hidden}"
        body = grid
    else:
        style += "html,body{margin:0;padding:0;height:100%;overflow:hidden}"
        if mode == "div":
            style += "#s{height:100%;overflow:auto}"
            body = "<div id=s>%s</div>" % grid
        else:
            style += "iframe{display:block;border:0;width:100%;height:100%}"
            body = '<iframe src="%s"></iframe>' % src.replace('"', "")
    return (
        "<!DOCTYPE html><html><head><title>Inner %s</title><style>%s</style></head><body>%s</body></html>"
        % (mode, style, body)
    ).encode()


FEED_INTRO = 300
FEED_ROW = 41
FEED_FOOTER = 100
FEED_EVERY = 250


def feed_page(rows):
    """A list of `rows` rows FEED_ROW high, alike but for their text, under
    an intro; the script inserts a row at the list's top every FEED_EVERY ms
    once the list's top is above the window."""
    style = (
        "html,body{margin:0;padding:0}#intro{height:%dpx;background:#304070}"
        "#feed{margin:0;padding:0;list-style:none}"
        "#feed li{height:%dpx;box-sizing:border-box;border-bottom:1px solid #b0b0b0;padding:12px 0 0 24px;"
        "font:13px sans-serif;line-height:16px;color:#202020;background:#fafafa}"
        "#end{height:%dpx;background:%s}" % (FEED_INTRO, FEED_ROW, FEED_FOOTER, FOOTER_COLOUR)
    )
    items = "".join("<li>Post %d</li>" % n for n in range(rows))
    script = (
        "var added=0;setInterval(function(){var f=document.getElementById('feed');"
        "if(f.getBoundingClientRect().top>=0)return;"
        "var li=document.createElement('li');li.textContent='New '+(++added);f.insertBefore(li,f.firstChild);},%d);"
        % FEED_EVERY
    )
    return (
        "<!DOCTYPE html><html><head><title>Feed %d</title><style>%s</style></head>"
        "<body><div id=intro></div><ul id=feed>%s</ul><div id=end></div><script>%s</script></body></html>"
        % (rows, style, items, script)
    ).encode()


COLUMN_WIDTH = 200
COLUMN_ENTRIES = 40
COLUMN_SPANS = ("bottom", "vh", "percent")


def column_page(width, height, rtl, right, span, border, pad_v, pad_h):
    """A grid beside a side column fixed to the window's top: see /column."""
    columns = (width or 4000) // CELL + 1
    grid_style, grid = cell_grid(columns, height, width="%dpx" % width if width else "100%")
    style = "html,body{margin:0;padding:0}i{display:block}" + grid_style
    if span == "percent":
        style += "html,body{height:100%}"
    extent = {"bottom": "bottom:0", "vh": "height:100vh", "percent": "height:100%"}[span]
    style += (
        "#col{position:fixed;top:0;%s:0;%s;width:%dpx;overflow-y:auto;z-index:3;"
        "border:%dpx solid #384858;padding:%dpx %dpx;"
        "background:repeating-linear-gradient(#d8e0c8 0 4px,#c0ccb0 4px 7px,#e8ecd8 7px 11px)}"
        "#col a{display:block;font:14px sans-serif;line-height:18px;padding:6px 0;color:#203010;"
        "border-bottom:1px solid #a0b090}"
        % ("right" if right else "left", extent, COLUMN_WIDTH, border, pad_v, pad_h)
    )
    entries = "".join('<a href="#m%d">Module %d: reading and writing its files</a>' % (n, n)
                      for n in range(COLUMN_ENTRIES))
    return (
        "<!DOCTYPE html><html%s><head><title>Column %s</title><style>%s</style></head>"
        "<body>%s<div id=col>%s</div></body></html>"
        % (" dir=rtl" if rtl else "", span, style, grid, entries)
    ).encode()


def body_scroll_page(height, overflow):
    """A page whose root element does not scroll, its body as tall as the
    window scrolling (or clipping) a grid `height` high."""
    columns = 4000 // CELL
    grid_style, grid = cell_grid(columns, height)
    style = ("html{overflow:hidden;height:100%%}body{margin:0;padding:0;overflow:%s;height:100%%}i{display:block}"
             % overflow) + grid_style
    return (
        "<!DOCTYPE html><html><head><title>Body %s</title><style>%s</style></head><body>%s</body></html>"
        % (overflow, style, grid)
    ).encode()


# The ground of the columns below: striped every 11 pixels, so that no two
# rows a few apart look alike.
STRIPED_GROUND = "repeating-linear-gradient(#d8e0c8 0 4px,#c0ccb0 4px 7px,#e8ecd8 7px 11px)"
HELD_WIDTH = 220
HELD_LINK = 36
HELD_LINKS = 90


def link_list(name, count):
    """A list of `count` links HELD_LINK high, styled for the element `name`."""
    style = (
        "#%s a{display:block;height:%dpx;line-height:%dpx;padding-left:8px;font:14px sans-serif;"
        "color:#203010;border-bottom:1px solid #a0b090;box-sizing:border-box;white-space:nowrap}"
        % (name, HELD_LINK, HELD_LINK)
    )
    return style, "".join('<a href="#m%d">Module %d</a>' % (n, n) for n in range(count))


# What makes a wrapper the containing block of the fixed elements in it.
WRAPPERS = {
    "transform": "transform:translateZ(0)",
    "willchange": "will-change:transform",
    "filter": "filter:brightness(1)",
    "paint": "contain:paint",
    "perspective": "perspective:1000px",
    "backdrop": "backdrop-filter:brightness(1)",
}


def wrapped_page(height, wrap):
    """A grid `height` high beside a column fixed to the window's top and
    bottom, both in a wrapper with the property WRAPPERS[wrap]."""
    columns = 4000 // CELL
    grid_style, grid = cell_grid(columns, height)
    links_style, links = link_list("col", 30)
    style = (
        "html,body{margin:0;padding:0;overflow-x:hidden}i{display:block}" + grid_style + links_style +
        "#wrap{%s}#main{margin-left:%dpx}"
        "#col{position:fixed;top:0;bottom:0;left:0;width:%dpx;overflow:hidden;background:%s;z-index:3}"
        % (WRAPPERS[wrap], HELD_WIDTH, HELD_WIDTH, STRIPED_GROUND)
    )
    return (
        "<!DOCTYPE html><html><head><title>Wrapped %s</title><style>%s</style></head>"
        "<body><div id=wrap><div id=col>%s</div><div id=main>%s</div></div></body></html>"
        % (wrap, style, links, grid)
    ).encode()


MENU_WIDTH = 320
# How the page hides what lies off the window's right edge: the overflow of
# the body (which the window takes over while the root element's is
# visible), of both, or the root element's clipped.
HIDES = {
    "body": "body{overflow-x:hidden}",
    "both": "html,body{overflow-x:hidden}",
    "rootclip": "html{overflow-x:clip}",
    "bodyclip": "body{overflow-x:clip}",
    "page": "html{height:100%}body{overflow:hidden;height:100%}",
}


def off_canvas_page(height, hide):
    """A grid as wide as the window and `height` high with a menu
    MENU_WIDTH wide just off the window's right edge."""
    columns = 4000 // CELL
    grid_style, grid = cell_grid(columns, height)
    links_style, links = link_list("menu", 20)
    style = (
        "html,body{margin:0;padding:0}i{display:block}body{position:relative}" + grid_style + links_style +
        "#menu{position:absolute;top:0;left:100%%;width:%dpx;height:100%%;background:#203040}"
        "#menu a{color:#f0f0f0}" % MENU_WIDTH + HIDES[hide]
    )
    return (
        "<!DOCTYPE html><html><head><title>Off canvas %s</title><style>%s</style></head>"
        "<body>%s<nav id=menu>%s</nav></body></html>" % (hide, style, grid, links)
    ).encode()


VIEW_TIED = ("minheight", "maxheight", "sticky")


def view_tied_page(height, kind, top, aside):
    """A grid `height` high beside a column whose height the window gives:
    see /viewtied."""
    columns = 4000 // CELL
    style = "html,body{margin:0;padding:0;overflow-x:hidden}i{display:block}"
    if kind == "sticky":
        grid_style, grid = cell_grid(columns, height - top)
        links_style, links = link_list("col", HELD_LINKS)
        style += grid_style + links_style + (
            "#top{height:%dpx;background:%s}#layout{display:grid;grid-template-columns:%dpx 1fr}"
            "#col{position:sticky;top:0;height:%s;overflow:hidden;background:%s}"
            % (top, HEADER_COLOUR, HELD_WIDTH, aside or "100vh", STRIPED_GROUND)
        )
        body = "%s<div id=layout><div id=col>%s</div><div>%s</div></div>" % (
            "<div id=top></div>" if top else "", links, grid)
    else:
        grid_style, grid = cell_grid(columns, height)
        links_style, links = link_list("col", 10 if kind == "minheight" else HELD_LINKS)
        extent = "min-height:100vh" if kind == "minheight" else "max-height:100vh;overflow:auto"
        style += grid_style + links_style + (
            "#main{margin-left:%dpx}#col{position:fixed;top:0;left:0;width:%dpx;%s;background:%s;z-index:3}"
            % (HELD_WIDTH, HELD_WIDTH, extent, STRIPED_GROUND)
        )
        body = "<div id=col>%s</div><div id=main>%s</div>" % (links, grid)
    return (
        "<!DOCTYPE html><html><head><title>View tied %s</title><style>%s</style></head><body>%s</body></html>"
        % (kind, style, body)
    ).encode()


BAR_HEIGHT = 60
BUTTON = (120, 40)


def wide_held_page(width, height, hold):
    """A grid `width` x `height` under a header and above a footer fixed to
    the window, each held at its left and right (sides) or as wide as it
    (width), and a button fixed near its bottom right corner."""
    columns = width // CELL + 1
    grid_style, grid = cell_grid(columns, height, width="%dpx" % width)
    across = "left:0;right:0" if hold == "sides" else "width:100%"
    style = (
        "html,body{margin:0;padding:0}i{display:block}" + grid_style +
        ".bar{position:fixed;%s;height:%dpx;background:#283848;color:#f0f0e0;font:18px sans-serif;"
        "line-height:%dpx;z-index:3}.bar b{padding:0 20px}.bar span{float:right;padding:0 20px}"
        "#hdr{top:0}#foot{bottom:0}"
        "#button{position:fixed;right:20px;bottom:20px;width:%dpx;height:%dpx;background:#c03020;z-index:4}"
        % (across, BAR_HEIGHT, BAR_HEIGHT, BUTTON[0], BUTTON[1])
    )
    return (
        "<!DOCTYPE html><html><head><title>Wide held %s</title><style>%s</style></head>"
        "<body>%s<div class=bar id=hdr><span>Docs Blog About</span><b>Site title</b></div>"
        "<div class=bar id=foot><span>Contact</span><b>Footer notes</b></div><div id=button></div></body></html>"
        % (hold, style, grid)
    ).encode()


def zoomed_page(height, zoom, span):
    """A grid `height` high beside a column fixed to the window's top and
    bottom (span=bottom) or as tall as the window (span=vh), the body zoomed
    by `zoom` percent."""
    columns = 4000 // CELL
    grid_style, grid = cell_grid(columns, height)
    links_style, links = link_list("col", 30)
    extent = "bottom:0" if span == "bottom" else "height:100vh"
    style = (
        "html,body{margin:0;padding:0;overflow-x:hidden}body{zoom:%d%%}i{display:block}" % zoom +
        grid_style + links_style +
        "#main{margin-left:%dpx}#col{position:fixed;top:0;left:0;%s;width:%dpx;overflow:hidden;background:%s;"
        "z-index:3}" % (HELD_WIDTH, extent, HELD_WIDTH, STRIPED_GROUND)
    )
    return (
        "<!DOCTYPE html><html><head><title>Zoomed %d</title><style>%s</style></head>"
        "<body><div id=col>%s</div><div id=main>%s</div></body></html>" % (zoom, style, links, grid)
    ).encode()


TABLE_ROW = 40
TABLE_COLUMN = 100
TABLE_GRID = 400


def table_page(rows, columns):
    """A grid TABLE_GRID high, a table of `rows` rows of `columns` cells
    TABLE_COLUMN x TABLE_ROW with a head and a foot, and another grid: the
    head and the foot are each one sticky element, the cells of the first
    column stick at the left."""
    grid_columns = columns * TABLE_COLUMN // CELL
    width = "%dpx" % (columns * TABLE_COLUMN)
    top_style, top_grid = cell_grid(grid_columns, TABLE_GRID, "g1", width)
    end_style, end_grid = cell_grid(grid_columns, TABLE_GRID, "g2", width)
    style = (
        "html,body{margin:0;padding:0}i{display:block}" + top_style + end_style +
        "table{border-collapse:collapse;border-spacing:0;table-layout:fixed;width:%dpx}"
        "td,th{width:%dpx;height:%dpx;padding:0;border:0;font:12px sans-serif}"
        "thead{position:sticky;top:0;background:#203060;color:#fff}"
        "tfoot{position:sticky;bottom:0;background:#602030;color:#fff}"
        "tbody td:first-child{position:sticky;left:0;background:#e0c020;z-index:1}"
        "thead th:first-child,tfoot th:first-child{background:#40a040}"
        % (columns * TABLE_COLUMN, TABLE_COLUMN, TABLE_ROW)
    )
    def cells(tag, row, colour):
        return "".join("<%s%s>%s %d/%d</%s>" % (
            tag, colour(row, column), tag, row, column, tag) for column in range(columns))
    body_colour = lambda row, column: (
        "" if column == 0 else ' style="background:#%02x%02x%02x"' % cell_colour(column * 3, row))
    plain = lambda row, column: ""
    table = "<table><thead><tr>%s</tr></thead><tbody>%s</tbody><tfoot><tr>%s</tr></tfoot></table>" % (
        cells("th", 0, plain),
        "".join("<tr>%s</tr>" % cells("td", row, body_colour) for row in range(1, rows + 1)),
        cells("th", rows + 1, plain))
    return (
        "<!DOCTYPE html><html><head><title>Table %dx%d</title><style>%s</style></head>"
        "<body>%s%s%s</body></html>" % (rows, columns, style, top_grid, table, end_grid)
    ).encode()


def png(width, height, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image(n, height=IMAGE_HEIGHT):
    quarters = [((n * 41) & 255, 200, 40), (30, (n * 67) & 255, 220),
                (230, 90, (n * 29) & 255), ((n * 13) & 255, (n * 7) & 255, 250)]
    def pixel(x, y):
        return quarters[(2 if y >= height // 2 else 0) + (1 if x >= IMAGE_WIDTH // 2 else 0)]
    return png(IMAGE_WIDTH, height, pixel)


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
                time.sleep(max(0, min(int(query.get("d", [str(int(IMAGE_DELAY * 1000))])[0]), 3000)) / 1000)
                height = max(2, min(int(query.get("h", [str(IMAGE_HEIGHT)])[0]), 1000))
                body, kind = image(int(query["n"][0]) & 255, height), "image/png"
            elif url.path == "/colour":
                time.sleep(IMAGE_DELAY)
                n = int(query["n"][0]) & 255
                body, kind = ("#%02x%02x%02x" % ((n * 97) & 255, 250 - n, (n * 31) & 255)).encode(), "text/plain"
            elif url.path == "/fluid":
                height = min(int(query["h"][0]), 40000)
                images = min(int(query.get("lazy", ["0"])[0]), 100)
                boxes = min(int(query.get("fetched", ["0"])[0]), 100)
                threshold = lambda name: int(query[name][0]) if name in query else None
                loader = query.get("loader", ["observer"])[0]
                if loader not in IMAGE_LOADERS:
                    raise KeyError(loader)
                body = fluid_page(height, flag("footer"), flag("scrollheader"), images, boxes,
                                  transition=min(int(query.get("transition", ["0"])[0]), 10000),
                                  shrink=threshold("shrink"),
                                  hide_part=threshold("hidepart"), loader=loader,
                                  grow=min(int(query.get("grow", ["0"])[0]), 100),
                                  image_delay=threshold("imagedelay"),
                                  box_later=min(int(query.get("later", ["0"])[0]), 1000),
                                  banner=flag("banner"),
                                  side=min(int(query.get("side", ["0"])[0]), 1000), toc=flag("toc"))
            elif url.path == "/inner":
                mode = query.get("mode", ["div"])[0]
                if mode not in ("div", "frame", "plain"):
                    raise KeyError(mode)
                body = inner_page(min(int(query["h"][0]), 40000), mode, query.get("src", [""])[0])
            elif url.path == "/column":
                span = query.get("span", ["bottom"])[0]
                direction = query.get("dir", ["ltr"])[0]
                side = query.get("at", ["left"])[0]
                if span not in COLUMN_SPANS or direction not in ("ltr", "rtl") or side not in ("left", "right"):
                    raise KeyError(span)
                number = lambda name, most: max(0, min(int(query.get(name, ["0"])[0]), most))
                body = column_page(number("w", 4000), max(1, number("h", 40000)), direction == "rtl",
                                   side == "right", span, number("border", 50), number("padv", 100),
                                   number("padh", 100))
            elif url.path == "/bodyscroll":
                overflow = query.get("overflow", ["auto"])[0]
                if overflow not in ("auto", "clip", "hidden"):
                    raise KeyError(overflow)
                body = body_scroll_page(max(1, min(int(query["h"][0]), 40000)), overflow)
            elif url.path == "/wrapped":
                body = wrapped_page(max(1, min(int(query["h"][0]), 40000)), query["wrap"][0])
            elif url.path == "/offcanvas":
                body = off_canvas_page(max(1, min(int(query["h"][0]), 40000)), query["hide"][0])
            elif url.path == "/viewtied":
                kind = query["kind"][0]
                if kind not in VIEW_TIED:
                    raise KeyError(kind)
                aside = query.get("aside", [""])[0]
                if aside and not aside.isdigit():
                    raise ValueError(aside)
                body = view_tied_page(max(1, min(int(query["h"][0]), 40000)), kind,
                                      max(0, min(int(query.get("top", ["0"])[0]), 1000)),
                                      aside + "px" if aside else "")
            elif url.path == "/wideheld":
                hold = query.get("hold", ["sides"])[0]
                if hold not in ("sides", "width"):
                    raise KeyError(hold)
                body = wide_held_page(max(1, min(int(query["w"][0]), 4000)), max(1, min(int(query["h"][0]), 40000)),
                                      hold)
            elif url.path == "/zoomed":
                span = query.get("span", ["bottom"])[0]
                if span not in ("bottom", "vh"):
                    raise KeyError(span)
                body = zoomed_page(max(1, min(int(query["h"][0]), 40000)),
                                   max(50, min(int(query.get("zoom", ["125"])[0]), 300)), span)
            elif url.path == "/feed":
                body = feed_page(min(int(query["rows"][0]), 1000))
            elif url.path == "/table":
                body = table_page(min(int(query["rows"][0]), 500), min(int(query["cols"][0]), 60))
            else:
                width = min(int(query["w"][0]), 4000)
                height = min(int(query["h"][0]), 40000)
                if url.path not in ("/grid", "/pinned", "/rtl"):
                    raise KeyError(url.path)
                body = page(width, height, url.path == "/pinned", url.path == "/rtl")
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
