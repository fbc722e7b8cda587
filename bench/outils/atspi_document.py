#!/usr/bin/python3
"""Waits until the application of PID shows a web document at URL on the accessibility bus (90 s
at most), then prints one JSON line: the document's title and, with --compter, the number of
elements in its subtree (the document included), counted once the document is no longer busy
and two counts in a row agree (an engine exposes a long page as it parses it).

    atspi_document.py PID URL [--compter]"""
import json
import sys
import time

import pyatspi

from atspi_commun import attendre_document


def compter(racine):
    n, pile = 0, [racine]
    while pile:
        element = pile.pop()
        n += 1
        pile.extend(enfant for enfant in element if enfant is not None)
    return n


def compter_stable(document, essais=20):
    precedent = None
    for _ in range(essais):
        occupe = document.getState().contains(pyatspi.STATE_BUSY)
        n = compter(document)
        if n == precedent and not occupe:
            break
        precedent = n
        time.sleep(1)
    return n


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pid, url = int(sys.argv[1]), sys.argv[2]
    document = attendre_document(pid, url)
    if document is None:
        print(f"no document at {url} in the application of pid {pid}", file=sys.stderr)
        return 1
    ligne = {"titre": document.name, "url": url}
    if "--compter" in sys.argv[3:]:
        ligne["elements"] = compter_stable(document)
    print(json.dumps(ligne, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
