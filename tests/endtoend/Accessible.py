#!/usr/bin/python3
"""Finds a control of a running program by what its window shows, through
the desktop's accessibility bus (AT-SPI over D-Bus), and acts on it.

    Accessible.py APP press TEXT [SECONDS]   presses the button named or
                                             tipped TEXT once it shows and
                                             is enabled
    Accessible.py APP check TEXT [SECONDS]   checks the check box TEXT
    Accessible.py APP shows TEXT [SECONDS]   waits until TEXT shows

APP is the application's name. A control is found by its name (its text)
or its description (its tool tip), among what shows, in any of the
program's windows. Exit 0 when done, 1 when the control did not show and
take the action within SECONDS (default 120).
"""
import sys
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
ACTION = "org.a11y.atspi.Action"
PROPERTIES = "org.freedesktop.DBus.Properties"
# Bits of the state set (AT-SPI's StateType).
CHECKED = 4
ENABLED = 8
SENSITIVE = 24
SHOWING = 25
# What each verb acts on.
ROLES = {"press": {"push button"}, "check": {"check box"}, "shows": set()}


def bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(address)


class Node:
    def __init__(self, connection, name, path):
        self.connection = connection
        self.object = connection.get_object(name, path, introspect=False)

    def prop(self, interface, name):
        return self.object.Get(interface, name, dbus_interface=PROPERTIES)

    def text(self):
        return {str(self.prop(ACCESSIBLE, "Name")), str(self.prop(ACCESSIBLE, "Description"))}

    def role(self):
        return str(self.object.GetRoleName(dbus_interface=ACCESSIBLE))

    def states(self):
        words = self.object.GetState(dbus_interface=ACCESSIBLE)
        return {bit + 32 * i for i, word in enumerate(words) for bit in range(32) if word & (1 << bit)}

    def children(self):
        return [Node(self.connection, name, path) for name, path in self.object.GetChildren(dbus_interface=ACCESSIBLE)]

    def act(self, wanted):
        actions = self.object.GetActions(dbus_interface=ACTION)
        names = [str(action[0]).lower() for action in actions]
        index = next((i for i, name in enumerate(names) if name in wanted), 0)
        return bool(self.object.DoAction(index, dbus_interface=ACTION))


def find(connection, app, text, roles):
    """The first showing node of one of the roles (any when empty) named or
    described TEXT in the program's windows."""
    root = Node(connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for program in root.children():
        try:
            if str(program.prop(ACCESSIBLE, "Name")) != app:
                continue
            stack = program.children()
            while stack:
                node = stack.pop()
                try:
                    states = node.states()
                    if SHOWING not in states:
                        continue
                    if text in node.text() and (not roles or node.role() in roles):
                        return node, states
                    stack.extend(node.children())
                except dbus.DBusException:
                    continue  # a control that went while it was read
        except dbus.DBusException:
            continue  # a program that went while it was read
    return None, set()


def main():
    app, verb, text = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120
    deadline = time.monotonic() + seconds
    connection = None
    while time.monotonic() < deadline:
        try:
            connection = connection or bus()
            node, states = find(connection, app, text, ROLES[verb])
            if node is not None:
                enabled = ENABLED in states or SENSITIVE in states
                if verb == "shows":
                    return 0
                if verb == "check" and CHECKED in states:
                    return 0
                if enabled and verb == "press":
                    node.act({"press", "click"})
                    return 0
                if enabled and verb == "check":
                    node.act({"toggle", "press", "click"})
        except dbus.DBusException:
            connection = None  # the bus or the program not there yet
        time.sleep(0.2)
    print(f"{text!r} did not {verb if verb != 'shows' else 'show'} within {seconds:g} s", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
