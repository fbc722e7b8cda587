#!/usr/bin/env bash
# The cost of watching, against a pyatspi equivalent, for three applications: Debian's Chromium
# on a small page, the same on a page of about 20000 elements, and the demo application (GTK +
# WebKitGTK). Per application, on a private headless desktop:
#  - the full pass: bench/atspi_parcours (tarmilo's pass through the Linux backend) against
#    bench/outils/atspi_parcours_pyatspi.py, 5 passes each, first and best;
#  - the idle cost of watching the unchanged application. Three watchers are started once, each
#    waited for until it follows the page, then stopped (SIGSTOP to every process of its group):
#    tarmilo (default settings, until it reports the page's zone), a pyatspi poller that reads
#    the same web zone every 500 ms (bench/outils/atspi_sondeur_pyatspi.py) and the same poller asking
#    the application at every read (its cache cleared, as tarmilo's zone reading asks at every
#    tick), both until they write that they are ready. After REPOS_INITIAL seconds come TOURS
#    rounds (6 by default); each round has one window of DUREE/TOURS seconds (DUREE: 60 by
#    default) per condition: the application alone (every watcher stopped; their connections
#    and the events they listen to stay), and watched by each watcher. Each window follows
#    REPRISE seconds not measured, at whose start the watcher of the condition is continued
#    (SIGCONT; a continued watcher makes at once the read it missed); that watcher is stopped
#    again after the window. The order of the conditions changes from round to round so that
#    each follows each other once every four rounds (the rows of a Williams square). Each
#    condition thus totals DUREE seconds, and a watcher's own CPU is that of its windows. Every
#    window measures the CPU of every process of the application, of the main threads of its
#    processes that have a connection on the accessibility bus (Chromium's browser process
#    answers requests on its main thread, while its other threads make most of its background
#    activity), of every process of the accessibility bus and of the watcher that runs.
#
#   bench/cout_applications.sh [BUILD_DIR] [DUREE] [TOURS]
#
# BUILD_DIR (default build) holds tarmilo, bench/atspi_parcours and demo/TarmiloDemo.app. TOURS is
# 2 at least: the noise of the figures comes from the spread between a condition's windows.
# Prints each tool's passes and the threads measured, then per application a "passe" and a
# "cout" JSON line (see bench/outils/cout_rapport.py), and a summary table at the end.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}
TOURS=${3:-6}
[ "$TOURS" -ge 2 ] || { echo "cout_applications: TOURS must be 2 at least" >&2; exit 2; }
FENETRE=$(awk -v d="$DUREE" -v t="$TOURS" 'BEGIN { print d / t }')
ITEMS_GRANDE_PAGE=2857  # 7 elements each: about 20000 in the document
REPRISE=1               # seconds left to a continued watcher before its window
REPOS_INITIAL=30        # seconds left after the walks and the watchers' start (Chromium has a burst
                        # of work some 15 s after the walks of the large page)
CONDITIONS=(seule tarmilo sondeur lecteur)
ORDRE=(0 1 3 2)         # round t measures CONDITIONS[(k + t) % 4] for each k in turn

. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$DUREE" "$TOURS"
preparer
BUS=$(groupe_bus_a11y)
ID=org.tarmilo.bench.$$

echec() {
  echo "cout_applications: $*" >&2
  exit 1
}

# demarrer WATCHER PATTERN SECONDS COMMAND...: inside mesurer, starts a watcher of the
# application, waits until its output shows PATTERN, then stops it until its windows.
demarrer() {
  local quoi=$1 motif=$2 secondes=$3
  shift 3
  lancer "$r/$quoi.lignes" "" "$@"
  observateurs[$quoi]=$LANCE
  attendre_ligne "$r/$quoi.lignes" "$motif" "$secondes" || {
    cat "$r/$quoi.lignes" >&2
    echec "$nom: $quoi never wrote $motif (its lines above)"
  }
  basculer STOP "$quoi"
}

# fils_repondants APP: the main threads of the processes of APP's group that have a connection
# on the accessibility bus, printed; sets FILS to them as a thread group for mesurer_cpu.
fils_repondants() {
  local pids p
  pids=$("$PY" "$ICI/outils/atspi_connexions.py" $(membres "$1"))
  [ -n "$pids" ] || return 1
  for p in $pids; do echo "answering thread: the main thread of $p ($(cat "/proc/$p/comm"))"; done
  FILS="fils:${pids// /,}"
}

# mesurer NAME PID URL [--compter]: the figures of the application of PID (started by lancer,
# the bundle ID.NAME), whose web document is at URL; the application is stopped afterwards.
mesurer() {
  local nom=$1 app=$2 url=$3 r=$D/$1 tour k
  local groupe=${GROUPES[$app]}
  local -A observateurs=()
  mkdir "$r"
  echo "== $nom"
  attendre_document "$app" "$url" "${@:4}" >"$r/document.json" || echec "$nom: no document at $url"
  cat "$r/document.json"
  fils_repondants "$app" || echec "$nom: no process of the application has a connection on the accessibility bus"

  executer timeout 300 "$BUILD/bench/atspi_parcours" "$app" 5 >"$r/passe-tarmilo.txt"
  executer timeout 900 "$PY" "$ICI/outils/atspi_parcours_pyatspi.py" "$app" 5 >"$r/passe-pyatspi.txt"
  cat "$r/passe-tarmilo.txt" "$r/passe-pyatspi.txt"

  demarrer tarmilo "\"url\":\"$url\"" 90 "$BUILD/tarmilo" --bundle "$ID.$nom"
  demarrer sondeur '"sondeur": "pret"' 120 "$PY" "$ICI/outils/atspi_sondeur_pyatspi.py" "$app" "$url"
  demarrer lecteur '"sondeur": "pret"' 120 "$PY" "$ICI/outils/atspi_sondeur_pyatspi.py" "$app" "$url" --sans-cache
  executer sleep "$REPOS_INITIAL"

  for ((tour = 1; tour <= TOURS; tour++)); do
    for k in "${ORDRE[@]}"; do
      fenetre "${CONDITIONS[(k + tour) % 4]}" "$tour" "$FENETRE" app="$groupe" fil="$FILS" bus="$BUS"
    done
  done
  arreter "${observateurs[@]}" "$app"
  grep -q '"type":"erreur"' "$r/tarmilo.lignes" && echo "$nom: tarmilo wrote errors: $(grep '"type":"erreur"' "$r/tarmilo.lignes")" >&2

  "$PY" "$ICI/outils/cout_rapport.py" application "$nom" "$r" | tee -a "$D/resultats.jsonl"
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
"$PY" "$ICI/outils/cout_rapport.py" tableau "$D/resultats.jsonl"
