#!/usr/bin/env python3
"""Cuts a recording (tarmilo-enregistrer) to what its documents stand on.

    tools/enregistrer/couper.py FICHIER

Keeps, of the trees recorded, the web documents (their role, DOCUMENT_WEB or DOCUMENT_FRAME, as
the recording answered it), what lies below them and every element above one in some scene; an
element met as a child and none of these (a toolbar, a tab's button, another application) is
cut: it leaves its parents' children (their child counts with it), and its calls and events
leave the recording. A replay then meets the tree the recording's documents sat in, smaller.
Last, in each scene, a call is dropped where its outcome is the one a replay gives it from the
earlier scenes. The file is written again in place, as the recorder writes it.
"""
import json
import re
import sys

DOCUMENTS = {82, 95}  # ATSPI_ROLE_DOCUMENT_FRAME, ATSPI_ROLE_DOCUMENT_WEB
NUL = "/org/a11y/atspi/null"
OBJET = re.compile(r"\('([^']*)', (?:objectpath )?'([^']*)'\)")
NOMBRE_ENFANTS = re.compile(r"('ChildCount': <)(?:int32 )?(-?\d+)(>)")


def cle(r):
    return (r["destination"], r["chemin"], r["interface"], r["methode"], r["arguments"])


def issue(r):
    return (r["code"], r.get("corps"), r.get("erreur"))


def enfants(r):
    """The children a GetChildren or GetChildAtIndex reply names, as (bus, path)."""
    if r["code"] != 0 or "corps" not in r or r["methode"] not in ("GetChildren", "GetChildAtIndex"):
        return []
    return OBJET.findall(r["corps"])


def texte_enfants(liste):
    if not liste:
        return "(@a(so) [],)"
    membres = [f"('{liste[0][0]}', objectpath '{liste[0][1]}')"] + [f"('{b}', '{c}')" for b, c in liste[1:]]
    return "([" + ", ".join(membres) + "],)"


def gardes(e):
    """The elements kept: the documents, what is below them, what is above them."""
    parents, fils, documents = {}, {}, set()
    for s in e["scenes"]:
        for r in s["reponses"]:
            objet = (r["destination"], r["chemin"])
            for enfant in enfants(r):
                parents.setdefault(enfant, set()).add(objet)
                fils.setdefault(objet, set()).add(enfant)
            if r["methode"] == "GetRole" and r["code"] == 0:
                role = re.search(r"(\d+),\)$", r.get("corps", ""))
                if role and int(role[1]) in DOCUMENTS:
                    documents.add(objet)
    garde = set()
    for depart, liens in ((documents, parents), (documents, fils)):
        pile = list(depart)
        while pile:
            o = pile.pop()
            if o in garde and o not in depart:
                continue
            garde.add(o)
            pile.extend(x for x in liens.get(o, ()) if x not in garde)
    # The null object ("no child at that index") is no element.
    return {o for o in parents if o not in garde and o[1] != NUL}


def couper(e):
    coupes = gardes(e)
    retires = {}  # per parent, the number of its children cut, as the latest scene read them
    for s in e["scenes"]:
        for r in s["reponses"]:
            if r["methode"] == "GetChildren" and enfants(r):
                liste = enfants(r)
                restants = [x for x in liste if x not in coupes]
                retires[(r["destination"], r["chemin"])] = len(liste) - len(restants)
                r["corps"] = texte_enfants(restants)
        for r in s["reponses"]:
            n = retires.get((r["destination"], r["chemin"]), 0)
            if n and "corps" in r and (r["methode"] == "GetAll" or "'ChildCount'" in r["arguments"]):
                r["corps"] = NOMBRE_ENFANTS.sub(lambda m: f"{m[1]}{int(m[2]) - n}{m[3]}", r["corps"])
                if r["methode"] == "Get":
                    r["corps"] = re.sub(r"<(?:int32 )?(-?\d+)>", lambda m: f"<{int(m[1]) - n}>", r["corps"])
        s["reponses"] = [
            r for r in s["reponses"]
            if (r["destination"], r["chemin"]) not in coupes and not any(x in coupes for x in enfants(r))
        ]
        s["evenements"] = [v for v in s["evenements"] if (v["emetteur"], v["chemin"]) not in coupes]
    rejouees = {}
    for s in e["scenes"]:
        dernieres = {cle(r): issue(r) for r in s["reponses"]}
        s["reponses"] = [r for r in s["reponses"] if rejouees.get(cle(r)) != dernieres[cle(r)]]
        rejouees.update(dernieres)
    return len(coupes)


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} FICHIER")
    with open(sys.argv[1], encoding="utf-8") as f:
        e = json.load(f)
    n = couper(e)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(json.dumps(e, indent=2, ensure_ascii=False) + "\n")
    print(f"{sys.argv[1]}: {n} elements cut", file=sys.stderr)


if __name__ == "__main__":
    main()
