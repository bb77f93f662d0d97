#!/usr/bin/python3
# A small GTK 3 window that accepts a file drop and prints each URI it gets,
# standing in for a DAW's track list. Usage: drop_target.py X Y
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def received(widget, context, x, y, data, info, time):
    for uri in data.get_uris():
        print(uri, flush=True)
    context.finish(True, False, time)


window = Gtk.Window(title="destino")
window.set_default_size(220, 220)
window.move(int(sys.argv[1]), int(sys.argv[2]))
window.add(Gtk.Label(label="suelta aqui"))
window.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
window.connect("drag-data-received", received)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
