"""Stands in for the desktop portal's Inhibit or for the login manager on a bus
of the test's own, and writes each thing that happens as one JSON line.

    sleep_peer.py BUS_ADDRESS portal|login-manager LOG_FILE

Lines: {"ready": true} once the name is owned; for the portal
{"call": "Inhibit", "window", "flags", "reason", "handle"} and
{"call": "Close", "handle"}; for the login manager
{"call": "Inhibit", "what", "who", "why", "mode", "lock"} and
{"call": "Released", "lock"} when every copy of that lock's descriptor is closed.
Ends on SIGTERM.
"""

import json
import os
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
LOGIN_MANAGER = "org.freedesktop.login1"


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def __call__(self, **entry):
        self.file.write(json.dumps(entry) + "\n")
        self.file.flush()


class Request(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.path, self.log = path, log

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        self.log(call="Close", handle=self.path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus, self.log, self.count = bus, log, 0
        self.requests = []

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender):
        self.count += 1
        path = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/inhibit{self.count}"
        self.requests.append(Request(self.bus, path, self.log))
        self.log(call="Inhibit", window=str(window), flags=int(flags), reason=str(options.get("reason", "")),
                 handle=path)
        return dbus.ObjectPath(path)


class LoginManager(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/login1")
        self.log, self.count = log, 0

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        self.count += 1
        lock = self.count
        read_end, write_end = os.pipe()

        def released(fd, _condition):
            self.log(call="Released", lock=lock)
            os.close(fd)
            return False

        # The read end hangs up once no copy of the write end is left open.
        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, released)
        self.log(call="Inhibit", what=str(what), who=str(who), why=str(why), mode=str(mode), lock=lock)
        handed = dbus.types.UnixFd(write_end)  # holds a copy of its own
        os.close(write_end)
        return handed


def main():
    address, kind, log_path = sys.argv[1:4]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    log = Log(log_path)
    name = dbus.service.BusName(PORTAL if kind == "portal" else LOGIN_MANAGER, bus, do_not_queue=True)
    service = (Portal if kind == "portal" else LoginManager)(bus, log)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    log(ready=True)
    loop.run()
    del name, service


if __name__ == "__main__":
    main()
