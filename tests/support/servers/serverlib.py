"""Common start-up for the test servers: port 0 on 127.0.0.1, the port
printed first, and a time limit after which the server stops by itself."""
import argparse
import os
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
