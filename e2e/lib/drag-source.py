#!/usr/bin/env python3
"""A drag source of the tests' own: a small GTK 3 window that offers one URI as text/uri-list.

    python3 drag-source.py URI X Y

The window sits at X, Y (the screen has no window manager to move it) and is one label wide; a
drag started on it offers URI. Each step of the drag is one line on standard output, so a test
waits for the state it needs instead of a time:

    ready X Y WIDTH HEIGHT   the window is mapped there and takes the pointer
    begin                    the drag started (the pointer moved far enough with the button down)
    accepted                 the window under the pointer takes the drop, as a copy
    refused                  the window under the pointer stopped taking it
    sent                     the drop target asked for the data, and got URI
    end                      the drag is over (after "sent" on a drop that was taken)

It ends when standard input closes.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    uri, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="  drag me  "))
    box.set_size_request(160, 80)
    window.add(box)

    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def on_data_get(_widget, _context, data, _info, _time):
        data.set_uris([uri])
        say("sent")

    def on_begin(_widget, context):
        say("begin")
        accepted = [False]

        # The target's answer to each position reaches the source as the action chosen.
        def on_action(ctx, _action):
            now = ctx.get_selected_action() == Gdk.DragAction.COPY and ctx.get_dest_window()
            if bool(now) != accepted[0]:
                accepted[0] = bool(now)
                say("accepted" if now else "refused")

        context.connect("action-changed", on_action)

    box.connect("drag-data-get", on_data_get)
    box.connect("drag-begin", on_begin)
    box.connect("drag-end", lambda *_: say("end"))

    def on_mapped(_widget, _event):
        # Where the window really is, once the server has mapped it.
        def report():
            gdk = window.get_window()
            _, wx, wy = gdk.get_origin()
            say(f"ready {wx} {wy} {gdk.get_width()} {gdk.get_height()}")
            return False

        GLib.idle_add(report)
        return False

    window.connect_after("map-event", on_mapped)
    window.connect("destroy", Gtk.main_quit)

    def stdin_closed(_source, _condition):
        Gtk.main_quit()
        return False

    GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_IN, stdin_closed)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
