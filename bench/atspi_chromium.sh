#!/usr/bin/env bash
# tarmilo's full pass against a pyatspi walk, over the same Chromium tree.
#
#   scripts/session-headless bench/atspi_chromium.sh [BUILD_DIR (default build)] [--arbre]
#
# Starts Debian's Chromium on a local page with its accessibility on, waits until it is on
# the accessibility bus, then runs bench/atspi_parcours (5 passes) and
# bench/atspi_parcours_pyatspi.py (5 walks) on its browser process; each prints its best run
# as a JSON line (elements, ms, ms per element).
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$ICI/../build}
D=$(mktemp -d)
trap 'kill $P 2>/dev/null; wait 2>/dev/null; rm -rf "$D"' EXIT
PAGE=$D/page.html
cat >"$PAGE" <<'HTML'
<!doctype html><html><head><title>Page de test</title></head><body><h1>Bonjour</h1>
<p>Un paragraphe <a href="#x">lien</a>.</p><input type="text" value="champ"><button>Bouton</button></body></html>
HTML
/usr/lib/chromium/chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$D/profil" --force-renderer-accessibility \
  "file://$PAGE" >"$D/chromium.log" 2>&1 &
P=$!
for _ in $(seq 60); do
  sleep 0.5
  dbus-send --bus="$AT_SPI_BUS_ADDRESS" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren | grep -q string && break
done
sleep 3  # the page's tree
timeout 60 "$BUILD/bench/atspi_parcours" "$P" 5 ${2:-}
timeout 120 /usr/bin/python3 "$ICI/atspi_parcours_pyatspi.py" "$P" 5
