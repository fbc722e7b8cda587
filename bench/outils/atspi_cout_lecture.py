#!/usr/bin/python3
"""What one reading of the web zones costs the application that answers it, per way of reading.

    atspi_cout_lecture.py PID URL [RATE (10 per second)] [SECONDS (8)] [ROUNDS (4)]

The application of PID shows a web document at URL. Each way of reading is repeated RATE times a
second for SECONDS, in rounds whose order changes from round to round, and the CPU time the
application's answering thread (the main thread of the process whose accessibility connection
serves the document) used per reading is printed, median and lowest over the rounds, with the
same for all the threads of that process (WebKitGTK's web process answers partly on a D-Bus
thread of its own: its process figure is the one to read). The ways:

  - rien: nothing asked (the thread's own activity, per period);
  - une requete: GetRole of the document, the cheapest request there is;
  - tarmilo: what tarmilo's zone reading asks at every tick: Properties.GetAll(Accessible) and
    Document.GetAttributes of every web area of the application (those a full pass finds), all
    sent at once on the accessibility bus;
  - sondeur: what the pyatspi poller asks: the document's attributes (libatspi answers its name
    from its cache);
  - lecteur: the same poller with the document's cache cleared: its name, then its attributes.

Prints one JSON line per way and a table."""
import json
import sys
import time

from gi.repository import GLib

from atspi_commun import (DOCUMENTS, NON_ENTRES, NIVEAUX_MAX, adresse, appeler_bus, attendre_document,
                          bus_accessibilite)

ACCESSIBLE = "org.a11y.atspi.Accessible"
DELAI_MS = 1000


def zones(app):
    """The web areas of `app`, found as a full pass finds them."""
    trouvees, pile = [], [(app, 0)]
    while pile:
        element, niveau = pile.pop()
        role = element.getRole()
        if role in DOCUMENTS:
            trouvees.append(element)
        elif role not in NON_ENTRES and niveau < NIVEAUX_MAX:
            pile.extend((enfant, niveau + 1) for enfant in element if enfant is not None)
    return trouvees


def envoyer_ensemble(bus, appels):
    """Sends every call (bus name, path, interface, method, parameters) at once; returns when all
    have answered."""
    restants = [len(appels)]

    def fini(source, resultat, _):
        source.call_finish(resultat)
        restants[0] -= 1

    for nom, chemin, interface, methode, parametres in appels:
        bus.call(nom, chemin, interface, methode, parametres, None, 0, DELAI_MS, None, fini, None)
    contexte = GLib.MainContext.default()
    while restants[0] > 0:
        contexte.iteration(True)


def manieres(bus, document, areas):
    """The ways of reading, by name: each a function making one reading."""
    nom, chemin = document.app.bus_name, document.path
    lecture_tarmilo = []
    for z in areas:
        lecture_tarmilo.append((z.app.bus_name, z.path, "org.freedesktop.DBus.Properties", "GetAll",
                                GLib.Variant("(s)", (ACCESSIBLE,))))
        lecture_tarmilo.append((z.app.bus_name, z.path, "org.a11y.atspi.Document", "GetAttributes", None))
    interface = document.queryDocument()

    def lecteur():
        document.clear_cache()
        return document.name, adresse(interface)

    return {
        "rien": lambda: None,
        "une requete": lambda: envoyer_ensemble(bus, [(nom, chemin, ACCESSIBLE, "GetRole", None)]),
        "tarmilo": lambda: envoyer_ensemble(bus, lecture_tarmilo),
        "sondeur": lambda: (document.name, adresse(interface)),
        "lecteur": lecteur,
    }


def temps_fil(pid):
    """Nanoseconds the main thread of `pid` spent on a CPU."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def temps_processus(pid):
    return int(time.clock_gettime(((~pid) << 3) | 2) * 1e9)


def fenetre(lire, pid, rythme, secondes):
    """(µs of the main thread, µs of the process) per reading over one window."""
    fil, processus, debut = temps_fil(pid), temps_processus(pid), time.monotonic()
    prochaine, n = debut, 0
    while time.monotonic() - debut < secondes:
        lire()
        n += 1
        prochaine += 1 / rythme
        time.sleep(max(0.0, prochaine - time.monotonic()))
    return (temps_fil(pid) - fil) / 1e3 / n, (temps_processus(pid) - processus) / 1e3 / n


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pid, url = int(sys.argv[1]), sys.argv[2]
    rythme, secondes, tours = (float(sys.argv[3]) if len(sys.argv) > 3 else 10.0,
                               float(sys.argv[4]) if len(sys.argv) > 4 else 8.0,
                               int(sys.argv[5]) if len(sys.argv) > 5 else 4)
    document = attendre_document(pid, url)
    if document is None:
        print(f"no document at {url} in the application of pid {pid}", file=sys.stderr)
        return 1
    app = document.get_application()
    areas = zones(app)
    bus = bus_accessibilite()
    repondant = appeler_bus(bus, "GetConnectionUnixProcessID", GLib.Variant("(s)", (document.app.bus_name,)))[0]
    toutes = manieres(bus, document, areas)
    noms = list(toutes)
    mesures = {n: [] for n in noms}
    for tour in range(tours):
        for n in noms[tour % len(noms):] + noms[:tour % len(noms)]:
            mesures[n].append(fenetre(toutes[n], repondant, rythme, secondes))
    print(json.dumps({"zones": len(areas), "repondant": repondant, "rythme": rythme, "secondes": secondes,
                      "tours": tours}))
    print(f"{'reading':<14}{'thread µs':>11}{'lowest':>9}{'process µs':>12}{'lowest':>9}")
    for n in noms:
        fils = sorted(m[0] for m in mesures[n])
        processus = sorted(m[1] for m in mesures[n])
        ligne = {"lecture": n, "fil_us": round(fils[len(fils) // 2], 1), "fil_us_min": round(fils[0], 1),
                 "processus_us": round(processus[len(processus) // 2], 1),
                 "processus_us_min": round(processus[0], 1)}
        print(json.dumps(ligne, ensure_ascii=False), file=sys.stderr)
        print(f"{n:<14}{ligne['fil_us']:>11}{ligne['fil_us_min']:>9}{ligne['processus_us']:>12}"
              f"{ligne['processus_us_min']:>9}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
