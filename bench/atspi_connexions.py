#!/usr/bin/python3
"""Which of the given processes have a connection of their own on the accessibility bus (the bus
at AT_SPI_BUS_ADDRESS): those answer the requests of the accessibility clients.

    atspi_connexions.py PID...

Prints those pids on one line, in the order given. The bus is asked for every connection's
unique name and the process that opened it."""
import sys

from gi.repository import GLib

from atspi_commun import appeler_bus, bus_accessibilite


def pids_connectes():
    """The pids of the processes that have a connection on the accessibility bus."""
    bus = bus_accessibilite()
    pids = set()
    for nom in appeler_bus(bus, "ListNames")[0]:
        if nom.startswith(":"):
            try:
                pids.add(appeler_bus(bus, "GetConnectionUnixProcessID", GLib.Variant("(s)", (nom,)))[0])
            except GLib.Error:  # a connection closed meanwhile
                pass
    return pids


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    connectes = pids_connectes()
    print(" ".join(p for p in sys.argv[1:] if int(p) in connectes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
