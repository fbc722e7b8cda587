#!/usr/bin/env bash
# What one reading of the web zones costs the application that answers it (see
# bench/outils/atspi_cout_lecture.py), for Debian's Chromium on a page of about 20000 elements and for the
# demo application (GTK + WebKitGTK), on a private headless desktop: tarmilo's zone reading
# against the pyatspi poller's read, with and without libatspi's cache.
#
#   bench/cout_lecture.sh [BUILD_DIR] [RATE] [SECONDS] [ROUNDS]
#
# BUILD_DIR (default build) holds demo/TarmiloDemo.app.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
shift || true
. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$@"
preparer
ID=org.tarmilo.bench.$$
REPOS=20  # seconds left to the application after its document appears

bundle_chromium "$D/chromium.app" "$ID.chromium"
ecrire_grande_page "$D/grande.html" 2857
lancer_chromium "$D/chromium.app/Contents/MacOS" "file://$D/grande.html" "$D/chromium.log"
app=$LANCE
attendre_document "$app" "file://$D/grande.html" >/dev/null
executer sleep "$REPOS"
echo "== chromium, 20000 elements"
executer "$PY" "$ICI/outils/atspi_cout_lecture.py" "$app" "file://$D/grande.html" "$@"
arreter "$app"

lancer_demo_fixe "$ID.demo"
app=$LANCE
executer sleep "$REPOS"
echo "== demo"
executer "$PY" "$ICI/outils/atspi_cout_lecture.py" "$app" "file://$D/demo.app/Contents/Resources/accueil.html" "$@"
