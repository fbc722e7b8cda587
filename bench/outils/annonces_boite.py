#!/usr/bin/python3
"""What an application announced on the accessibility bus after each step of a scripted use of
a page (bench/annonces_par_boite.sh), and what tarmilo makes of it.

    annonces_boite.py resoudre MONITOR CACHE
        Describes every element that emitted an event written down so far by dbus-monitor
        (MONITOR) and is not yet in CACHE (JSON): its role, its name, its document's address,
        and its parents up to the application, asked of the application while it still lives.
    annonces_boite.py tableau RESULTS
        The lines of rapport (RESULTS) as a table.
    annonces_boite.py rapport MONITOR CACHE MARKS LINES TOOLKIT MODE BASE_URL
        One JSON line per step of MARKS (marques.py): the signals seen after it, before the next
        step and within FENETRE seconds, grouped by member, detail and emitter, each with its
        first delay and its count, the kind of tarmilo's event each becomes (Sorte) and the
        announcement (Annonce) it brings; and tarmilo's first "zones" line after the step.
        MODE is "defaut" (tarmilo listens to its announcements) or "sans" (--sans-evenements,
        where the events of the trees are delivered to the backend and announce nothing).
        BASE_URL: the pages' address; a document under it is a zone of the test.
"""
import json
import re
import sys

FENETRE = 3.5  # seconds after a step within which its signals are counted
DOCUMENTS = {"document web", "document frame"}
NON_ENTRES = {"menu bar", "menu"}  # read but not entered by a pass, as web documents
EN_TETE = re.compile(r"^signal time=([0-9.]+) sender=(\S+) -> .*? path=([^;]+); interface=([^;]+); member=(\S+)")
ARGUMENT = re.compile(r"^\s+(string|int32|uint32) (.*)$")

# The followed events (src/platform/linux/atspi_abonnements.cpp): (interface, member, detail) ->
# (Sorte, followed only while the announcements are listened to).
SUIVIS = {
    ("Object", "ChildrenChanged", None): ("enfants", False),
    ("Object", "PropertyChange", "accessible-name"): ("nom", False),
    ("Object", "PropertyChange", "accessible-description"): ("nom", False),
    ("Object", "PropertyChange", "accessible-role"): ("role", False),
    ("Object", "StateChanged", "defunct"): ("fin", False),
    ("Object", "StateChanged", "showing"): ("etat", True),
    ("Object", "StateChanged", "visible"): ("etat", True),
    ("Document", "LoadComplete", None): ("document", True),
    ("Document", "Reload", None): ("document", True),
    ("Document", "AttributesChanged", None): ("attributs", True),
}


def signaux(moniteur):
    """The signals of dbus-monitor's output: dicts with t, emetteur, chemin, interface, membre,
    detail (the first string argument) and entiers (the integer arguments)."""
    courant = None
    with open(moniteur, errors="replace") as entree:
        for ligne in entree:
            m = EN_TETE.match(ligne)
            if m:
                if courant:
                    yield courant
                interface = m.group(4)
                courant = None
                if interface.startswith("org.a11y.atspi.Event."):
                    courant = {"t": float(m.group(1)), "emetteur": m.group(2), "chemin": m.group(3),
                               "interface": interface[len("org.a11y.atspi.Event."):],
                               "membre": m.group(5), "detail": None, "entiers": []}
                continue
            a = ARGUMENT.match(ligne) if courant else None
            if not a:
                continue
            if a.group(1) == "string" and courant["detail"] is None and not courant["entiers"]:
                courant["detail"] = a.group(2).strip('"')
            elif a.group(1) != "string":
                courant["entiers"].append(int(a.group(2)))
    if courant:
        yield courant


def cle(emetteur, chemin):
    return emetteur + chemin


def resoudre(moniteur, cache):
    import os

    import dbus
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    try:
        with open(cache) as f:
            connus = json.load(f)
    except FileNotFoundError:
        connus = {}
    bus = dbus.bus.BusConnection(os.environ["AT_SPI_BUS_ADDRESS"])

    def decrire(emetteur, chemin):
        k = cle(emetteur, chemin)
        if k in connus:
            return
        objet = bus.get_object(emetteur, chemin, introspect=False)
        d = {"role": "?", "nom": None, "parent": None, "url": None}
        connus[k] = d
        try:
            # By its number: WebKitGTK's web process names no role.
            d["role"] = Atspi.role_get_name(Atspi.Role(int(objet.GetRole(
                dbus_interface="org.a11y.atspi.Accessible", timeout=1))))
            proprietes = dbus.Interface(objet, "org.freedesktop.DBus.Properties")
            d["nom"] = str(proprietes.Get("org.a11y.atspi.Accessible", "Name", timeout=1))
            parent = proprietes.Get("org.a11y.atspi.Accessible", "Parent", timeout=1)
            if str(parent[1]) not in ("/org/a11y/atspi/null", "/org/a11y/atspi/accessible/root") \
                    and d["role"] != "application":
                d["parent"] = cle(str(parent[0]), str(parent[1]))
                decrire(str(parent[0]), str(parent[1]))
        except dbus.DBusException as e:
            d["erreur"] = e.get_dbus_name()
            return
        if d["role"] in DOCUMENTS:
            try:
                attributs = objet.GetAttributes(dbus_interface="org.a11y.atspi.Document", timeout=1)
                d["url"] = str(attributs.get("DocURL") or attributs.get("URI") or "")
            except dbus.DBusException:
                pass  # Qt's web documents have no Document interface

    for s in signaux(moniteur):
        decrire(s["emetteur"], s["chemin"])
    with open(cache, "w") as f:
        json.dump(connus, f)


def lignee(connus, k):
    """The elements from k's parent up to its application."""
    vus = []
    while k in connus and connus[k].get("parent") and len(vus) < 60:
        k = connus[k]["parent"]
        vus.append(k)
    return vus


def zones(connus, base):
    """The documents of the test's pages (a Qt document, with no address, by its name)."""
    return {k for k, d in connus.items() if d["role"] in DOCUMENTS and (
        (d["url"] or "").startswith(base) or (d["url"] is None and (d["nom"] or "") and
                                              not (d["nom"] or "").startswith("about:")))}


def classer(connus, k, zs, ancetres):
    """Where element k lies for tarmilo: (place, reached by a pass, read by the tick)."""
    d = connus.get(k)
    if d is None or d["role"] == "?":
        return "inconnu", True, False
    if k in zs:
        return "zone", True, True
    roles = [connus[p]["role"] for p in lignee(connus, k)]
    if any(r in DOCUMENTS for r in roles):
        return "dans-document", False, False
    if any(r in NON_ENTRES for r in roles):
        return "menu", False, False
    if k in ancetres:
        return "ancetre", True, False
    return "ailleurs", True, False


def annonce(sorte, atteint, lu):
    """annonceDe in src/platform/linux/atspi_annonces.cpp."""
    if sorte == "document":
        return "arbre"
    if sorte in ("enfants", "role", "fin", "etat"):
        return "arbre" if atteint else "aucune"
    if sorte in ("nom", "attributs"):
        return "changement" if atteint or lu else "aucune"
    return "aucune"


def sorte_de(s):
    detail = s["detail"] if s["membre"] in ("PropertyChange", "StateChanged") else None
    suivi = SUIVIS.get((s["interface"], s["membre"], detail))
    if suivi is None:
        return None, False
    sorte, par_annonce = suivi
    if sorte == "fin" and (s["entiers"][:1] or [0])[0] != 1:
        sorte = "etat"
    return sorte, par_annonce


def rapport(moniteur, cache, marques, lignes, boite, mode, base):
    with open(cache) as f:
        connus = json.load(f)
    zs = zones(connus, base)
    ancetres = set()
    for z in zs:
        ancetres.update(lignee(connus, z))
    etapes = []
    with open(marques) as f:
        for ligne in f:
            t, nom = ligne.rstrip("\n").split("\t")
            etapes.append((float(t), nom))
    etapes.sort()
    tous = list(signaux(moniteur))
    sorties = []
    with open(lignes) as f:
        for ligne in f:
            t, texte = ligne.rstrip("\n").split("\t", 1)
            try:
                objet = json.loads(texte)
            except ValueError:
                continue
            if objet.get("type") == "zones":
                sorties.append((float(t), [(z.get("url"), z.get("titre")) for z in objet.get("zones", [])]))
    for i, (t0, nom) in enumerate(etapes):
        if nom.startswith("fin-"):
            continue  # a mark that only ends the step before it
        t1 = min(etapes[i + 1][0] if i + 1 < len(etapes) else t0 + FENETRE, t0 + FENETRE)
        groupes = {}
        for s in tous:
            if not t0 <= s["t"] < t1:
                continue
            place, atteint, lu = classer(connus, cle(s["emetteur"], s["chemin"]), zs, ancetres)
            d = connus.get(cle(s["emetteur"], s["chemin"]), {})
            sorte, par_annonce = sorte_de(s)
            livre = sorte is not None and (mode == "defaut" or not par_annonce)
            # Under --sans-evenements the backend follows the trees' events, and announces nothing.
            a = annonce(sorte, atteint, lu) if livre and mode == "defaut" else "aucune"
            detail = s["detail"] if s["membre"] in ("PropertyChange", "StateChanged") else None
            g = groupes.setdefault((s["interface"], s["membre"], detail, d.get("role", "?"), place), {
                "signal": "%s:%s%s" % (s["interface"], s["membre"], ":" + detail if detail else ""),
                "role": d.get("role", "?"), "place": place, "nombre": 0,
                "delai": round(s["t"] - t0, 3), "sorte": sorte, "livre": livre, "annonce": a,
                "exemple": (d.get("nom") or "")[:40]})
            g["nombre"] += 1
            if a != "aucune" and g["annonce"] == "aucune":
                g["annonce"] = a
        ligne = next(((round(t - t0, 3), z) for t, z in sorties if t0 <= t < t1), None)
        print(json.dumps({"boite": boite, "mode": mode, "etape": nom, "signaux": sorted(
            groupes.values(), key=lambda g: g["delai"]), "ligne": ligne}, ensure_ascii=False))


def tableau(resultats):
    """The JSON lines of rapport as a table: per toolkit, mode and step, tarmilo's first line
    (its delay and the titles it reports), the followed signals from outside documents, each as
    SIGNAL ROLE/PLACE +DELAY xCOUNT -> ANNOUNCEMENT (what tarmilo makes of it; "-" when its
    backend is not delivered it), the other signals from outside documents by name, and the count
    of those from inside documents."""
    print("| toolkit | mode | step | tarmilo's line | followed signals | others |")
    print("|---|---|---|---|---|---|")
    with open(resultats) as f:
        for ligne in f:
            r = json.loads(ligne)
            dehors = [g for g in r["signaux"] if g["place"] not in ("dans-document", "menu")]
            suivis = ["%s %s/%s +%.2fs x%d -> %s" % (
                g["signal"], g["role"], g["place"], g["delai"], g["nombre"],
                g["annonce"] if g["livre"] else "-") for g in dehors if g["sorte"]]
            autres = sorted({"%s (%s)" % (g["signal"], g["role"]) for g in dehors if not g["sorte"]})
            dedans = sum(g["nombre"] for g in r["signaux"] if g not in dehors)
            if dedans:
                autres.append("%d inside documents" % dedans)
            vu = "+%.2fs %s" % (r["ligne"][0], " / ".join(t or "" for _, t in r["ligne"][1])) if r["ligne"] else "none"
            print("| %s | %s | %s | %s | %s | %s |" % (r["boite"], r["mode"], r["etape"], vu,
                                                   "<br>".join(suivis) or "none", ", ".join(autres) or "none"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tableau":
        return tableau(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1] == "resoudre":
        return resoudre(*sys.argv[2:])
    if len(sys.argv) == 9 and sys.argv[1] == "rapport":
        return rapport(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
