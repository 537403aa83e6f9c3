"""Another process on the program's message bus, written from the wire
format alone, so the tests check the format and not only our own code.

listen PATH MODE     binds a stream socket at PATH and prints READY, then
                     reply:   answers each request with its receipt and the
                              payload's length, and prints "GOT <name> <payload>"
                     receipt: gives each request its receipt, prints "GOT ..."
                              and never answers
                     drop:    reads each request whole and hangs up without
                              a receipt, printing "DROPPED <name>"
                     hang:    accepts and never answers
                     stale:   exits at once and leaves the socket file behind
send PATH NAME DATA  sends one request, prints "RESULT <n>" or "NOREPLY"
raw PATH HEX         sends the bytes, prints "REPLY <hex>" of what came back
"""
import os
import socket
import struct
import sys

import serverlib


def extra(parser):
    parser.add_argument("command")
    parser.add_argument("path")
    parser.add_argument("rest", nargs="*")


args = serverlib.parse_args(extra)
serverlib.stop_after(args.time_limit)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def serve(mode):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(args.path)
    os.chmod(args.path, 0o600)
    s.listen(4)
    serverlib.log("READY")
    if mode == "stale":
        os._exit(0)
    held = []
    count = 0
    while count < args.max_requests:
        conn, _ = s.accept()
        if mode == "hang":
            held.append(conn)
            continue
        try:
            head = read_exact(conn, 8)
            assert head[:4] == b"OLB1"
            (name_size,) = struct.unpack("<I", head[4:])
            name = read_exact(conn, name_size).decode()
            (payload_size,) = struct.unpack("<I", read_exact(conn, 4))
            payload = read_exact(conn, payload_size)
            if mode == "drop":
                serverlib.log("DROPPED %s" % name)
            else:
                conn.sendall(b"OLR1")
                if mode == "reply":
                    conn.sendall(b"OLA1" + struct.pack("<q", len(payload)))
                serverlib.log("GOT %s %s" % (name, payload.decode(errors="replace")))
        except (EOFError, AssertionError):
            serverlib.log("BAD")
        if mode == "receipt":
            held.append(conn)
        else:
            conn.close()
        count += 1
    os.unlink(args.path)


def connect():
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.settimeout(10)
    c.connect(args.path)
    return c


if args.command == "listen":
    serve(args.rest[0])
elif args.command == "send":
    name, payload = args.rest[0].encode(), args.rest[1].encode()
    c = connect()
    c.sendall(b"OLB1" + struct.pack("<I", len(name)) + name + struct.pack("<I", len(payload)) + payload)
    try:
        reply = read_exact(c, 16)
        assert reply[:8] == b"OLR1OLA1"
        serverlib.log("RESULT %d" % struct.unpack("<q", reply[8:])[0])
    except (EOFError, AssertionError):
        serverlib.log("NOREPLY")
elif args.command == "raw":
    c = connect()
    c.sendall(bytes.fromhex(args.rest[0]))
    reply = b""
    try:
        while True:
            chunk = c.recv(64)
            if not chunk:
                break
            reply += chunk
    except socket.timeout:
        pass
    serverlib.log("REPLY %s" % reply.hex())
