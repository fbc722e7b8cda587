#!/usr/bin/python3
"""What a user would write with pyatspi to follow a web zone: the document found once, then read
as tarmilo reads a zone (its name and its address) every INTERVALLE milliseconds (500 by default)
until the process is ended.

    atspi_sondeur_pyatspi.py PID URL [INTERVALLE_MS]

Prints one JSON line once the document is found."""
import json
import sys
import time

from atspi_commun import adresse, attendre_document


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pid, url = int(sys.argv[1]), sys.argv[2]
    periode = (int(sys.argv[3]) if len(sys.argv) > 3 else 500) / 1000
    document = attendre_document(pid, url)
    if document is None:
        print(f"no document at {url} in the application of pid {pid}", file=sys.stderr)
        return 1
    interface = document.queryDocument()
    print(json.dumps({"sondeur": "pret", "titre": document.name, "url": adresse(interface)}, ensure_ascii=False),
          flush=True)
    prochaine = time.monotonic()
    while True:
        document.name
        adresse(interface)
        prochaine += periode
        time.sleep(max(0.0, prochaine - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
