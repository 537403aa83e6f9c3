"""A server on 127.0.0.1 that accepts every connection and then never sends
a byte (it reads and drops what comes, so a client's request goes out
whole): a service that took the connection and fell silent. With --full it
never accepts at all and fills its queue with connections of its own, so
that further connections wait unanswered for their connect to time out."""
import socket
import threading

import serverlib


def extra(parser):
    parser.add_argument("--full", action="store_true")


args = serverlib.parse_args(extra)
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
if args.full:
    # A short queue, filled by connections of the server's own: the system
    # drops the handshakes of any later connection.
    listener.listen(1)
    fillers = []
    for _ in range(4):
        try:
            fillers.append(socket.create_connection(listener.getsockname(), timeout=0.5))
        except OSError:
            break
else:
    listener.listen(16)
serverlib.stop_after(args.time_limit)
serverlib.announce(listener.getsockname()[1])


def drain(connection):
    try:
        while connection.recv(65536):
            pass
    except OSError:
        pass


while not args.full:
    connection, _ = listener.accept()
    serverlib.log("ACCEPTED")
    threading.Thread(target=drain, args=(connection,), daemon=True).start()
threading.Event().wait()
