#!/usr/bin/python3
"""The walk a user would write with pyatspi, for comparison with tarmilo's full pass.

    atspi_parcours_pyatspi.py PID [REPETITIONS]

Walks the application's tree depth first as the full pass does (role, name, description and
children of every element; web areas, menu bars and menus are read but not entered; at most
40 levels) and prints, per walk, the elements read and the milliseconds, then the best walk
as one JSON line."""
import json
import sys
import time

from atspi_commun import NIVEAUX_MAX, NON_ENTRES, application


def parcourir(app):
    noeuds = 0
    pile = [(app, 0)]
    while pile:
        element, niveau = pile.pop()
        noeuds += 1
        try:
            role = element.getRole()
            element.name
            element.description
            enfants = [] if role in NON_ENTRES or niveau >= NIVEAUX_MAX else list(element)
        except Exception:
            continue
        for enfant in reversed(enfants):
            if enfant is not None:
                pile.append((enfant, niveau + 1))
    return noeuds


def main():
    pid = int(sys.argv[1])
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    app = application(pid)
    if app is None:
        print("no application with this pid on the accessibility bus", file=sys.stderr)
        return 1
    meilleur = None
    for i in range(repetitions):
        debut = time.perf_counter()
        noeuds = parcourir(app)
        ms = (time.perf_counter() - debut) * 1000
        print(f"parcours {i} : {noeuds} éléments, {ms:.2f} ms, {ms / noeuds:.4f} ms/élément")
        if meilleur is None or ms < meilleur[1]:
            meilleur = (noeuds, ms)
    noeuds, ms = meilleur
    print(json.dumps({"outil": "pyatspi", "noeuds": noeuds, "ms": round(ms, 2), "msParNoeud": round(ms / noeuds, 4)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
