#!/usr/bin/env bash
# How soon tarmilo reports what the watched application announces, and what listening to the
# announcements costs: tarmilo with its default settings and tarmilo --sans-evenements (the
# strictly periodic watcher) run side by side against the same application, on a private headless
# desktop. Five measures, one after the other, each with an application of its own:
#  - demo: the demo application (GTK 3 + WebKitGTK) changing page every 1370 ms;
#  - chromium-titre: Debian's Chromium on a small page whose script sets a new numbered title
#    every 1370 ms;
#  - grande-page: the demo application going round three pages of about 6000 elements each, a
#    new one every 7 s;
#  - tempete: Chromium on a page of about 20000 elements that reloads itself 3 s after each load
#    began, or once loaded when loading took longer;
#  - repos: Chromium on the small page, unchanged;
#  - navigation-firefox, navigation-chromium, navigation-webkit: Firefox ESR, Chromium and Epiphany
#    (WebKitGTK) going from page to page, each of about 6000 elements, a new one every 8 s: the
#    line of each new page against the browser's announcement that it is loaded.
# In the first three, a pyatspi listener (annonces_ecoute.py) writes down when the application
# announces each new title: WebKitGTK announces a new page as document:load-complete of the
# document (and a title set by script not at all: the demo's contact page sets one, which the
# report counts as not announced), Chromium a title as the new name of its window ("TITLE -
# Chromium") and of its tab. A change's latency is the time the tarmilo line reporting the new
# title was read (horodater.py) less the time the listener received the change's first
# announcement; the listener's own delay is that time less the time dbus-monitor saw the signal.
# Every measure counts each tarmilo's requests to the application (the method calls sent from its
# bus connections, seen by dbus-monitor --profile), per method, and measures each one's CPU time
# and the application's over the window (arbre_cpu.py).
#
#   bench/annonces.sh [BUILD_DIR] [DUREE] [MESURE...]
#   AVANT=OTHER_BUILD_DIR bench/annonces.sh ...
#
# With AVANT, the second tarmilo is OTHER_BUILD_DIR's with its default settings in place of
# --sans-evenements: two builds side by side in the same windows, the ratios BUILD_DIR / AVANT.
#
# BUILD_DIR (default build) holds tarmilo and demo/TarmiloDemo.app. Each window lasts DUREE
# seconds (60 by default), grande-page's and the navigations' twice as long. MESUREs name the
# measures to run (all of them by default). Prints one JSON line per measure (see
# annonces_rapport.py), then two summary tables with the ratios default / --sans-evenements.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}
PERIODE_MS=1370           # between two changes of the demo's page and of the small page's title
PERIODE_GRANDE_MS=7000    # between two big pages of the demo
PERIODE_NAVIGATION_MS=8000  # between a page's load and the navigation to the next one
ITEMS_GRANDE_PAGE=2000    # three elements each in WebKitGTK: about 6000 in the document
ITEMS_TEMPETE=2857        # seven elements each in Chromium: about 20000
ITEMS_NAVIGATION=860      # seven elements each in Chromium and Firefox: about 6000
RECHARGEMENT_MS=3000      # from a load's start to the next reload, once loaded
MARGE=7                   # seconds left after a window of latency for the lines of its last changes
                          # (a pass, which finds a new page without announcements, comes every 5 s)

# The second tarmilo of each measure: this build's --sans-evenements, or AVANT's by default.
SECOND=("$BUILD/tarmilo" --sans-evenements)
if [ -n "${AVANT:-}" ]; then
  SECOND=("$(cd "$AVANT" && pwd)/tarmilo")
  export LIBELLE_SECOND="the build AVANT"
fi

. "$ICI/outils/commun.sh"
entier_positif annonces DUREE "$DUREE"
dans_une_session "$@"
shift $(($# < 2 ? $# : 2))
MESURES=${*:-demo chromium-titre grande-page tempete repos navigation-firefox navigation-chromium navigation-webkit}
# voulue NAME: whether measure NAME is to be run.
voulue() { [[ " $MESURES " == *" $1 "* ]]; }
preparer
ID=org.tarmilo.bench.$$

echec() {
  echo "annonces: $*" >&2
  exit 1
}

# ecrire_page_titre FILE PERIOD_MS: a small page titled "Titre 0" whose script sets the title
# "Titre N" (N counting up) every PERIOD_MS milliseconds; 0 keeps the title.
ecrire_page_titre() {
  cat >"$1" <<HTML
<!doctype html><html><head><meta charset="utf-8"><title>Titre 0</title></head><body><h1>Titre</h1>
<p>Un paragraphe <a href="#x">lien</a>.</p><input type="text" value="champ"><button>Bouton</button><script>
var n = 0; if ($2 > 0) setInterval(function () { document.title = 'Titre ' + (++n); }, $2);
</script></body></html>
HTML
}


# mesurer NAME BUNDLE APP SECONDS [EVENT...]: one measure of the application of pid APP (started
# by lancer) under the bundle identifier BUNDLE, over a window of SECONDS; with EVENTs, the
# listener notes the application's announcements of those kinds. Stops the application, appends
# the measure's JSON line to $D/resultats.jsonl and prints it.
mesurer() {
  local nom=$1 bundle=$2 app=$3 secondes=$4 r=$D/$1 mode t0 t1 autres=() noms=()
  local -A tarmilo=()
  shift 4
  mkdir "$r"
  echo "== $nom" >&2
  if [ $# -gt 0 ]; then
    lancer "$r/annonces.jsonl" "" "$PY" "$ICI/outils/annonces_ecoute.py" "$app" "$@"
    autres+=("$LANCE")
    attendre_ligne "$r/annonces.jsonl" '"pret"' 30 || echec "$nom: the listener did not start"
  fi
  lancer "$r/moniteur" "" dbus-monitor --address "$AT_SPI_BUS_ADDRESS" --profile
  autres+=("$LANCE")
  attendre_ligne "$r/moniteur" NameAcquired 10 || echec "$nom: dbus-monitor did not start"
  for mode in defaut sans; do
    mkfifo "$r/$mode.fifo"
    lancer "$r/$mode.lignes" "" "$PY" "$ICI/outils/horodater.py" "$r/$mode.fifo"
    autres+=("$LANCE")
    if [ $mode = sans ]; then
      lancer "$r/$mode.fifo" "" "${SECOND[@]}" --bundle "$bundle"
    else
      lancer "$r/$mode.fifo" "" "$BUILD/tarmilo" --bundle "$bundle"
    fi
    tarmilo[$mode]=$LANCE
  done
  for mode in defaut sans; do
    attendre_ligne "$r/$mode.lignes" '"url":"file://' 90 || {
      cat "$r/$mode.lignes" >&2
      echec "$nom: tarmilo ($mode) reported no page (its lines above)"
    }
    noms+=("$mode=$("$PY" "$ICI/outils/atspi_connexions.py" --noms "${tarmilo[$mode]}")")
    [ "${noms[-1]}" != "$mode=" ] || echec "$nom: tarmilo ($mode) has no connection on the accessibility bus"
  done

  t0=$(maintenant)
  mesurer_cpu "$secondes" defaut="${tarmilo[defaut]}" sans="${tarmilo[sans]}" application="${GROUPES[$app]}" \
    >"$r/cpu.json"
  t1=$(maintenant)
  [ ! -e "$r/annonces.jsonl" ] || executer sleep "$MARGE"
  arreter "${tarmilo[@]}"
  arreter "${autres[@]}" "$app"
  "$PY" "$ICI/outils/annonces_rapport.py" mesure "$nom" "$r" "$t0" "$t1" "${noms[@]}" | tee -a "$D/resultats.jsonl"
}

# ecrire_page_navigation FILE ITEMS: a big page titled "Navigation N", N from its address
# (?n=N), that goes to the next one PERIODE_NAVIGATION_MS after it is loaded.
ecrire_page_navigation() {
  ecrire_grande_page "$1" "$2" Navigation "var n = Number(location.search.slice(3));
document.title = 'Navigation ' + n;
addEventListener('load', function () {
  setTimeout(function () { location.href = location.pathname + '?n=' + (n + 1); }, $PERIODE_NAVIGATION_MS); });"
}

bundle_chromium "$D/chromium.app" "$ID.chromium"
CHROMIUM_APP=$D/chromium.app/Contents/MacOS
ecrire_page_titre "$D/titre.html" "$PERIODE_MS"
ecrire_page_titre "$D/fixe.html" 0
ecrire_grande_page "$D/tempete.html" "$ITEMS_TEMPETE" "Tempête" "addEventListener('load', function () {
  setTimeout(function () { location.reload(); }, $RECHARGEMENT_MS - performance.now()); });"

# The demo, going round its own pages.
if voulue demo; then
  bundle_demo "$D/demo.app" "$ID.demo" "$BUILD/demo/TarmiloDemo.app"
  lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo" --periode-ms "$PERIODE_MS"
  mesurer demo "$ID.demo" "$LANCE" "$DUREE" document:load-complete
fi

if voulue chromium-titre; then
  lancer_chromium "$CHROMIUM_APP" "file://$D/titre.html" "$D/chromium-titre.log"
  mesurer chromium-titre "$ID.chromium" "$LANCE" "$DUREE" object:property-change:accessible-name
fi

# A copy of the demo whose three pages are big ones.
if voulue grande-page; then
  bundle_demo "$D/grande.app" "$ID.grande" "$BUILD/demo/TarmiloDemo.app"
  n=0
  for page in accueil catalogue contact; do
    ecrire_grande_page "$D/grande.app/Contents/Resources/$page.html" "$ITEMS_GRANDE_PAGE" "Grande page $((++n))"
  done
  lancer "$D/grande.log" "$D/grande.app" "$D/grande.app/Contents/MacOS/tarmilo-demo" --periode-ms "$PERIODE_GRANDE_MS"
  mesurer grande-page "$ID.grande" "$LANCE" $((2 * DUREE)) document:load-complete
fi

if voulue tempete; then
  lancer_chromium "$CHROMIUM_APP" "file://$D/tempete.html" "$D/chromium-tempete.log"
  mesurer tempete "$ID.chromium" "$LANCE" "$DUREE"
fi

if voulue repos; then
  lancer_chromium "$CHROMIUM_APP" "file://$D/fixe.html" "$D/chromium-repos.log"
  mesurer repos "$ID.chromium" "$LANCE" "$DUREE"
fi

# Browsers going from big page to big page: Firefox and Chromium show about 7 elements per item,
# WebKitGTK 3.
ecrire_page_navigation "$D/navigation.html" "$ITEMS_NAVIGATION"
ecrire_page_navigation "$D/navigation-webkit.html" "$ITEMS_GRANDE_PAGE"
if voulue navigation-firefox; then
  bundle_firefox "$D/firefox.app" "$ID.firefox"
  lancer_firefox "$D/firefox.app/Contents/MacOS" "file://$D/navigation.html?n=0" "$D/firefox.log"
  mesurer navigation-firefox "$ID.firefox" "$LANCE" $((2 * DUREE)) document:load-complete
fi
if voulue navigation-chromium; then
  lancer_chromium "$CHROMIUM_APP" "file://$D/navigation.html?n=0" "$D/chromium-navigation.log"
  mesurer navigation-chromium "$ID.chromium" "$LANCE" $((2 * DUREE)) document:load-complete
fi
if voulue navigation-webkit; then
  bundle_programme "$D/epiphany.app" "$ID.epiphany" epiphany
  lancer_epiphany "$D/epiphany.app/Contents/MacOS" "file://$D/navigation-webkit.html?n=0" "$D/epiphany.log"
  mesurer navigation-webkit "$ID.epiphany" "$LANCE" $((2 * DUREE)) document:load-complete
fi

echo
"$PY" "$ICI/outils/annonces_rapport.py" tableau "$D/resultats.jsonl"
