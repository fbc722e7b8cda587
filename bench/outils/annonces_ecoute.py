#!/usr/bin/python3
"""Listens to an application's announcements of the given kinds and writes down when each one
arrives: the reference times of bench/annonces.sh.

    annonces_ecoute.py PID EVENEMENT...

Registers a listener of each EVENEMENT (an AT-SPI event kind, "document:load-complete" say) and
keeps the events emitted by the process PID or one of its descendants (WebKitGTK announces its
pages from its web process, a child of the application's). Prints {"pret": true} once registered,
then one JSON line per event kept: its wall-clock time (time.time(), the clock of dbus-monitor
--profile), taken first, then its kind, the object path and role of its emitter, and the name it
announces (the new name of a name change, else the emitter's name, read from the application),
or the error that reading them gave.

(libatspi can register a listener for one application only, but the one of Debian 12 crashes
as soon as such a listener receives an event.)"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LECTURE_MS = 5000  # how long a read of the emitter may take


def ecrire(ligne):
    print(json.dumps(ligne, ensure_ascii=False), flush=True)


def parent(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


class Ecouteur:
    def __init__(self, pid):
        self.racine = pid
        self.siens = {}  # pid -> whether it is the application's or one of its descendants'

    def sien(self, pid):
        if pid not in self.siens:
            p = pid
            try:
                while p > 1 and p != self.racine:
                    p = parent(p)
            except OSError:
                p = 0
            self.siens[pid] = p == self.racine
        return self.siens[pid]

    def recu(self, evenement):
        t = time.time()
        source = evenement.source
        try:
            if not self.sien(source.get_process_id()):
                return
        except GLib.Error:  # an emitter that went away meanwhile
            return
        ligne = {"t": t, "type": evenement.type, "chemin": source.path}
        try:
            ligne["role"] = source.get_role_name()
            ligne["nom"] = evenement.any_data if evenement.type.endswith(":accessible-name") else source.get_name()
        except GLib.Error as e:
            ligne["erreur"] = e.message
        ecrire(ligne)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    # An application that has just loaded a big page may take seconds to answer: the name is read
    # after the time is taken, and announcements of new pages come seconds apart.
    Atspi.set_timeout(LECTURE_MS, LECTURE_MS)
    ecouteur = Atspi.EventListener.new(Ecouteur(int(sys.argv[1])).recu)
    for evenement in sys.argv[2:]:
        ecouteur.register(evenement)
    ecrire({"pret": True})
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
