#!/usr/bin/env python3
"""A desktop settings portal for the tests: org.freedesktop.portal.Settings
on the session bus, holding org.freedesktop.appearance "contrast". Prints
READY once it owns its name; a line "contrast N" on standard input changes
the value and raises SettingChanged.

usage: fake_portal.py INITIAL_CONTRAST
"""
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.portal.Settings"


class Settings(dbus.service.Object):
    def __init__(self, bus, contrast):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.contrast = contrast

    @dbus.service.method(IFACE, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) == ("org.freedesktop.appearance", "contrast"):
            # Read gives the value inside one more variant.
            return dbus.types.UInt32(self.contrast, variant_level=1)
        raise dbus.exceptions.DBusException("no such setting",
                                            name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.signal(IFACE, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    settings = Settings(bus, int(sys.argv[1]))
    loop = GLib.MainLoop()

    def change(value):
        settings.contrast = value
        settings.SettingChanged("org.freedesktop.appearance", "contrast", dbus.types.UInt32(value))
        print("CHANGED", flush=True)
        return False

    def read_stdin():
        for line in sys.stdin:
            words = line.split()
            if len(words) == 2 and words[0] == "contrast":
                GLib.idle_add(change, int(words[1]))
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_stdin, daemon=True).start()
    print("READY", flush=True)
    loop.run()
    del name


main()
