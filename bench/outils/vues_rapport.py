#!/usr/bin/python3
"""The figures of bench/cout_vues.sh.

    vues_rapport.py mesure APPLICATION N PERIOD FOLDER   # the JSON line of N views watched at PERIOD ms
    vues_rapport.py tableau FILE             # the summary table of the JSON lines in FILE

FOLDER holds the CPU windows of arbre_cpu.py, CONDITION-ROUND.json: seule (the application
alone), apres-PERIOD (tarmilo), avant-PERIOD (the build AVANT's tarmilo, when it was run) and
pyatspi-PERIOD (the pyatspi poller), each window measuring the application with its web
processes (app), the accessibility bus (bus) and the watcher that runs (under its condition's name).

Per watcher: its own CPU (the mean over its windows, in percent of one core, with twice its
standard error) and the load it adds to the application and to the bus (the mean of its windows
less the mean of the windows alone, with twice the standard error of that difference; see
cout_rapport.py). The ratios after / before divide tarmilo's figure by AVANT's; a ratio is null
when AVANT's figure is not above its noise."""
import json
import os
import sys

from cout_rapport import ajouter, bruit, fenetres, moyenne, rapport

OBSERVATEURS = ("apres", "avant", "pyatspi")


def rapport_mesure(application, vues, periode, dossier):
    seules = fenetres(dossier, "seule")
    ligne = {"mesure": "vues", "application": application, "vues": vues, "periode_ms": periode, "fenetres_par_condition": len(seules),
             "secondes_par_condition": round(sum(f["secondes"] for f in seules))}
    for cle in ("app", "bus"):
        serie = [f[cle] for f in seules]
        ligne[f"{cle}_seule_pct"], ligne[f"bruit_{cle}_seule_pct"] = moyenne(serie), bruit(serie)
    for qui in OBSERVATEURS:
        regardees = fenetres(dossier, f"{qui}-{periode}")
        if not regardees:
            continue
        propre = [f[f"{qui}-{periode}"] for f in regardees]
        ligne[f"{qui}_pct"], ligne[f"bruit_{qui}_pct"] = moyenne(propre), bruit(propre)
        for cle in ("app", "bus"):
            ajouter(ligne, f"ajout_{cle}_{qui}", [f[cle] for f in regardees], [f[cle] for f in seules])
    if "avant_pct" in ligne:
        ligne["ratio_ajout_app_apres_avant"] = rapport(ligne["ajout_app_apres_pct"], ligne["ajout_app_avant_pct"],
                                                       ligne["bruit_ajout_app_avant_pct"])
        ligne["ratio_propre_apres_avant"] = rapport(ligne["apres_pct"], ligne["avant_pct"], ligne["bruit_avant_pct"])
    return ligne


def plus_ou_moins(ligne, cle):
    if f"{cle}_pct" not in ligne:
        return "-".rjust(14)
    return f"{ligne[f'{cle}_pct']:.2f}±{ligne[f'bruit_{cle}_pct']:.2f}".rjust(14)


def ratio(ligne, cle):
    valeur = ligne.get(cle)
    return ("-" if valeur is None else f"{valeur:.2f}").rjust(8)


def tableau(chemin):
    with open(chemin) as f:
        lignes = sorted((json.loads(l) for l in f if l.strip()), key=lambda l: (l["periode_ms"], l["vues"]))
    applications = ", ".join(sorted({l["application"] for l in lignes}))
    print(f"Web views of {applications} at rest (% of one core, mean over the windows ± twice its standard error; alone = the application"
          " and its web processes unwatched; +app = load added to them; own = the watcher's CPU; after = tarmilo,"
          " before = the build AVANT's tarmilo, pyatspi = the poller reading the same zones at the same period;"
          " ratios after / before)")
    print(f"{'N':>3}{'tick':>7}{'alone':>14}" + "".join(f"{'+app ' + q:>14}" for q in ("after", "before", "pyatspi"))
          + "".join(f"{'own ' + q:>14}" for q in ("after", "before", "pyatspi")) + f"{'+app a/b':>10}{'own a/b':>9}")
    for l in lignes:
        print(f"{l['vues']:>3}{str(l['periode_ms']) + ' ms':>7}" + plus_ou_moins(l, "app_seule")
              + "".join(plus_ou_moins(l, f"ajout_app_{q}") for q in OBSERVATEURS)
              + "".join(plus_ou_moins(l, q) for q in OBSERVATEURS)
              + ratio(l, "ratio_ajout_app_apres_avant").rjust(10) + ratio(l, "ratio_propre_apres_avant").rjust(9))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "mesure":
        print(json.dumps(rapport_mesure(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])))
    elif len(sys.argv) == 3 and sys.argv[1] == "tableau":
        tableau(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
