#!/usr/bin/python3
"""The figures of bench/cout_applications.sh.

    cout_rapport.py application NAME FOLDER   # the JSON lines of one watched application
    cout_rapport.py tableau FILE              # the summary table of the JSON lines in FILE

FOLDER holds, for one application: document.json (atspi_document.py), passe-tarmilo.txt
(atspi_parcours), passe-pyatspi.txt (atspi_parcours_pyatspi.py) and the CPU windows of
arbre_cpu.py, CONDITION-ROUND.json: seule (the application alone), tarmilo, sondeur (the pyatspi
poller) and lecteur (the same with its cache cleared before each read), each window measuring
the application (app), its answering threads (fil), the accessibility bus (bus) and the watcher
that runs.

Per condition, each figure is the mean over its windows (in percent of one core), the
per-window values alongside. A watcher's load added to the application, to its answering
threads or to the bus is the mean of its windows less the mean of the windows alone; its noise
is twice the standard error of that difference, 2 sqrt(s_w^2 / n_w + s_s^2 / n_s) with the sample
standard deviations s and the numbers of windows n of the watched (w) and alone (s) windows. A
watcher's total is its own load plus those it adds to the application and to the bus: the mean
per watched window of own + app + bus less the mean per window alone of app + bus, with its
noise reckoned alike. The watcher's own load is given with twice the standard error of its mean.
A ratio tarmilo/poller is null when its denominator is zero or, for added loads and totals, not
above the poller's noise."""
import glob
import json
import math
import os
import re
import statistics
import sys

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
OBSERVATEURS = ("tarmilo",) + PAIRS
NOMS = {"tarmilo": "tarmilo", "sondeur": "poller", "lecteur": "asking"}
MESURES = ("app", "fil", "bus")  # the application, its answering threads, the accessibility bus
AJOUTS = ("app", "fil", "total")  # the added loads of the table and of the ratios


def moyenne(valeurs):
    return round(statistics.fmean(valeurs), 4)


def bruit(*series):
    """Twice the standard error of the mean of the first series less the mean of the second (or
    of the mean of the only one)."""
    return round(2 * math.sqrt(sum(statistics.variance(s) / len(s) for s in series)), 4)


def fenetres(dossier, condition):
    return [lire_json(c) for c in sorted(glob.glob(os.path.join(dossier, f"{condition}-*.json")))]


def ajouter(ligne, cle, regardees, seules):
    """The load added in the watched windows over the windows alone, and its noise, into `ligne`."""
    ligne[f"{cle}_pct"] = round(statistics.fmean(regardees) - statistics.fmean(seules), 4)
    ligne[f"bruit_{cle}_pct"] = bruit(regardees, seules)


def rapport_cout(nom, dossier):
    seules = fenetres(dossier, "seule")
    mesures = {qui: fenetres(dossier, qui) for qui in OBSERVATEURS}
    ligne = {"application": nom, "mesure": "cout", "fenetres_par_condition": len(seules),
             "secondes_par_condition": round(sum(f["secondes"] for f in seules))}
    for cle in MESURES:
        serie = [f[cle] for f in seules]
        ligne[f"{cle}_seule_pct"], ligne[f"bruit_{cle}_seule_pct"] = moyenne(serie), bruit(serie)
        ligne[f"{cle}_seule_fenetres_pct"] = serie
    for qui, regardees in mesures.items():
        propre = [f[qui] for f in regardees]
        ligne[f"{qui}_pct"], ligne[f"bruit_{qui}_pct"] = moyenne(propre), bruit(propre)
        ligne[f"{qui}_fenetres_pct"] = propre
        for cle in MESURES:
            serie = [f[cle] for f in regardees]
            ligne[f"{cle}_{qui}_pct"], ligne[f"{cle}_{qui}_fenetres_pct"] = moyenne(serie), serie
            ajouter(ligne, f"ajout_{cle}_{qui}", serie, ligne[f"{cle}_seule_fenetres_pct"])
        # The accessibility bus carries requests: its load counts in a watcher's cost too.
        ajouter(ligne, f"ajout_total_{qui}", [f[qui] + f["app"] + f["bus"] for f in regardees],
                [f["app"] + f["bus"] for f in seules])
    for pair in PAIRS:
        ligne[f"ratio_propre_tarmilo_{pair}"] = rapport(ligne["tarmilo_pct"], ligne[f"{pair}_pct"])
        for cle in AJOUTS:
            ligne[f"ratio_ajout_{cle}_tarmilo_{pair}"] = rapport(
                ligne[f"ajout_{cle}_tarmilo_pct"], ligne[f"ajout_{cle}_{pair}_pct"], ligne[f"bruit_ajout_{cle}_{pair}_pct"])
    return ligne


def plus_ou_moins(ligne, cle, largeur):
    return f"{ligne[f'{cle}_pct']:.3f}±{ligne[f'bruit_{cle}_pct']:.3f}".rjust(largeur)


def tableau(chemin):
    with open(chemin) as f:
        lignes = [json.loads(l) for l in f if l.strip()]
    print("Full pass (ms per element; first pass / best of 5)")
    print(f"{'application':<18}{'document':>9}{'elements':>9}{'tarmilo 1st':>13}{'tarmilo':>10}{'pyatspi':>10}{'pyatspi/tarmilo':>17}")
    for l in (l for l in lignes if l["mesure"] == "passe"):
        print(f"{l['application']:<18}{l.get('elements_document', ''):>9}{l['tarmilo_noeuds']:>9}"
              f"{l['tarmilo_premiere_ms_par_noeud']:>13.4f}{l['tarmilo_ms_par_noeud']:>10.4f}"
              f"{l['pyatspi_ms_par_noeud']:>10.4f}{l['ratio_par_noeud_pyatspi_tarmilo']:>17}")
    print("\nIdle watching (% of one core, mean over the windows ± twice its standard error; alone = the application"
          " alone, all its processes / its answering threads; own = the watcher, +app / +threads = load added to the"
          " application / to its answering threads, total = own + added to the application and the accessibility bus;"
          " poller = the pyatspi poller, asking = the same with its cache cleared before each read)")
    print(f"{'application':<18}{'alone app':>16}{'alone threads':>16}{'watcher':>9}"
          + "".join(f"{c:>16}" for c in ("own", "+app", "+threads", "total")) + f"{'tarmilo/watcher':>22}")
    for l in (l for l in lignes if l["mesure"] == "cout"):
        debut = f"{l['application']:<18}" + plus_ou_moins(l, "app_seule", 16) + plus_ou_moins(l, "fil_seule", 16)
        for qui in OBSERVATEURS:
            ajouts = "".join(plus_ou_moins(l, f"ajout_{cle}_{qui}", 16) for cle in AJOUTS)
            ratios = [f"ratio_propre_tarmilo_{qui}"] + [f"ratio_ajout_{cle}_tarmilo_{qui}" for cle in AJOUTS]
            ratios = "/".join("-" if l[r] is None else f"{l[r]}" for r in ratios) if qui in PAIRS else ""
            print(f"{debut}{NOMS[qui]:>9}{plus_ou_moins(l, qui, 16)}{ajouts}{ratios:>22}".rstrip())
            debut = " " * len(debut)
    print("(ratios: own/+app/+threads/total; - when the poller's added load is not above its noise)")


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
