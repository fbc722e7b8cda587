#!/usr/bin/python3
"""What a user would write with pyatspi to follow a web zone: the document found once, then read
as tarmilo reads a zone (its name and its address) every INTERVALLE milliseconds (500 by default)
until the process is ended.

    atspi_sondeur_pyatspi.py PID URL [INTERVALLE_MS] [--sans-cache]

libatspi may answer a read from its cache, which learns only of the changes the application
announces. With --sans-cache the document's cache is cleared before each read, so that every
read asks the application, as tarmilo's zone reading does. (libatspi asks an application over a
connection of its own to it when the application offers one, as Chromium does: those requests
do not go through the accessibility bus.) A read that comes late (the process stopped, then
continued) is made at once, and the reads missed meanwhile are not made up. Prints one JSON line
once the document is found."""
import json
import sys
import time

from atspi_commun import adresse, attendre_document


def main():
    options = {a for a in sys.argv[1:] if a.startswith("--")}
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(arguments) < 2 or not options <= {"--sans-cache"}:
        print(__doc__, file=sys.stderr)
        return 2
    pid, url = int(arguments[0]), arguments[1]
    periode = (int(arguments[2]) if len(arguments) > 2 else 500) / 1000
    document = attendre_document(pid, url)
    if document is None:
        print(f"no document at {url} in the application of pid {pid}", file=sys.stderr)
        return 1
    interface = document.queryDocument()
    print(json.dumps({"sondeur": "pret", "titre": document.name, "url": adresse(interface)}, ensure_ascii=False),
          flush=True)
    prochaine = time.monotonic()
    while True:
        if "--sans-cache" in options:
            document.clear_cache()
        document.name
        adresse(interface)
        prochaine = max(prochaine + periode, time.monotonic())
        time.sleep(max(0.0, prochaine - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
