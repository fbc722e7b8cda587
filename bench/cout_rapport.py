#!/usr/bin/python3
"""The figures of bench/cout_applications.sh.

    cout_rapport.py application NAME FOLDER   # the JSON lines of one watched application
    cout_rapport.py tableau FILE              # the summary table of the JSON lines in FILE

FOLDER holds, for one application: document.json (atspi_document.py), passe-tarmilo.txt
(atspi_parcours), passe-pyatspi.txt (atspi_parcours_pyatspi.py) and the CPU windows of
arbre_cpu.py: seule-*.json (the application alone), tarmilo.json, sondeur.json (the pyatspi
poller) and lecteur.json (the same with its cache cleared before each read) (watched).

A ratio is null when its denominator is zero or, for the loads added to the application (and to
the bus), not above the noise: the spread of the windows where it ran alone, one clock tick at
least."""
import glob
import json
import os
import re
import sys

TICKS_PAR_SECONDE = os.sysconf("SC_CLK_TCK")
# "passe 0 : 123 éléments, ..., 4.56 ms, ..." and "parcours 0 : 123 éléments, 4.56 ms, ..."
PREMIERE = re.compile(r"^\S+ 0 : (\d+) éléments,.* ([\d.]+) ms,")


def lire_json(chemin):
    with open(chemin) as f:
        return json.loads(f.read())


def passes(chemin):
    """(first pass, best pass) of a walk's output, as (elements, ms)."""
    with open(chemin) as f:
        lignes = f.read().splitlines()
    premiere = next(PREMIERE.match(l) for l in lignes if PREMIERE.match(l))
    meilleure = json.loads(lignes[-1])
    return (int(premiere[1]), float(premiere[2])), (meilleure["noeuds"], meilleure["ms"])


def rapport_passe(nom, dossier):
    ligne = {"application": nom, "mesure": "passe"}
    document = lire_json(os.path.join(dossier, "document.json"))
    if "elements" in document:
        ligne["elements_document"] = document["elements"]
    for outil in ("tarmilo", "pyatspi"):
        for quelle, (noeuds, ms) in zip(("premiere_", ""), passes(os.path.join(dossier, f"passe-{outil}.txt"))):
            ligne[f"{outil}_{quelle}noeuds"] = noeuds
            ligne[f"{outil}_{quelle}ms"] = ms
            ligne[f"{outil}_{quelle}ms_par_noeud"] = round(ms / max(1, noeuds), 4)
    ligne["ratio_par_noeud_pyatspi_tarmilo"] = rapport(ligne["pyatspi_ms_par_noeud"], ligne["tarmilo_ms_par_noeud"])
    return ligne


def rapport(a, b, bruit=0.0):
    return round(a / b, 2) if b > bruit and b > 0 else None


PAIRS = ("sondeur", "lecteur")  # the pyatspi poller, and the same with its cache cleared at every read
NOMS = {"tarmilo": "tarmilo", "sondeur": "poller", "lecteur": "asking"}


def rapport_cout(nom, dossier):
    seules = [lire_json(c) for c in sorted(glob.glob(os.path.join(dossier, "seule-*.json")))]
    mesures = {qui: lire_json(os.path.join(dossier, f"{qui}.json")) for qui in ("tarmilo",) + PAIRS}
    moyenne = lambda cle: round(sum(s[cle] for s in seules) / len(seules), 3)
    ecart = lambda cle: max(s[cle] for s in seules) - min(s[cle] for s in seules)
    app_seule, bus_seul = moyenne("app"), moyenne("bus")
    tick = 100 / TICKS_PAR_SECONDE / mesures["tarmilo"]["secondes"]
    bruit_ajout = max(tick, ecart("app"))
    bruit_total = bruit_ajout + ecart("bus")
    ligne = {"application": nom, "mesure": "cout", "secondes": round(mesures["tarmilo"]["secondes"])}
    ligne["app_seule_pct"] = app_seule
    ligne["app_seule_phases_pct"] = [s["app"] for s in seules]
    ligne["ecart_app_seule_pct"] = round(ecart("app"), 3)
    # The accessibility bus carries every request: its load counts in a watcher's cost too.
    ligne["bus_seul_pct"] = bus_seul
    for qui, m in mesures.items():
        ligne[f"{qui}_pct"] = m[qui]
        ligne[f"app_{qui}_pct"] = m["app"]
        ligne[f"ajout_{qui}_pct"] = round(m["app"] - app_seule, 3)
        ligne[f"bus_{qui}_pct"] = m["bus"]
        ligne[f"total_{qui}_pct"] = round(m[qui] + m["app"] - app_seule + m["bus"] - bus_seul, 3)
    for pair in PAIRS:
        ligne[f"ratio_propre_tarmilo_{pair}"] = rapport(ligne["tarmilo_pct"], ligne[f"{pair}_pct"])
        ligne[f"ratio_ajout_tarmilo_{pair}"] = rapport(ligne["ajout_tarmilo_pct"], ligne[f"ajout_{pair}_pct"], bruit_ajout)
        ligne[f"ratio_total_tarmilo_{pair}"] = rapport(ligne["total_tarmilo_pct"], ligne[f"total_{pair}_pct"], bruit_total)
    return ligne


def tableau(chemin):
    with open(chemin) as f:
        lignes = [json.loads(l) for l in f if l.strip()]
    print("Full pass (ms per element; first pass / best of 5)")
    print(f"{'application':<18}{'document':>9}{'elements':>9}{'tarmilo 1st':>13}{'tarmilo':>10}{'pyatspi':>10}{'pyatspi/tarmilo':>17}")
    for l in (l for l in lignes if l["mesure"] == "passe"):
        print(f"{l['application']:<18}{l.get('elements_document', ''):>9}{l['tarmilo_noeuds']:>9}"
              f"{l['tarmilo_premiere_ms_par_noeud']:>13.4f}{l['tarmilo_ms_par_noeud']:>10.4f}"
              f"{l['pyatspi_ms_par_noeud']:>10.4f}{l['ratio_par_noeud_pyatspi_tarmilo']:>17}")
    print("\nIdle watching (% of one core; own = the watcher, +app = load added to the application,"
          " total = own + added to the application and the accessibility bus; poller = the pyatspi poller,"
          " asking = the same with its cache cleared before each read)")
    entete = "".join(f"{t:>{len(t) + 2}}" for qui in ("tarmilo",) + PAIRS for t in (f"{NOMS[qui]} own", "+app", "total"))
    print(f"{'application':<18}{'alone':>7}{entete}{'tarmilo/poller':>17}{'tarmilo/asking':>17}")
    for l in (l for l in lignes if l["mesure"] == "cout"):
        colonnes = "".join(f"{l[cle]:>{len(t) + 2}.2f}" for qui in ("tarmilo",) + PAIRS
                           for t, cle in ((f"{NOMS[qui]} own", f"{qui}_pct"), ("+app", f"ajout_{qui}_pct"), ("total", f"total_{qui}_pct")))
        ratios = ["/".join("-" if l[f"ratio_{r}_tarmilo_{pair}"] is None else f"{l[f'ratio_{r}_tarmilo_{pair}']}"
                           for r in ("propre", "ajout", "total")) for pair in PAIRS]
        print(f"{l['application']:<18}{l['app_seule_pct']:>7.2f}{colonnes}{ratios[0]:>17}{ratios[1]:>17}")
    print("(ratios: own/+app/total; - when the poller's figure is not above the noise)")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "application":
        for ligne in (rapport_passe(sys.argv[2], sys.argv[3]), rapport_cout(sys.argv[2], sys.argv[3])):
            print(json.dumps(ligne, ensure_ascii=False))
    elif len(sys.argv) == 3 and sys.argv[1] == "tableau":
        tableau(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
