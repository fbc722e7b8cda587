#!/usr/bin/env bash
# What watching costs an application at rest with many web views: a GTK 3 application with N
# WebKitGTK views (bench/vues_webkit), each showing a small page of its own titled "Vue K", its
# panel's bar and "Capturer" button above them, nothing changing; with APPLICATION=chromium,
# Debian's Chromium, one process with N windows, each on a small page of its own titled "Vue K"
# (each window also shows two empty web documents of Chromium's own, which tarmilo follows as
# zones too: 3 N zones, N of them the pages). Each N (1, 8 and 24 by default)
# runs on a private headless desktop of its own, with a fresh application. For each of the tick's
# two periods, 100 ms (tarmilo --suivre-panneau) and 500 ms (no option), the watchers are tarmilo,
# the build AVANT's tarmilo started the same way when AVANT is set, and a pyatspi poller that
# reads the same documents' name and address at the same period (atspi_sondeur_pyatspi.py; with
# SONDEUR=--sans-cache, its cache cleared before each read, so that every read asks the
# application as tarmilo's zone reading does).
#
# Every watcher is started once, waited for until it follows all N pages, then stopped (SIGSTOP
# to every process of its group). After REPOS_INITIAL seconds come TOURS rounds (2 by default);
# each round (2 at least) has one window of DUREE seconds (15 by default) per condition: the application
# alone (every watcher stopped; their connections and the events they listen to stay), and
# watched by each watcher. Each window follows REPRISE seconds not measured, at whose start the
# watcher of the condition is continued (SIGCONT), which is stopped again after the window. The
# order of the conditions turns by one from round to round, so that the windows alone and
# watched interleave. Each window measures the CPU of every process of the application (its web
# processes included; with Chromium, all its processes), of the accessibility bus and of the
# watcher that runs (arbre_cpu.py).
#
#   bench/cout_vues.sh [BUILD_DIR] [DUREE] [TOURS] [N...]
#   AVANT=OTHER_BUILD_DIR bench/cout_vues.sh ...
#   APPLICATION=chromium bench/cout_vues.sh ...
#
# Run it in the foreground, or under setsid: a stopped watcher whose process group loses the shell
# that started it is sent SIGHUP by the kernel, and ends.
#
# BUILD_DIR (default build) holds tarmilo and, for the default APPLICATION=webkit,
# bench/vues_webkit; OTHER_BUILD_DIR holds the tarmilo compared with it. Prints one JSON line per
# N and period (see bench/outils/vues_rapport.py), then a table: the load added to the application
# by each watcher and the watchers' own CPU, in percent of one core, with the ratios BUILD_DIR /
# AVANT.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-15}
TOURS=${3:-2}
shift $(($# < 3 ? $# : 3))
VUES=${*:-1 8 24}
PERIODES=(100 500)   # the tick's period with --suivre-panneau, and without it
REPRISE=1            # seconds left to a continued watcher before its window
REPOS_INITIAL=10     # seconds left after the watchers' start
APPLICATION=${APPLICATION:-webkit}
[ -z "${AVANT:-}" ] || AVANT=$(cd "$AVANT" && pwd)

. "$ICI/outils/commun.sh"
entier_positif cout_vues DUREE "$DUREE"
entier_positif cout_vues TOURS "$TOURS"
# The noise of the figures comes from the spread between a condition's windows.
[ "$TOURS" -ge 2 ] || { echo "cout_vues: TOURS must be 2 at least" >&2; exit 2; }
for n in $VUES; do entier_positif cout_vues N "$n"; done
case $APPLICATION in
  webkit) [ -x "$BUILD/bench/vues_webkit" ] || { echo "cout_vues: no $BUILD/bench/vues_webkit" >&2; exit 2; } ;;
  chromium) [ -x "$CHROMIUM/chromium" ] || { echo "cout_vues: no $CHROMIUM/chromium" >&2; exit 2; } ;;
  *) echo "cout_vues: APPLICATION is webkit or chromium, not '$APPLICATION'" >&2; exit 2 ;;
esac

# Outside a desktop: each N on a desktop of its own, then the table of all of them.
if [ -z "${BENCH_DANS_SESSION:-}" ]; then
  R=$(mktemp -d /tmp/tarmilo-cout-vues.XXXXXX)
  trap 'rm -rf "$R"' EXIT
  for n in $VUES; do
    BENCH_DANS_SESSION=1 VUES_RESULTATS="$R/resultats.jsonl" "$ICI/../scripts/session-headless" "$0" \
      "$BUILD" "$DUREE" "$TOURS" "$n"
  done
  echo
  "$PY" "$ICI/outils/vues_rapport.py" tableau "$R/resultats.jsonl"
  exit 0
fi

preparer
BUS=$(groupe_bus_a11y)
ID=org.tarmilo.bench.$$
RESULTATS=${VUES_RESULTATS:-$D/resultats.jsonl}

echec() {
  echo "cout_vues: $*" >&2
  exit 1
}

# zones_suivies FILE: the number of zones of the last zones line of FILE.
zones_suivies() {
  grep '"type":"zones"' "$1" | tail -1 | grep -o '"url":"file://' | wc -l
}

# zones_en_tout FILE: the number of zones of the last zones line of FILE, whatever their address.
zones_en_tout() {
  grep '"type":"zones"' "$1" | tail -1 | grep -o '"url":' | wc -l
}

# attendre_zones FILE N SECONDS: waits until the last zones line of FILE has N zones.
attendre_zones() {
  for _ in $(seq $(($3 * 10))); do
    [ "$(zones_suivies "$1")" -eq "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# demarrer_tarmilo WATCHER BINARY PERIOD: inside mesurer, starts BINARY on the bundle at that
# period, waits until it reports the N zones, then stops it until its windows.
demarrer_tarmilo() {
  local options=(--bundle "$bundle")
  [ "$3" != 100 ] || options+=(--suivre-panneau)
  lancer "$r/$1.lignes" "" "$2" "${options[@]}"
  observateurs[$1]=$LANCE
  attendre_zones "$r/$1.lignes" "$n" 90 || {
    cat "$r/$1.lignes" >&2
    echec "N=$n: $1 did not report the $n zones (its lines above)"
  }
  echo "N=$n: $1 follows $(zones_en_tout "$r/$1.lignes") zones, $n of them the pages" >&2
  basculer STOP "$1"
}

# demarrer_sondeur WATCHER PERIOD: inside mesurer, starts the pyatspi poller of the N pages at
# that period, waits until it has found them, then stops it until its windows.
demarrer_sondeur() {
  lancer "$r/$1.lignes" "" "$PY" "$ICI/outils/atspi_sondeur_pyatspi.py" "$app" "${adresses[@]}" \
    --periode-ms "$2" ${SONDEUR:-}
  observateurs[$1]=$LANCE
  attendre_ligne "$r/$1.lignes" '"sondeur": "pret"' 120 || {
    cat "$r/$1.lignes" >&2
    echec "N=$n: the poller did not find the $n pages (its lines above)"
  }
  basculer STOP "$1"
}

# lancer_webkit: inside mesurer, the GTK application with a WebKitGTK view per page, waited for
# until every page has loaded. Sets app.
lancer_webkit() {
  bundle_executable "$r/vues.app" "$bundle" "$BUILD/bench/vues_webkit"
  lancer "$r/vues.log" "$r/vues.app" "$r/vues.app/Contents/MacOS/vues_webkit" "${adresses[@]}"
  app=$LANCE
  attendre_ligne "$r/vues.log" pret 120 || { cat "$r/vues.log" >&2; echec "N=$n: the pages did not load"; }
}

# lancer_chromium_vues: inside mesurer, Chromium with a window per page, waited for until every
# page's document is on the accessibility bus. Sets app.
lancer_chromium_vues() {
  local adresse
  bundle_chromium "$r/chromium.app" "$bundle"
  lancer_chromium "$r/chromium.app/Contents/MacOS" "${adresses[@]:0:1}" "$r/chromium.log" "${adresses[@]:1}"
  app=$LANCE
  for adresse in "${adresses[@]}"; do
    attendre_document "$app" "$adresse" >/dev/null || { cat "$r/chromium.log" >&2; echec "N=$n: $adresse did not load"; }
  done
}

# mesurer N: the figures of an application with N web views, started afresh and stopped after.
mesurer() {
  local n=$1 r=$D/vues-$1 bundle=$ID.vues-$1 k tour periode app adresses=() conditions=(seule)
  local -A observateurs=()
  mkdir "$r"
  echo "== $APPLICATION, N=$n" >&2
  for ((k = 1; k <= n; k++)); do
    ecrire_petite_page "$r/vue-$k.html" "Vue $k"
    adresses+=("file://$r/vue-$k.html")
  done
  case $APPLICATION in
    webkit) lancer_webkit ;;
    chromium) lancer_chromium_vues ;;
  esac

  for periode in "${PERIODES[@]}"; do
    demarrer_tarmilo "apres-$periode" "$BUILD/tarmilo" "$periode"
    [ -z "${AVANT:-}" ] || demarrer_tarmilo "avant-$periode" "$AVANT/tarmilo" "$periode"
    demarrer_sondeur "pyatspi-$periode" "$periode"
    conditions+=("apres-$periode" ${AVANT:+"avant-$periode"} "pyatspi-$periode")
  done
  executer sleep "$REPOS_INITIAL"

  for ((tour = 1; tour <= TOURS; tour++)); do
    for ((k = 0; k < ${#conditions[@]}; k++)); do
      fenetre "${conditions[(k + tour) % ${#conditions[@]}]}" "$tour" "$DUREE" app="${GROUPES[$app]}" bus="$BUS"
    done
  done
  arreter "${observateurs[@]}" "$app"
  for k in "$r"/*.lignes; do
    ! grep -q '"type":"erreur"' "$k" || echo "N=$n: ${k##*/} holds errors: $(grep '"type":"erreur"' "$k")" >&2
  done
  for periode in "${PERIODES[@]}"; do
    "$PY" "$ICI/outils/vues_rapport.py" mesure "$APPLICATION" "$n" "$periode" "$r" | tee -a "$RESULTATS"
  done
}

for n in $VUES; do mesurer "$n"; done
if [ -z "${VUES_RESULTATS:-}" ]; then
  echo
  "$PY" "$ICI/outils/vues_rapport.py" tableau "$RESULTATS"
fi
