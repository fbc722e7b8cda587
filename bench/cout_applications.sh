#!/usr/bin/env bash
# The cost of watching, against a pyatspi equivalent, for three applications: Debian's Chromium
# on a small page, the same on a page of about 20000 elements, and the demo application (GTK +
# WebKitGTK). Per application, on a private headless desktop:
#  - the full pass: bench/atspi_parcours (tarmilo's pass through the Linux backend) against
#    bench/atspi_parcours_pyatspi.py, 5 passes each, first and best;
#  - the idle cost over DUREE seconds (60 by default) of the unchanged application, in windows
#    that alternate: alone, watched by tarmilo (default settings), alone, watched by a pyatspi
#    poller that reads the same web zone every 500 ms (bench/atspi_sondeur_pyatspi.py), alone,
#    watched by the same poller asking the application at every read (its cache cleared, as
#    tarmilo's zone reading asks at every tick). CPU is counted over every process of the
#    application, of the watcher and of the accessibility bus.
#
#   bench/cout_applications.sh [BUILD_DIR] [DUREE]
#
# BUILD_DIR (default build) holds tarmilo, bench/atspi_parcours and demo/TarmiloDemo.app.
# Prints each tool's passes, then per application a "passe" and a "cout" JSON line (see
# bench/cout_rapport.py), and a summary table at the end.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}
ITEMS_GRANDE_PAGE=2857  # 7 elements each: about 20000 in the document
REPOS=3                 # seconds left between starting or stopping a watcher and a window
REPOS_INITIAL=30        # and after the walks of the full-pass figures (Chromium has a burst of work
                        # some 15 s after the walks of the large page)

. "$ICI/commun.sh"
dans_une_session "$BUILD" "$DUREE"
preparer
BUS=$(groupe_bus_a11y)
ID=org.tarmilo.bench.$$

echec() {
  echo "cout_applications: $*" >&2
  exit 1
}

# observer WATCHER PATTERN SECONDS COMMAND...: inside mesurer, starts a watcher of the
# application, waits until its output shows PATTERN, measures the application with it over DUREE
# seconds into $r/WATCHER.json, then stops it.
observer() {
  local quoi=$1 motif=$2 secondes=$3
  shift 3
  lancer "$r/$quoi.lignes" "" "$@"
  local pid=$LANCE
  attendre_ligne "$r/$quoi.lignes" "$motif" "$secondes" || {
    cat "$r/$quoi.lignes" >&2
    echec "$nom: $quoi never wrote $motif (its lines above)"
  }
  executer sleep "$REPOS"
  mesurer_cpu "$DUREE" app="$groupe" bus="$BUS" "$quoi=${GROUPES[$pid]}" >"$r/$quoi.json"
  arreter "$pid"
}

# mesurer NAME PID URL [--compter]: the figures of the application of PID (started by lancer,
# the bundle ID.NAME), whose web document is at URL; the application is stopped afterwards.
mesurer() {
  local nom=$1 app=$2 url=$3 r=$D/$1
  local groupe=${GROUPES[$app]}
  mkdir "$r"
  echo "== $nom"
  attendre_document "$app" "$url" "${@:4}" >"$r/document.json" || echec "$nom: no document at $url"
  cat "$r/document.json"

  executer timeout 300 "$BUILD/bench/atspi_parcours" "$app" 5 >"$r/passe-tarmilo.txt"
  executer timeout 900 "$PY" "$ICI/atspi_parcours_pyatspi.py" "$app" 5 >"$r/passe-pyatspi.txt"
  cat "$r/passe-tarmilo.txt" "$r/passe-pyatspi.txt"
  executer sleep "$REPOS_INITIAL"

  mesurer_cpu "$DUREE" app="$groupe" bus="$BUS" >"$r/seule-1.json"

  observer tarmilo "\"url\":\"$url\"" 90 "$BUILD/tarmilo" --bundle "$ID.$nom"
  grep -q '"type":"erreur"' "$r/tarmilo.lignes" && echo "$nom: tarmilo wrote errors: $(grep '"type":"erreur"' "$r/tarmilo.lignes")" >&2
  executer sleep "$REPOS"

  mesurer_cpu "$DUREE" app="$groupe" bus="$BUS" >"$r/seule-2.json"

  observer sondeur '"sondeur": "pret"' 120 "$PY" "$ICI/atspi_sondeur_pyatspi.py" "$app" "$url"
  executer sleep "$REPOS"

  mesurer_cpu "$DUREE" app="$groupe" bus="$BUS" >"$r/seule-3.json"

  observer lecteur '"sondeur": "pret"' 120 "$PY" "$ICI/atspi_sondeur_pyatspi.py" "$app" "$url" --sans-cache
  arreter "$app"

  "$PY" "$ICI/cout_rapport.py" application "$nom" "$r" | tee -a "$D/resultats.jsonl"
}

# Chromium, on each page in turn.
bundle_chromium "$D/chromium-petite.app" "$ID.chromium-petite"
bundle_chromium "$D/chromium-grande.app" "$ID.chromium-grande"
ecrire_petite_page "$D/petite.html"
ecrire_grande_page "$D/grande.html" "$ITEMS_GRANDE_PAGE"
for page in petite grande; do
  lancer_chromium "$D/chromium-$page.app/Contents/MacOS" "file://$D/$page.html" "$D/chromium-$page.log"
  mesurer "chromium-$page" "$LANCE" "file://$D/$page.html" $([ $page = grande ] && echo --compter)
done

# The demo application, staying on its first page.
bundle_demo "$D/demo.app" "$ID.demo" "$BUILD/demo/TarmiloDemo.app"
lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo" --sans-navigation
mesurer demo "$LANCE" "file://$D/demo.app/Contents/Resources/accueil.html"

echo
"$PY" "$ICI/cout_rapport.py" tableau "$D/resultats.jsonl"
