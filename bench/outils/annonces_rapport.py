#!/usr/bin/python3
"""The figures of bench/annonces.sh.

    annonces_rapport.py mesure NAME FOLDER T0 T1 MODE=NAMES...   # the JSON line of one measure
    annonces_rapport.py tableau FILE                             # the summary of the lines in FILE

T0 and T1 bound the measure's window (wall-clock seconds); MODE=NAMES gives each tarmilo's unique
names on the accessibility bus, separated by commas, for the modes defaut (default settings) and
sans (--sans-evenements). FOLDER holds:
  MODE.lignes     that tarmilo's lines, each prefixed with the time it was read (horodater.py);
  moniteur        dbus-monitor --profile on the accessibility bus, over the whole measure;
  cpu.json        arbre_cpu.py's measure of the window: defaut, sans and application;
  annonces.jsonl  for a measure of latency, what annonces_ecoute.py received.

Latency. The announced changes are the first announcements of each new title: an announcement
carries title T when the name it announces is T or begins with "T - " (Chromium names its window
"T - Chromium"), T being a title some tarmilo reported. A change announced at time A and
followed by the next at B (preceded by the last at P) is reported by a tarmilo when one of its
"zones" lines brings title T between P and B: its latency is the time that line was read less A
(negative when the tarmilo read the new title before the listener received its announcement);
a change announced in the window that no line brings in time is counted as missed. The titles a
tarmilo brings in the window outside any announced change are counted as not announced. The
listener's delay is the time it received an announcement less the time dbus-monitor saw that
signal on the bus (the same object path and member, the nearest in time).

Cost. The requests are the method calls sent in the window from a tarmilo's connections; the
signals, every signal seen in the window; the loads, the signals LoadComplete (a document loaded)
among them. The count of "zones" lines and the messages of the "erreur" lines each tarmilo wrote
in the window come with them. The CPU seconds are the window's times arbre_cpu.py
measured. A ratio is defaut / sans, null when the latter is zero."""
import json
import math
import os
import sys

MODES = ("defaut", "sans")
# What the second tarmilo is: --sans-evenements, or another build (annonces.sh's AVANT).
SECOND = os.environ.get("LIBELLE_SECOND") or "--sans-evenements"
PROCHE = 1.0  # seconds: how far apart a listener's event and the monitor's signal may be


def rang(valeurs, p):
    """The p-quantile of `valeurs`, nearest rank."""
    valeurs = sorted(valeurs)
    return valeurs[max(0, math.ceil(p * len(valeurs)) - 1)]


def resume(valeurs):
    if not valeurs:
        return {"n": 0}
    ms = [1000 * v for v in valeurs]
    return {"n": len(ms), "p50": round(rang(ms, 0.5), 1), "p95": round(rang(ms, 0.95), 1), "max": round(max(ms), 1)}


def ratio(a, b):
    return round(a / b, 3) if b else None


def lignes_tarmilo(chemin):
    """(time read, line) of every JSON line of a tarmilo."""
    lignes = []
    with open(chemin, encoding="utf-8", errors="replace") as f:
        for texte in f:
            t, _, json_ = texte.partition("\t")
            try:
                lignes.append((float(t), json.loads(json_)))
            except ValueError:
                pass
    return lignes


def titres_apportes(lignes):
    """(time, title) of each title that a "zones" line reports and the one before did not."""
    apportes, avant = [], set()
    for t, ligne in lignes:
        if ligne.get("type") == "zones":
            titres = {z["titre"] for z in ligne["zones"]}
            apportes += [(t, titre) for titre in sorted(titres - avant)]
            avant = titres
    return apportes


def changements_annonces(annonces, titres):
    """(time, title, announcement) of the first announcement of each new title."""
    changements, courant = [], None
    for a in annonces:
        nom = a.get("nom") or ""
        titre = max((t for t in titres if nom == t or nom.startswith(t + " - ")), key=len, default=None)
        if titre is not None and titre != courant:
            changements.append((a["t"], titre, a))
            courant = titre
    return changements


def signaux(moniteur):
    """(time, object path, member) of every signal dbus-monitor --profile saw."""
    vus = []
    with open(moniteur, errors="replace") as f:
        for ligne in f:
            c = ligne.rstrip("\n").split("\t")
            if c[0] == "sig" and len(c) >= 8:
                vus.append((float(c[1]), c[5], c[7]))
    return vus


def delai_ecouteur(annonce, vus):
    """The time the listener received `annonce` less the time the monitor saw it, or None."""
    # "document:load-complete" is member LoadComplete of org.a11y.atspi.Event.Document.
    membre = "".join(m.capitalize() for m in annonce["type"].split(":")[1].split("-"))
    ecarts = [annonce["t"] - t for t, chemin, m in vus if chemin == annonce["chemin"] and m == membre]
    ecarts = [e for e in ecarts if abs(e) <= PROCHE]
    return min(ecarts, key=abs, default=None)


def latence(dossier, t0, t1, lignes, vus):
    with open(f"{dossier}/annonces.jsonl", encoding="utf-8") as f:
        annonces = [a for a in map(json.loads, f) if "t" in a]
    apportes = {mode: titres_apportes(lignes[mode]) for mode in MODES}
    titres = {titre for mode in MODES for _, titre in apportes[mode]}
    changements = changements_annonces(annonces, titres)
    dans = [k for k, (a, _, _) in enumerate(changements) if t0 <= a <= t1]
    resultat = {
        "annonces": sorted({a["type"] for _, _, a in changements}),
        "emetteurs": sorted({a["role"] for _, _, a in changements}),
        "changements": len(dans),
    }
    for mode in MODES:
        retards, manques, utilises = [], 0, set()
        for k in dans:
            a, titre, _ = changements[k]
            avant = changements[k - 1][0] if k > 0 else -math.inf
            apres = changements[k + 1][0] if k + 1 < len(changements) else math.inf
            i = next((i for i, (t, x) in enumerate(apportes[mode]) if x == titre and avant < t < apres), None)
            if i is None:
                manques += 1
            else:
                utilises.add(i)
                retards.append(apportes[mode][i][0] - a)
        resultat[mode] = resume(retards) | {
            "manques": manques,
            "non_annonces": sum(1 for i, (t, _) in enumerate(apportes[mode]) if t0 <= t <= t1 and i not in utilises),
        }
    for p in ("p50", "p95"):
        resultat[f"ratio_{p}"] = ratio(resultat["defaut"].get(p, 0), resultat["sans"].get(p, 0))
    delais = [delai_ecouteur(changements[k][2], vus) for k in dans]
    resultat["ecouteur_ms"] = resume([d for d in delais if d is not None])
    return resultat


def mesure(nom, dossier, t0, t1, noms):
    lignes = {mode: lignes_tarmilo(f"{dossier}/{mode}.lignes") for mode in MODES}
    vus = signaux(f"{dossier}/moniteur")
    minutes = (t1 - t0) / 60
    requetes = {}
    with open(f"{dossier}/moniteur", errors="replace") as f:
        for ligne in f:
            c = ligne.rstrip("\n").split("\t")
            if c[0] == "mc" and len(c) >= 8 and t0 <= float(c[1]) <= t1:
                for mode in MODES:
                    if c[3] in noms[mode]:
                        requetes.setdefault(mode, {}).setdefault(c[7], 0)
                        requetes[mode][c[7]] += 1
    with open(f"{dossier}/cpu.json") as f:
        cpu = json.load(f)
    cpu_s = {qui: round(cpu[qui] * cpu["secondes"] / 100, 3) for qui in (*MODES, "application")}
    resultat = {"mesure": nom, "secondes": round(t1 - t0, 2)}
    try:
        resultat["latence"] = latence(dossier, t0, t1, lignes, vus)
    except FileNotFoundError:  # a measure of cost only
        pass
    total = {mode: sum(requetes.get(mode, {}).values()) for mode in MODES}
    resultat |= {
        "requetes_par_minute": {mode: round(total[mode] / minutes, 1) for mode in MODES},
        "ratio_requetes": ratio(total["defaut"], total["sans"]),
        "requetes_par_methode": {mode: dict(sorted(requetes.get(mode, {}).items(), key=lambda x: -x[1]))
                                 for mode in MODES},
        "cpu_s": cpu_s,
        "ratio_cpu": ratio(cpu_s["defaut"], cpu_s["sans"]),
        "lignes_zones": {mode: sum(1 for t, l in lignes[mode] if t0 <= t <= t1 and l.get("type") == "zones")
                         for mode in MODES},
        "erreurs": {mode: sorted({l["message"] for t, l in lignes[mode]
                                  if t0 <= t <= t1 and l.get("type") == "erreur"}) for mode in MODES},
        "signaux_par_minute": round(sum(1 for t, _, _ in vus if t0 <= t <= t1) / minutes, 1),
        "chargements": sum(1 for t, _, m in vus if t0 <= t <= t1 and m == "LoadComplete"),
    }
    return resultat


def tableau(chemin):
    with open(chemin) as f:
        lignes = [json.loads(l) for l in f if l.strip()]

    def trois(r):
        return "/".join(f"{r[p]:.0f}" for p in ("p50", "p95", "max")) if r["n"] else "-"

    print("Latency, ms, from the application's announcement to tarmilo's line (p50/p95/max; default vs "
          f"{SECOND}; missed / not announced: changes per mode)")
    print(f"{'measure':<16}{'reference':<48}{'changes':>8}{'default':>17}{SECOND[:16]:>17}"
          f"{'ratio p50':>10}{'ratio p95':>10}{'missed':>8}{'not ann.':>9}{'listener':>15}")
    for l in (l for l in lignes if "latence" in l):
        r = l["latence"]
        reference = ", ".join(r["annonces"]) + " (" + ", ".join(r["emetteurs"]) + ")"
        ecouteur = "/".join(f"{r['ecouteur_ms'][p]:.1f}" for p in ("p50", "max")) if r["ecouteur_ms"]["n"] else "-"
        print(f"{l['mesure']:<16}{reference:<48}{r['changements']:>8}{trois(r['defaut']):>17}{trois(r['sans']):>17}"
              f"{str(r['ratio_p50']):>10}{str(r['ratio_p95']):>10}"
              f"{r['defaut']['manques']:>4}/{r['sans']['manques']:<3}"
              f"{r['defaut']['non_annonces']:>5}/{r['sans']['non_annonces']:<3}{ecouteur:>15}")
    print("(listener: its own delay after dbus-monitor, p50/max, ms)")
    print(f"\nCost over the window (default / {SECOND})")
    print(f"{'measure':<16}{'seconds':>8}{'requests/min':>20}{'ratio':>8}{'CPU s':>18}{'ratio':>8}"
          f"{'app CPU s':>11}{'signals/min':>13}{'loads':>7}")
    for l in lignes:
        req, cpu = l["requetes_par_minute"], l["cpu_s"]
        print(f"{l['mesure']:<16}{l['secondes']:>8.0f}{req['defaut']:>11.0f} / {req['sans']:<6.0f}"
              f"{str(l['ratio_requetes']):>8}{cpu['defaut']:>9.2f} / {cpu['sans']:<6.2f}{str(l['ratio_cpu']):>8}"
              f"{cpu['application']:>11.1f}{l['signaux_par_minute']:>13.0f}{l['chargements']:>7}")


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "mesure":
        noms = {mode: set() for mode in MODES}
        for a in sys.argv[6:]:
            mode, _, liste = a.partition("=")
            noms[mode] = set(liste.split(","))
        print(json.dumps(mesure(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), noms),
                         ensure_ascii=False))
    elif len(sys.argv) == 3 and sys.argv[1] == "tableau":
        tableau(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
