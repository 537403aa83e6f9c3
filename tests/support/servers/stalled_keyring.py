"""A Secret Service that keeps the caller waiting, as a keyring does while
the desktop asks the user for its password: it owns org.freedesktop.secrets
on the session bus and holds every call made to it. The line "refuse" on
standard input answers every held call, and each later one, with a refusal
(the user cancelled). Prints "READY" once it owns the name, then "HELD" for
each call it holds; stops itself after its time limit."""
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import serverlib  # noqa: E402

args = serverlib.parse_args()
lock = threading.Lock()
held = []
refusing = False
connection = None


def refuse(message):
    reply = Gio.DBusMessage.new_method_error_literal(
        message, "org.freedesktop.DBus.Error.AccessDenied", "The user refused to unlock the keyring.")
    connection.send_message(reply, Gio.DBusSendMessageFlags.NONE)


def on_message(conn, message, incoming):
    if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
        return message
    if message.get_interface() == "org.freedesktop.DBus.Peer":
        return message
    with lock:
        if refusing:
            refuse(message)
        else:
            held.append(message)
            serverlib.log("HELD")
    return None


def read_commands():
    global refusing
    for line in sys.stdin:
        if line.strip() == "refuse":
            with lock:
                refusing = True
                for message in held:
                    refuse(message)
                held.clear()
            serverlib.log("REFUSED")


def acquired(conn, name):
    serverlib.log("READY")


def lost(conn, name):
    sys.stderr.write("stalled_keyring: another Secret Service owns %s\n" % name)
    sys.exit(1)


connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
connection.add_filter(on_message)
Gio.bus_own_name_on_connection(connection, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, acquired, lost)
serverlib.stop_after(args.time_limit)
threading.Thread(target=read_commands, daemon=True).start()
GLib.MainLoop().run()
