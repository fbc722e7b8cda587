#!/usr/bin/env bash
# The cost of watching: CPU time and peak memory of tarmilo over DUREE seconds (60 by default)
# of watching the demo application with nothing changing (--sans-navigation), at the default
# period (500 ms, no panel following), on a private headless desktop.
#
#   bench/cout_surveillance.sh [BUILD_DIR] [DUREE]
#
# BUILD_DIR holds tarmilo and demo/TarmiloDemo.app (default: build). Prints one JSON line:
# user and system CPU seconds, CPU share, peak resident memory, and the zones lines written.
# bench/cout_applications.sh compares the load on the application and with a pyatspi poller.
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

executer /usr/bin/time -v -o "$D/time" timeout -s TERM "$DUREE" "$BUILD/tarmilo" --bundle "$ID" \
  <"$D/entree" >"$D/lignes" || true

zones=$(grep -c '"type":"zones"' "$D/lignes" || true)
if ! grep -q '"url":"file://' "$D/lignes"; then
  echo "cout_surveillance: tarmilo found no web zone; its lines:" >&2
  cat "$D/lignes" >&2
  exit 1
fi
awk -v duree="$DUREE" -v zones="$zones" -F': ' '
  /User time/ {u = $2} /System time/ {s = $2} /Maximum resident/ {r = $2}
  END {printf "{\"secondes\":%d,\"cpu_utilisateur_s\":%.2f,\"cpu_systeme_s\":%.2f,\"cpu_pourcent\":%.2f,\"rss_max_ko\":%d,\"lignes_zones\":%d}\n",
       duree, u, s, 100 * (u + s) / duree, r, zones}' "$D/time"
