#!/usr/bin/python3
"""What a user would write with pyatspi to follow web zones: the documents found once, then each
read as tarmilo reads a zone (its name and its address) every PERIODE milliseconds (500 by
default) until the process is ended.

    atspi_sondeur_pyatspi.py PID URL... [--periode-ms PERIODE] [--sans-cache]

libatspi may answer a read from its cache, which learns only of the changes the application
announces. With --sans-cache a document's cache is cleared before each read, so that every
read asks the application, as tarmilo's zone reading does. (libatspi asks an application over a
connection of its own to it when the application offers one, as Chromium does: those requests
do not go through the accessibility bus.) A round of reads that comes late (the process stopped,
then continued) is made at once, and the rounds missed meanwhile are not made up. Prints one
JSON line once every document is found."""
import argparse
import json
import sys
import time

from gi.repository import GLib

from atspi_commun import adresse, attendre_documents


def main():
    lecture = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    lecture.add_argument("pid", type=int)
    lecture.add_argument("urls", nargs="+")
    lecture.add_argument("--periode-ms", type=int, default=500)
    lecture.add_argument("--sans-cache", action="store_true")
    arguments = lecture.parse_args()
    documents = attendre_documents(arguments.pid, arguments.urls)
    if documents is None:
        print(f"not every document of {arguments.urls} in the application of pid {arguments.pid}", file=sys.stderr)
        return 1
    lus = [(document, document.queryDocument()) for document in documents]
    print(json.dumps({"sondeur": "pret", "zones": [{"titre": d.name, "url": adresse(i)} for d, i in lus]},
                     ensure_ascii=False), flush=True)
    periode = arguments.periode_ms / 1000
    prochaine = time.monotonic()
    while True:
        for document, interface in lus:
            if arguments.sans_cache:
                document.clear_cache()
            try:
                document.name
                adresse(interface)
            except (AttributeError, GLib.GError):
                pass  # a read the application did not answer in time (pyatspi gives None or raises): still a read
        prochaine = max(prochaine + periode, time.monotonic())
        time.sleep(max(0.0, prochaine - time.monotonic()))


if __name__ == "__main__":
    sys.exit(main())
