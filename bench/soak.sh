#!/usr/bin/env bash
# A long run of tarmilo following the demo application's panel (--suivre-panneau) while the demo
# goes round its pages (one every 3 s) and its dialog covers the address bar for 2 s every 8 s,
# on a private headless desktop, for MINUTES minutes (30 by default).
#
#   bench/soak.sh [MINUTES]
#
# BUILD (environment, default: build) holds tarmilo and demo/TarmiloDemo.app. Every minute one
# line: the minute, tarmilo's CPU share over that minute (percent of one core) and its resident
# memory (KB). At the end one JSON line sums up: the growth of the resident memory after the
# first minute (goal: below 1024 KB), the pages the demo showed (its log) against those the
# "zones" lines reported, in order, and the "erreur" lines written (goal: none). The status is 1
# when tarmilo ended before the run did, or did not report a page the demo showed.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${BUILD:-$ICI/../build}" && pwd)
MINUTES=${1:-30}
. "$ICI/outils/commun.sh"
entier_positif soak MINUTES "$MINUTES"
dans_une_session "$MINUTES"
preparer

# A copy of the demo under an identifier of its own, going round its pages.
ID=org.tarmilo.soak.$$
bundle_demo "$D/demo.app" "$ID" "$BUILD/demo/TarmiloDemo.app"
lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo"
DEMO=$LANCE
attendre_ligne "$D/demo.log" "page : " 20 || { echo "soak: the demo showed no page" >&2; exit 1; }

lancer "$D/lignes" "" "$BUILD/tarmilo" --bundle "$ID" --suivre-panneau
TARMILO=$LANCE

# The dialog over the address bar: opened, closed 2 s later, every 8 s.
lancer "$D/dialogue.log" "" bash -c "while sleep 6; do kill -USR1 $DEMO && sleep 2 && kill -USR1 $DEMO || exit 0; done"

# ticks_cpu PID: user + system clock ticks the process used so far (fields 14 and 15 of stat).
ticks_cpu() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
rss_ko() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

hz=$(getconf CLK_TCK)
echo "minute cpu_pourcent rss_ko" | tee "$D/courbe"
avant=$(ticks_cpu "$TARMILO")
for ((minute = 1; minute <= MINUTES; minute++)); do
  sleep 60
  kill -0 "$TARMILO" 2>/dev/null || { echo "soak: tarmilo ended during minute $minute; its lines:" >&2; tail -20 "$D/lignes" >&2; exit 1; }
  apres=$(ticks_cpu "$TARMILO")
  awk -v m="$minute" -v t="$((apres - avant))" -v hz="$hz" -v rss="$(rss_ko "$TARMILO")" \
    'BEGIN { printf "%d %.2f %d\n", m, 100 * t / hz / 60, rss }' | tee -a "$D/courbe"
  avant=$apres
done

# The pages shown so far must all be in the lines written a few ticks later.
cp "$D/demo.log" "$D/pages"
sleep 3
cp "$D/lignes" "$D/lignes-fin"
arreter "$TARMILO" "$DEMO"

"$PY" - "$D/courbe" "$D/pages" "$D/lignes-fin" <<'PY'
import json, sys

courbe = [list(map(float, l.split())) for l in open(sys.argv[1]).read().splitlines()[1:]]
montrees = []  # (address, title) in the order the demo showed them, each change once
for l in open(sys.argv[2], encoding="utf-8"):
    if l.startswith("page : ") and " — " in l:
        page = tuple(l[len("page : "):].rstrip("\n").split(" — ", 1))
        if not montrees or montrees[-1] != page:
            montrees.append(page)
lignes = [json.loads(l) for l in open(sys.argv[3], encoding="utf-8") if l.strip()]
rapportees = [(z[0]["url"], z[0]["titre"]) for z in (l["zones"] for l in lignes if l["type"] == "zones") if z]
# Each page shown is looked for in the reports after the one that matched the page before it.
i = 0
manquees = []
for page in montrees:
    j = i
    while j < len(rapportees) and rapportees[j] != page:
        j += 1
    if j == len(rapportees):
        manquees.append(page)
    else:
        i = j + 1
erreurs = [l["message"] for l in lignes if l["type"] == "erreur"]
croissance = courbe[-1][2] - courbe[0][2]
print(json.dumps({
    "minutes": len(courbe),
    "rss_minute1_ko": int(courbe[0][2]),
    "rss_fin_ko": int(courbe[-1][2]),
    "croissance_rss_ko": int(croissance),
    "croissance_rss_ok": croissance < 1024,
    "cpu_moyen_pourcent": round(sum(c[1] for c in courbe) / len(courbe), 2),
    "pages_montrees": len(montrees),
    "pages_rapportees": len(montrees) - len(manquees),
    "pages_manquees": [" — ".join(p) for p in manquees[:10]],
    "lignes_zones": sum(1 for l in lignes if l["type"] == "zones"),
    "lignes_panneau": sum(1 for l in lignes if l["type"] == "panneau"),
    "lignes_erreur": len(erreurs),
    "erreurs": erreurs[:10],
}, ensure_ascii=False))
sys.exit(1 if manquees else 0)
PY
