#!/usr/bin/env python3
"""A WebKitGTK 4.1 web view (the desktop window's engine) that the page benchmark drives.

    xvfb-run -a python3 webkit-harness.py ADDRESS

Loads ADDRESS in a 1280x800 window, then reads one JSON object per line from standard input,
{"script": BODY, "cap": MS}, runs BODY as the body of an async function in the page and writes
{"value": RESULT} or {"error": TEXT} as one line. When the page has not answered within MS
(its main thread is busy), it writes {"capped": true} and ends: a page stuck that long is not
measured any further.
"""
import glob
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

address = sys.argv[1]
window = Gtk.Window()
window.set_default_size(1280, 800)
view = WebKit2.WebView()
view.get_settings().set_enable_developer_extras(False)
# As the program's window does: composite with the GPU only when the machine has one (a DRM
# render node); without one WebKit draws on the CPU, far faster than GL on a software rasteriser.
# ORVANE_HARNESS_ACCELERATION=always|never overrides the rule, to compare the two.
policy = os.environ.get("ORVANE_HARNESS_ACCELERATION") or (
    "always" if glob.glob("/dev/dri/renderD*") else "never"
)
if policy == "never":
    view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
window.add(view)
window.connect("destroy", Gtk.main_quit)
window.show_all()


def reply(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def next_command():
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    command = json.loads(line)
    state = {"done": False}

    def finished(webview, result):
        if state["done"]:
            return
        state["done"] = True
        GLib.source_remove(state["timer"])
        try:
            value = webview.call_async_javascript_function_finish(result)
            reply({"value": json.loads(value.to_json(0)) if value is not None else None})
        except GLib.Error as err:
            reply({"error": err.message})
        GLib.idle_add(next_command)

    def capped():
        if state["done"]:
            return False
        state["done"] = True
        reply({"capped": True})
        Gtk.main_quit()
        return False

    state["timer"] = GLib.timeout_add(int(command["cap"]), capped)
    view.call_async_javascript_function(
        command["script"], -1, None, None, None, None, finished
    )
    return False


loaded = {"once": False}


def on_load(webview, event):
    if event == WebKit2.LoadEvent.FINISHED and not loaded["once"]:
        loaded["once"] = True
        reply({"loaded": True})
        GLib.idle_add(next_command)


view.connect("load-changed", on_load)
view.load_uri(address)
Gtk.main()
