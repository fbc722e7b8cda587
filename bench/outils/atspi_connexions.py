#!/usr/bin/python3
"""Which of the given processes have a connection of their own on the accessibility bus (the bus
at AT_SPI_BUS_ADDRESS): those answer the requests of the accessibility clients; or the
connections one process has.

    atspi_connexions.py PID...
    atspi_connexions.py --noms PID

The first form prints those pids on one line, in the order given; the second the unique names of
PID's connections (what dbus-monitor shows as the sender of its messages), separated by commas.
The bus is asked for every connection's unique name and the process that opened it."""
import sys

from gi.repository import GLib

from atspi_commun import appeler_bus, bus_accessibilite


def connexions():
    """The unique name of every connection on the accessibility bus -> the pid that opened it."""
    bus = bus_accessibilite()
    pids = {}
    for nom in appeler_bus(bus, "ListNames")[0]:
        if nom.startswith(":"):
            try:
                pids[nom] = appeler_bus(bus, "GetConnectionUnixProcessID", GLib.Variant("(s)", (nom,)))[0]
            except GLib.Error:  # a connection closed meanwhile
                pass
    return pids


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--noms":
        print(",".join(nom for nom, pid in connexions().items() if pid == int(sys.argv[2])))
    elif len(sys.argv) >= 2 and not sys.argv[1].startswith("--"):
        connectes = set(connexions().values())
        print(" ".join(p for p in sys.argv[1:] if int(p) in connectes))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
