#!/usr/bin/env bash
# The cost of watching: CPU time and peak memory of tarmilo over DUREE seconds (60 by default)
# of watching the demo application with nothing changing (--sans-navigation), at the default
# period (500 ms, no panel following), on a private headless desktop.
#
#   bench/cout_surveillance.sh [BUILD_DIR] [DUREE]
#
# BUILD_DIR holds tarmilo and demo/TarmiloDemo.app (default: build). Prints one JSON line:
# user and system CPU seconds, CPU share, peak resident memory, and the zones lines written.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}

if [ -z "${COUT_DANS_SESSION:-}" ]; then
  export COUT_DANS_SESSION=1
  exec "$ICI/../scripts/session-headless" "$0" "$BUILD" "$DUREE"
fi

D=$(mktemp -d /tmp/tarmilo-cout.XXXXXX)
APP=""
arreter() { [ -n "$APP" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null; rm -rf "$D"; }
trap arreter EXIT

"$BUILD/demo/TarmiloDemo.app/Contents/MacOS/tarmilo-demo" --sans-navigation >"$D/demo.log" 2>&1 &
APP=$!
# The application on the bus, then its web view loaded.
for _ in $(seq 100); do
  dbus-send --bus="$AT_SPI_BUS_ADDRESS" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren 2>/dev/null |
    grep -q 'object path' && break
  sleep 0.1
done
sleep 2

# tarmilo's standard input: a FIFO opened for reading and writing never ends.
mkfifo "$D/entree"
/usr/bin/time -v -o "$D/time" timeout -s TERM "$DUREE" "$BUILD/tarmilo" --bundle org.tarmilo.demo \
  <>"$D/entree" >"$D/lignes" || true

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
