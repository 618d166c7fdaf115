#!/usr/bin/python3
"""A status area for the end-to-end tests: a StatusNotifierWatcher and host on the session
bus, as a desktop panel would run it, so that the program's status item registers and its
menu can be opened and chosen over D-Bus; and the desktop's notification service
(org.freedesktop.Notifications), which shows the messages the program posts.

Prints one JSON object per line: {"event": "ready"} once both names are owned,
{"event": "registered", ...} per item, {"event": "notify", "number": N, "app": ...,
"summary": ..., "body": ..., "actions": [...], "timeout": MS} per notification posted (N is
the id the service answers, from 1). Reads commands as JSON lines from standard input and
answers each with {"id": ..., "ok": ..., ...}:
  {"cmd": "menu"}                 opens the item's menu (AboutToShow) and lists its entries
  {"cmd": "click", "label": L}    chooses the entry with that label
  {"cmd": "activate"}             a left click on the item
  {"cmd": "item"}                 the item's tool tip title and icon sizes
  {"cmd": "notification", "number": N}
                                  the player clicks notification N (the last one when no
                                  number is given): ActionInvoked(N, "default"), then
                                  NotificationClosed(N, 2), as a desktop sends them
"""
import json
import sys
import threading

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
CLOSED_BY_PLAYER = 2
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
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
</node>
"""

items = []  # [(bus name, object path)]
notifications = []  # ids answered, in order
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


def on_notifications_method(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        with lock:
            # A replacement keeps the id it replaces; a new one takes the next.
            number = replaces if replaces else len(set(notifications)) + 1
            notifications.append(number)
        emit({"event": "notify", "number": number, "app": app, "icon": icon, "summary": summary,
              "body": body, "actions": actions, "timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (number,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("status_notifier_host", "veltro-e2e", "1", "1.2")))
    else:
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


def click_notification(conn, request):
    with lock:
        if not notifications:
            raise RuntimeError("no notification has been posted")
        number = request.get("number") or notifications[-1]
    conn.emit_signal(None, NOTIFICATIONS_PATH, NOTIFICATIONS, "ActionInvoked",
                     GLib.Variant("(us)", (number, "default")))
    conn.emit_signal(None, NOTIFICATIONS_PATH, NOTIFICATIONS, "NotificationClosed",
                     GLib.Variant("(uu)", (number, CLOSED_BY_PLAYER)))
    conn.flush_sync(None)
    return {"number": number}


def handle(conn, request):
    if request["cmd"] == "notification":
        return click_notification(conn, request)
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
    conn.register_object(NOTIFICATIONS_PATH, node.interfaces[1], on_notifications_method, None, None)
    owned = set()

    def acquired(_conn, name):
        if name == WATCHER:
            conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)
        owned.add(name)
        if owned == {WATCHER, NOTIFICATIONS}:
            emit({"event": "ready"})
            threading.Thread(target=serve_commands, args=(conn, loop), daemon=True).start()

    for name in (WATCHER, NOTIFICATIONS):
        Gio.bus_own_name_on_connection(conn, name, Gio.BusNameOwnerFlags.NONE, acquired,
                                       lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
