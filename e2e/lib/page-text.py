#!/usr/bin/env python3
"""What the orvane-brimlow window shows, as its accessibility tree tells it (AT-SPI).

    python3 page-text.py

Run on the program's session bus (DBUS_SESSION_BUS_ADDRESS), where the window's toolkit and
its web view publish their trees. Writes one JSON array a line per node that has a name or a
text, in document order: [depth, role, name, text]. Writes nothing while the program has not
published its tree yet.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def walk(node, depth):
    role, name, text = node.get_role_name(), node.get_name() or "", text_of(node)
    if name or text:
        print(json.dumps([depth, role, name, text]))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "orvane-brimlow":
            walk(app, 0)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
