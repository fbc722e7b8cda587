#!/usr/bin/env bash
# The cost of following the panel: tarmilo --suivre-panneau (a tick every 100 ms) on the unchanged
# demo application (--sans-navigation) for DUREE seconds (60 by default), on a private headless
# desktop, with openbox managing the windows when TARMILO_GESTIONNAIRE=openbox.
#
#   bench/cout_panneau.sh [BUILD_DIR] [DUREE]
#
# BUILD_DIR holds tarmilo and demo/TarmiloDemo.app (default: build). Prints one JSON line:
# tarmilo's user and system CPU seconds and CPU share; the ticks seen on the accessibility bus
# (bursts of tarmilo's requests more than 40 ms apart), the requests per tick (median, mean, and
# the most, a full pass included, and the mean per method) and the milliseconds from a tick's first request to its last
# reply (median, 95th percentile, most); the top-level windows of the X server (the hit test of
# each tick asks two X requests per such window, besides a few more); the panel lines written.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}
. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$DUREE"
preparer

# A copy of the demo under an identifier of its own, on its first page.
ID=org.tarmilo.bench.$$
lancer_demo_fixe "$ID"

# Every message of the accessibility bus, one line each, with its time.
: >"$D/moniteur"
lancer "$D/moniteur" "" dbus-monitor --address "$AT_SPI_BUS_ADDRESS" --profile
MONITEUR=$LANCE
attendre_ligne "$D/moniteur" "NameAcquired" 10 || true

# tarmilo's lines go to the log of lancer.
: >"$D/lignes"
lancer "$D/lignes" "" /usr/bin/time -v -o "$D/time" timeout -s TERM "$DUREE" "$BUILD/tarmilo" --bundle "$ID" \
  --suivre-panneau
TARMILO=$LANCE
attendre_ligne "$D/lignes" '"type":"panneau","present":true' 20 || true

# tarmilo's connections to the accessibility bus.
bus() { dbus-send --bus="$AT_SPI_BUS_ADDRESS" --dest=org.freedesktop.DBus --print-reply / "$@"; }
noms=()
for nom in $(bus org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
  pid=$(bus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$nom" 2>/dev/null | awk '/uint32/ {print $2}' || true)
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = tarmilo ] && noms+=("$nom")
done
fenetres=$(xwininfo -root -children | grep -c '^ *0x' || true)

wait "$TARMILO" || true
unset "GROUPES[$TARMILO]"
arreter "$MONITEUR"

if ! grep -q '"type":"panneau","present":true' "$D/lignes"; then
  echo "cout_panneau: tarmilo did not find the panel; its lines:" >&2
  cat "$D/lignes" >&2
  exit 1
fi
[ ${#noms[@]} -gt 0 ] || { echo "cout_panneau: tarmilo's bus connection not found" >&2; exit 1; }

"$PY" - "$D/moniteur" "$D/time" "$D/lignes" "$DUREE" "$fenetres" "$(IFS=,; echo "${noms[*]}")" <<'PY'
import json, statistics, sys

moniteur, temps, lignes, duree, fenetres, noms = sys.argv[1:]
noms = set(noms.split(","))
ECART = 0.040  # seconds between two ticks' requests, at least

# (time, is a request) of tarmilo's requests and of the replies it gets.
evenements = []
membres = {}
for ligne in open(moniteur, errors="replace"):
    c = ligne.rstrip("\n").split("\t")
    if len(c) < 5 or c[0] not in ("mc", "mr", "err"):
        continue
    if c[0] == "mc" and c[3] in noms:
        evenements.append((float(c[1]), True))
        membre = c[7] if len(c) > 7 else "?"
        membres[membre] = membres.get(membre, 0) + 1
    elif c[0] != "mc" and c[4] in noms:
        evenements.append((float(c[1]), False))

ticks = []  # [start, end, requests]
for t, requete in evenements:
    if not ticks or t - ticks[-1][1] > ECART:
        if not requete:
            continue  # a late reply to an earlier tick
        ticks.append([t, t, 0])
    ticks[-1][1] = t
    ticks[-1][2] += requete
# The first ticks find the application and run the first passes.
ticks = ticks[5:]
if not ticks:
    sys.exit("cout_panneau: no tick seen on the bus")
requetes = [n for _, _, n in ticks]
ms = sorted(1000 * (fin - debut) for debut, fin, _ in ticks)

t = {}
for ligne in open(temps):
    cle, _, valeur = ligne.strip().partition(": ")
    t[cle] = valeur
u, s = float(t["User time (seconds)"]), float(t["System time (seconds)"])
panneaux = sum('"type":"panneau"' in l for l in open(lignes))
print(json.dumps({
    "secondes": int(duree),
    "cpu_utilisateur_s": round(u, 2),
    "cpu_systeme_s": round(s, 2),
    "cpu_pourcent": round(100 * (u + s) / int(duree), 2),
    "ticks": len(ticks),
    "requetes_par_tick": {"mediane": statistics.median(requetes), "moyenne": round(statistics.mean(requetes), 2),
                          "max": max(requetes),
                          "par_methode": {m: round(n / len(ticks), 2) for m, n in
                                          sorted(membres.items(), key=lambda x: -x[1])}},
    "ms_par_tick": {"mediane": round(statistics.median(ms), 2), "p95": round(ms[int(0.95 * (len(ms) - 1))], 2),
                    "max": round(ms[-1], 2)},
    "fenetres_racine": int(fenetres),
    "lignes_panneau": panneaux,
}, separators=(",", ":")))
PY
