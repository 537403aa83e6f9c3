"""A desktop portal's file chooser on a private D-Bus bus, for the tests of
the program's portal client. It owns org.freedesktop.portal.Desktop, prints
READY once it does, prints every OpenFile and SaveFile call as a JSON line
"CALL {...}" and answers it on the request object as the answer argument
says:

  choose URI [FILTER]  response 0 with the URI (and the filter of that name
                       as the chosen filter)
  cancel               response 1
  vanish               gives up its bus name and answers nothing
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

import serverlib


def extra(parser):
    parser.add_argument("--bus", required=True)
    parser.add_argument("--version", type=int, default=3)
    parser.add_argument("answer", nargs="+")


args = serverlib.parse_args(extra)
serverlib.stop_after(args.time_limit)
DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(args.bus)
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"


def plain(value):
    """D-Bus values as JSON can carry them; a byte array as its text."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "replace")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32, dbus.UInt64, dbus.Int64, dbus.Byte)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Chooser(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, PATH)
        self.calls = 0

    def handle(self, method, sender, parent, title, options):
        self.calls += 1
        serverlib.log("CALL " + json.dumps({"method": method, "parent": str(parent), "title": str(title),
                                            "options": plain(options)}))
        token = str(options.get("handle_token", "t%d" % self.calls))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        request = Request(bus, path)
        mode = args.answer[0]
        if mode == "vanish":
            GLib.timeout_add(50, lambda: bus.release_name("org.freedesktop.portal.Desktop") and False)
        else:
            def answer():
                if mode == "cancel":
                    request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
                    return False
                results = {"uris": dbus.Array([args.answer[1]], signature="s")}
                if len(args.answer) > 2:
                    for f in options.get("filters", []):
                        if str(f[0]) == args.answer[2]:
                            results["current_filter"] = f
                request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
                return False
            GLib.timeout_add(50, answer)
        return dbus.ObjectPath(path)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.handle("OpenFile", sender, parent, title, options)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.handle("SaveFile", sender, parent, title, options)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == CHOOSER and name == "version":
            return dbus.UInt32(args.version)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")


chooser = Chooser()
bus.request_name("org.freedesktop.portal.Desktop")
serverlib.log("READY")
GLib.MainLoop().run()
