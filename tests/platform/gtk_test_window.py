"""What the drag-and-drop tests' GTK windows share: each shows one window of 300 × 300 at
x 400, says "ready" in REPORT.ready once it shows, and ends by itself after 30 s."""
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def make(title):
    window = Gtk.Window(title=title)
    window.set_default_size(300, 300)
    window.move(400, 0)
    window.connect("destroy", Gtk.main_quit)
    return window


def run(window, report):
    window.show_all()
    with open(report + ".ready", "w") as f:
        f.write("ready\n")
    GLib.timeout_add_seconds(30, Gtk.main_quit)
    Gtk.main()
