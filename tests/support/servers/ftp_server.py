"""FTP server (pyftpdlib) on 127.0.0.1 with one user whose home is --root,
that logs every command it receives ("CMD <command> <argument>", the
password shown as "***") on standard output. With --hold-226 it never
confirms a stored file: the "226" reply is left out (logged as "HELD 226")
and the server falls silent. With --ignore-quit it takes QUIT (logged as
"IGNORED QUIT") and neither answers it nor closes the connection."""
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import serverlib


def extra(parser):
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--hold-226", action="store_true")
    parser.add_argument("--ignore-quit", action="store_true")


args = serverlib.parse_args(extra)
logging.basicConfig(level=logging.CRITICAL)

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")


class Handler(FTPHandler):
    def respond(self, resp, *rest, **named):
        if args.hold_226 and resp.startswith("226"):
            serverlib.log("HELD 226")
            return None
        return super().respond(resp, *rest, **named)

    def ftp_QUIT(self, line):
        if args.ignore_quit:
            serverlib.log("IGNORED QUIT")
            return None
        return super().ftp_QUIT(line)

    def pre_process_command(self, line, cmd, arg):
        serverlib.log("CMD %s %s" % (cmd, "***" if cmd == "PASS" else arg))
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.banner = "test server ready"
server = FTPServer(("127.0.0.1", 0), Handler)
serverlib.stop_after(args.time_limit)
serverlib.announce(server.address[1])
server.serve_forever()
