#!/usr/bin/python3
"""A GTK window that drags files out as a file manager does, for the drop tests.

Dragging from anywhere in the window offers the files named on the command line as
text/uri-list, copy or move allowed. It writes "ready" to REPORT.ready once it shows, and ends
after the drag or after 30 s.

Usage: gtk_drag_source.py REPORT FILE...
"""
import sys
import urllib.parse

import gi

import gtk_test_window

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

report, files = sys.argv[1], sys.argv[2:]
uris = ["file://" + urllib.parse.quote(f.encode("utf-8", "surrogateescape")) for f in files]

window = gtk_test_window.make("drag source")
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY | Gdk.DragAction.MOVE)


def on_get(widget, context, data, info, time):
    data.set_uris(uris)


def on_end(widget, context):
    GLib.timeout_add(2000, Gtk.main_quit)


box.connect("drag-data-get", on_get)
box.connect("drag-end", on_end)
gtk_test_window.run(window, report)
