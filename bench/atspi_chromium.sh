#!/usr/bin/env bash
# tarmilo's full pass against a pyatspi walk, over the same Chromium tree.
#
#   scripts/session-headless bench/atspi_chromium.sh [BUILD_DIR (default build)] [--arbre]
#   ELEMENTS=20000 scripts/session-headless bench/atspi_chromium.sh ...
#
# Starts Debian's Chromium on a local page (a small one, or with ELEMENTS a list of about that
# many accessible elements) with its accessibility on, waits until the page is on
# the accessibility bus, then runs bench/atspi_parcours (5 passes) and
# bench/outils/atspi_parcours_pyatspi.py (5 walks) on its browser process; each prints its best run
# as a JSON line (elements, ms, ms per element; tarmilo's with its round trips on the bus).
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$ICI/../build}
. "$ICI/outils/commun.sh"
preparer
if [ -n "${ELEMENTS:-}" ]; then
  ecrire_grande_page "$D/page.html" $((ELEMENTS / 7))
else
  ecrire_petite_page "$D/page.html"
fi
bundle_chromium "$D/Chromium.app" org.tarmilo.bench.chromium
lancer_chromium "$D/Chromium.app/Contents/MacOS" "file://$D/page.html" "$D/chromium.log"
P=$LANCE
attendre_document "$P" "file://$D/page.html" >/dev/null
timeout 60 "$BUILD/bench/atspi_parcours" "$P" 5 ${2:-}
timeout 120 "$PY" "$ICI/outils/atspi_parcours_pyatspi.py" "$P" 5
