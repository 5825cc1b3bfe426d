#!/usr/bin/python3
"""A GTK window that takes a file drop as a file manager does, for the drag-out tests.

It answers every drag over it with the action given on the command line ("copy" or "move"),
asks for text/uri-list at the drop, writes the paths it got (one a line, then "end") to the
report file and, for a move, deletes the files it got as a file manager's move leaves them
gone. A drop that brings no data writes "nodata". It ends after the first drop or after 30 s.

Usage: gtk_drop_target.py REPORT copy|move
"""
import os
import sys
import urllib.parse

import gi

import gtk_test_window

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

report, action = sys.argv[1], sys.argv[2]
wanted = Gdk.DragAction.MOVE if action == "move" else Gdk.DragAction.COPY
uri_list = Gdk.Atom.intern("text/uri-list", False)

window = gtk_test_window.make("drop target")
window.drag_dest_set(0, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)


def on_motion(widget, context, x, y, time):
    Gdk.drag_status(context, wanted, time)
    return True


def on_drop(widget, context, x, y, time):
    widget.drag_get_data(context, uri_list, time)
    return True


def on_received(widget, context, x, y, data, info, time):
    raw = data.get_data() if data is not None else None
    paths = []
    if raw:
        for line in raw.decode("utf-8", "replace").splitlines():
            if line.startswith("file://"):
                paths.append(urllib.parse.unquote_to_bytes(line[len("file://"):]).decode("utf-8", "surrogateescape"))
    # A move's files go before the report is written: a test that reads the report may end
    # this process at once.
    if action == "move":
        for p in paths:
            try:
                os.unlink(p)
            except OSError:
                pass
    with open(report + ".tmp", "w", encoding="utf-8", errors="surrogateescape") as f:
        if not paths:
            f.write("nodata\n")
        for p in paths:
            f.write(p + "\n")
        f.write("end\n")
    os.replace(report + ".tmp", report)
    Gtk.drag_finish(context, bool(paths), False, time)
    GLib.timeout_add(300, Gtk.main_quit)


window.connect("drag-motion", on_motion)
window.connect("drag-drop", on_drop)
window.connect("drag-data-received", on_received)
gtk_test_window.run(window, report)
