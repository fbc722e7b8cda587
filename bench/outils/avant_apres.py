#!/usr/bin/python3
"""The table of bench/avant_apres.sh: each figure before and after, and their ratio after / before.

    avant_apres.py FOLDER

FOLDER holds, for QUAND in avant and apres: passe-QUAND.json (bench_passe's JSON, its
aggregates), chromium-QUAND.txt (atspi_chromium.sh's lines), repos-QUAND.jsonl
(cout_surveillance.sh's lines, one per round)."""
import json
import statistics
import sys

QUANDS = ("avant", "apres")
EN_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def passes(dossier, quand):
    with open(f"{dossier}/passe-{quand}.json") as f:
        donnees = json.load(f)
    return {b["run_name"]: b["real_time"] * EN_MS[b["time_unit"]]
            for b in donnees["benchmarks"] if b.get("aggregate_name") == "median"}


def chromium(dossier, quand):
    with open(f"{dossier}/chromium-{quand}.txt") as f:
        for ligne in f:
            if ligne.startswith("{") and '"outil":"tarmilo"' in ligne:
                l = json.loads(ligne)
                return {"Chromium pass, ms": l["ms"], "Chromium pass, round trips": l["allersRetours"]}
    return {}


def repos(dossier, quand):
    with open(f"{dossier}/repos-{quand}.jsonl") as f:
        lignes = [json.loads(l) for l in f if l.strip()]
    return {"at rest, CPU %": statistics.median(l["cpu_pourcent"] for l in lignes),
            "at rest, peak RSS MB": statistics.median(l["rss_max_ko"] for l in lignes) / 1024}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    dossier = sys.argv[1]
    figures = {q: {} for q in QUANDS}
    for q in QUANDS:
        figures[q].update({f"{n} (simulated), ms": v for n, v in passes(dossier, q).items()})
        figures[q].update(chromium(dossier, q))
        figures[q].update(repos(dossier, q))
    print(f"{'figure':<64}{'before':>12}{'after':>12}{'ratio':>8}")
    for nom, avant in figures["avant"].items():
        apres = figures["apres"].get(nom)
        if apres is None:
            continue
        ratio = f"{apres / avant:.3f}" if avant else "-"
        print(f"{nom:<64}{avant:>12.3f}{apres:>12.3f}{ratio:>8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
