"""A StatusNotifierWatcher and host of the test's own on the session bus.

It owns org.kde.StatusNotifierWatcher, records the items that register and
calls them the way a desktop panel does: their properties, Activate and
ContextMenu, and their exported dbusmenu. Needs Debian's python3-gi.
"""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import harness  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""


class Watcher:
    def __init__(self):
        self.items = []  # (sender, service) in the order they registered
        self._lock = threading.Lock()
        self._loop = GLib.MainLoop()
        self._thread = None
        self._owner = 0
        self._object = 0
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def start(self):
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self._object = self.bus.register_object(WATCHER_PATH, info, self._on_call, self._on_property, None)
        owned = threading.Event()
        self._owner = Gio.bus_own_name_on_connection(self.bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                                     lambda *_: owned.set(), None)
        self._thread = threading.Thread(target=self._loop.run, daemon=True)
        self._thread.start()
        harness.wait_until(owned.is_set, 10, f"the test's watcher to own {WATCHER}")
        return self

    def stop(self):
        Gio.bus_unown_name(self._owner)
        self.bus.unregister_object(self._object)
        self._loop.quit()
        self._thread.join(10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    def _on_call(self, _bus, sender, _path, _interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            with self._lock:
                self.items.append((sender, parameters.unpack()[0]))
        invocation.return_value(None)

    def _on_property(self, _bus, _sender, _path, _interface, name):
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        with self._lock:
            return GLib.Variant("as", [service for _, service in self.items])

    def registered(self):
        with self._lock:
            return list(self.items)

    def wait_for_item(self, timeout=30):
        """The bus name of the first item that registered."""
        items = harness.wait_until(self.registered, timeout, "a StatusNotifierItem to register with the watcher")
        return items[0][1]

    def call(self, service, path, interface, method, signature=None, args=(), reply=None, timeout=10):
        parameters = GLib.Variant(f"({signature})", tuple(args)) if signature else None
        result = self.bus.call_sync(service, path, interface, method, parameters,
                                    GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                                    int(timeout * 1000), None)
        return result.unpack() if result is not None else None

    def item_properties(self, service):
        return self.call(service, ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll", "s", [ITEM],
                         "(a{sv})")[0]

    def activate(self, service, x=0, y=0):
        self.call(service, ITEM_PATH, ITEM, "Activate", "ii", [x, y])

    def context_menu(self, service, x=0, y=0):
        self.call(service, ITEM_PATH, ITEM, "ContextMenu", "ii", [x, y])

    def menu_layout(self, service, menu_path):
        """(revision, (id, properties, children)) of the whole exported menu."""
        return self.call(service, menu_path, MENU, "GetLayout", "iias", [0, -1, []], "(u(ia{sv}av))")

    def menu_event(self, service, menu_path, item_id, event="clicked"):
        self.call(service, menu_path, MENU, "Event", "isvu", [item_id, event, GLib.Variant("i", 0), 0])

