#!/usr/bin/env bash
# The sizes of the Linux backend's tables over a long run: full passes 0.5 s apart (as the tick's)
# over the demo application going round its pages (one every 3 s), on a private headless desktop,
# PASSES passes (1200 by default, 10 min). In the middle third the demo's web process is stopped
# (SIGSTOP), so that the elements of its tree never answer and the passes are incomplete; it is
# continued for the last third. Prints the largest size of each table (see
# bench/programmes/atspi_parcours.cpp --tailles) in each third as one JSON line.
#
#   bench/tailles.sh [PASSES]
#
# BUILD (environment, default: build) holds bench/atspi_parcours and demo/TarmiloDemo.app.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${BUILD:-$ICI/../build}" && pwd)
PASSES=${1:-1200}
. "$ICI/outils/commun.sh"
entier_positif tailles PASSES "$PASSES"
dans_une_session "$PASSES"
preparer

bundle_demo "$D/demo.app" "org.tarmilo.tailles.$$" "$BUILD/demo/TarmiloDemo.app"
lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo"
DEMO=$LANCE
attendre_ligne "$D/demo.log" "page : " 20 || { echo "tailles: the demo showed no page" >&2; exit 1; }
lancer "$D/passes" "" "$BUILD/bench/atspi_parcours" "$DEMO" "$PASSES" --tailles
PARCOURS=$LANCE
tiers=$((PASSES / 3))
attendre_ligne "$D/passes" "passe $tiers :" $((PASSES)) || true
# The web process showing the page then (WebKit may start another for a later page).
WEB=$(pgrep -P "$DEMO" -f WebKitWebProcess | head -1)
[ -n "$WEB" ] || { echo "tailles: the demo has no web process" >&2; exit 1; }
kill -STOP "$WEB"
attendre_ligne "$D/passes" "passe $((2 * tiers)) :" $((PASSES)) || true
kill -CONT "$WEB" 2>/dev/null || true
wait "$PARCOURS" || true
awk -v tiers="$tiers" '
  /^passe / { n = $2 }
  /tables :/ {
    t = int(n / tiers); if (t > 2) t = 2
    gsub(/,/, "")
    for (i = 3; i < NF; i += 2) if ($(i + 1) > max[t, $i]) max[t, $i] = $(i + 1)
  }
  END {
    split("avant arret reprise", phase)
    printf "{\"passes\": %d", n + 1
    for (t = 0; t < 3; t++) {
      printf ", \"%s\": {\"miroir\": %d, \"interfaces\": %d, \"noms\": %d, \"arbres\": %d}", phase[t + 1],
        max[t, "miroir"], max[t, "interfaces"], max[t, "noms"], max[t, "arbres"]
    }
    print "}"
  }' "$D/passes"
grep -c "erreur" "$D/passes" | sed 's/^/passes with an error: /'
