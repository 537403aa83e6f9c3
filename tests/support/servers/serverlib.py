"""Common start-up for the test servers: port 0 on 127.0.0.1, the port
printed first, and a time limit after which the server stops by itself."""
import argparse
import os
import socketserver
import ssl
import sys
import threading


def parse_args(extra=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--time-limit", type=float, default=60.0)
    parser.add_argument("--max-requests", type=int, default=100)
    if extra:
        extra(parser)
    return parser.parse_args()


def announce(port):
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def stop_after(seconds):
    timer = threading.Timer(seconds, lambda: os._exit(0))
    timer.daemon = True
    timer.start()


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class TcpServer(socketserver.ThreadingTCPServer):
    """A threading server on 127.0.0.1, port 0; with a certificate and key,
    every connection speaks TLS."""
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, handler, cert=None, key=None):
        self.cert, self.key = cert, key
        super().__init__(("127.0.0.1", 0), handler)

    def get_request(self):
        sock, address = super().get_request()
        if self.cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.cert, self.key)
            sock.settimeout(10)
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                raise
            sock.settimeout(None)
        return sock, address
