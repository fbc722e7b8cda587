#!/usr/bin/python3
"""Serves FOLDER on 127.0.0.1 (a free port, printed on the first line of standard output) and
writes down the marks its pages send: a GET of /marque?e=STEP&t=MS appends "MS/1000<TAB>STEP"
to MARKS, MS being the page's own clock (Date.now()) when its script made the step. The script
that drives the browser sends its own marks the same way.

    marques.py FOLDER MARKS"""
import functools
import http.server
import sys
import urllib.parse


class Gestionnaire(http.server.SimpleHTTPRequestHandler):
    marques = None

    def do_GET(self):
        adresse = urllib.parse.urlsplit(self.path)
        if adresse.path != "/marque":
            return super().do_GET()
        champs = urllib.parse.parse_qs(adresse.query)
        with open(self.marques, "a") as sortie:
            sortie.write("%.3f\t%s\n" % (int(champs["t"][0]) / 1000, champs["e"][0]))
        self.send_response(204)
        self.end_headers()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    Gestionnaire.marques = sys.argv[2]
    serveur = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Gestionnaire, directory=sys.argv[1]))
    print(serveur.server_address[1], flush=True)
    serveur.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
