#!/usr/bin/python3
"""A status area for the end-to-end tests: a StatusNotifierWatcher and host on the session
bus, as a desktop panel would run it, so that the program's status item registers and its
menu can be opened and chosen over D-Bus.

Prints one JSON object per line: {"event": "ready"} once the watcher's name is owned,
{"event": "registered", ...} per item. Reads commands as JSON lines from standard input and
answers each with {"id": ..., "ok": ..., ...}:
  {"cmd": "menu"}                 opens the item's menu (AboutToShow) and lists its entries
  {"cmd": "click", "label": L}    chooses the entry with that label
  {"cmd": "activate"}             a left click on the item
  {"cmd": "item"}                 the item's tool tip title and icon sizes
"""
import json
import sys
import threading

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
INTROSPECTION = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []  # [(bus name, object path)]
lock = threading.Lock()
write_lock = threading.Lock()


def emit(obj):
    with write_lock:
        sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
        sys.stdout.flush()


def on_method(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        # An item names either its bus name or, on the sender's connection, its path.
        bus, obj = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        with lock:
            items.append((bus, obj))
        conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                         GLib.Variant("(s)", (bus + obj,)))
        emit({"event": "registered", "service": bus, "path": obj})
    invocation.return_value(None)


def on_property(conn, sender, path, iface, name):
    with lock:
        registered = [b + o for b, o in items]
    return {
        "RegisteredStatusNotifierItems": GLib.Variant("as", registered),
        "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
        "ProtocolVersion": GLib.Variant("i", 0),
    }.get(name)


def call(conn, bus, path, iface, method, args, reply):
    return conn.call_sync(bus, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                          Gio.DBusCallFlags.NONE, 10000, None).unpack()


def prop(conn, bus, path, iface, name):
    (value,) = call(conn, bus, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (iface, name)), "(v)")
    return value


def entries(conn, bus, menu):
    _, layout = call(conn, bus, menu, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                     "(u(ia{sv}av))")
    out = []
    for child in layout[2]:
        number, props, _ = child
        out.append({
            "id": number,
            "label": props.get("label", ""),
            "type": props.get("type", "standard"),
            "enabled": props.get("enabled", True),
            "visible": props.get("visible", True),
        })
    return out


def handle(conn, request):
    with lock:
        if not items:
            raise RuntimeError("no item has registered")
        bus, path = items[-1]
    cmd = request["cmd"]
    if cmd == "item":
        tip = prop(conn, bus, path, ITEM, "ToolTip")
        pixmaps = prop(conn, bus, path, ITEM, "IconPixmap")
        return {"title": tip[2], "sizes": [[w, h] for w, h, _ in pixmaps]}
    if cmd == "activate":
        call(conn, bus, path, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)), None)
        return {}
    menu = prop(conn, bus, path, ITEM, "Menu")
    if cmd == "menu":
        call(conn, bus, menu, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        return {"entries": entries(conn, bus, menu)}
    if cmd == "click":
        found = [e for e in entries(conn, bus, menu) if e["label"] == request["label"]]
        if not found:
            raise RuntimeError("no entry " + request["label"])
        call(conn, bus, menu, MENU, "Event",
             GLib.Variant("(isvu)", (found[0]["id"], "clicked", GLib.Variant("i", 0), 0)), None)
        return {}
    raise RuntimeError("unknown command " + cmd)


def serve_commands(conn, loop):
    for line in sys.stdin:
        if not line.strip():
            continue
        request = json.loads(line)
        try:
            emit({"id": request.get("id"), "ok": True, **handle(conn, request)})
        except Exception as error:  # the test reads the failure from the answer
            emit({"id": request.get("id"), "ok": False, "error": str(error)})
    GLib.idle_add(loop.quit)


def main():
    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    conn.register_object("/StatusNotifierWatcher", node.interfaces[0], on_method, on_property, None)

    def acquired(*_):
        conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)
        emit({"event": "ready"})
        threading.Thread(target=serve_commands, args=(conn, loop), daemon=True).start()

    Gio.bus_own_name_on_connection(conn, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
