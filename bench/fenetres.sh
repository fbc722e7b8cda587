#!/usr/bin/env bash
# The cost of `tarmilo fenetres` on 10 and on 200 windows, against peers that list the same
# windows in the same run: `wmctrl -lpG` (needs a window manager) and `xdotool search`. Each
# command runs REPETITIONS times (30 by default) on a private headless desktop, first without a
# window manager, then under openbox (which frames the windows).
#
#   bench/fenetres.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR holds tarmilo and tests/fenetres_x (default: build). Prints one JSON line per case:
# the windows tarmilo listed, the median "ms" of its line, the median wall time of each command
# (start and exit included) in milliseconds, and the ratio of each peer's wall time to tarmilo's.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
REPETITIONS=${2:-30}
. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$REPETITIONS"
preparer

# fenetres N X0: a fenetres_x with N windows of 40 x 30 spread over the screen.
fenetres() {
  local specs=() i
  for ((i = 0; i < $1; i++)); do specs+=("$(( ($2 + i * 53) % 1200 )),$(( (i * 37) % 980 )),40,30"); done
  lancer "$D/fenetres-$2.log" "" "$BUILD/tests/fenetres_x" "${specs[@]}"
  attendre_ligne "$D/fenetres-$2.log" pret 60
}

# mesurer CASE PEER...: the JSON line of one case; each PEER is a command line in one word.
mesurer() {
  "$PY" - "$BUILD/tarmilo" "$REPETITIONS" "$@" <<'PY'
import json, statistics, subprocess, sys, time
tarmilo, repetitions, cas, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]

def mur(commande):
    debut = time.perf_counter()
    sortie = subprocess.run(commande, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, check=True).stdout
    return (time.perf_counter() - debut) * 1000, sortie

murs, ms, compte = [], [], None
for _ in range(repetitions):
    t, sortie = mur([tarmilo, "fenetres"])
    ligne = json.loads(sortie)
    murs.append(t)
    ms.append(ligne["ms"])
    compte = len(ligne["fenetres"])
resultat = {"cas": cas, "fenetres": compte, "tarmilo_ms_ligne": statistics.median(ms),
            "tarmilo_mur_ms": round(statistics.median(murs), 2)}
for pair in pairs:
    commande = pair.split()
    temps, lignes = [], 0
    for _ in range(repetitions):
        t, sortie = mur(commande)
        temps.append(t)
        lignes = len(sortie.splitlines())
    nom = commande[0].rsplit("/", 1)[-1]
    resultat[nom + "_mur_ms"] = round(statistics.median(temps), 2)
    resultat[nom + "_lignes"] = lignes
    resultat[nom + "_sur_tarmilo"] = round(statistics.median(temps) / statistics.median(murs), 2)
print(json.dumps(resultat))
PY
}

XDOTOOL="xdotool search --onlyvisible --name fenetres"
WMCTRL="wmctrl -lpG"

fenetres 10 0
mesurer "10 sans gestionnaire" "$XDOTOOL"
fenetres 190 600
premiers=$LANCE
mesurer "200 sans gestionnaire" "$XDOTOOL"

lancer "$D/openbox.log" "" openbox --sm-disable
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1  # openbox frames the windows already there once it has started
mesurer "200 sous openbox" "$XDOTOOL" "$WMCTRL"
arreter "$premiers"
sleep 0.5
mesurer "10 sous openbox" "$XDOTOOL" "$WMCTRL"
