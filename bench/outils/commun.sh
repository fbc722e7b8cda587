# Shared by the benchmarks that run real applications on the headless desktop: the session, the
# pages, the application bundles, starting and stopping programs with all their processes,
# waiting for a web document on the accessibility bus, CPU time. Sourced by a script that has set
# ICI (bench/, the folder above this one); `preparer` then makes the temporary folder D and the
# cleanup trap.

PY=/usr/bin/python3      # the system Python, the one with pyatspi
CHROMIUM=/usr/lib/chromium
declare -A GROUPES=()    # pid -> its process group as arbre_cpu.py reads it, per program started

# entier_positif SCRIPT NAME VALUE: ends SCRIPT with status 2 unless VALUE, its argument NAME, is a
# whole number above 0.
entier_positif() {
  if ! [[ "$3" =~ ^[0-9]+$ && "$3" -gt 0 ]]; then
    echo "$1: $2 is a whole number above 0, not '$3'" >&2
    exit 2
  fi
}

# dans_une_session ARG...: runs this script again with ARG inside a private headless desktop,
# unless it already runs in one.
dans_une_session() {
  if [ -z "${BENCH_DANS_SESSION:-}" ]; then
    export BENCH_DANS_SESSION=1
    exec "$ICI/../scripts/session-headless" "$0" "$@"
  fi
}

# The temporary folder D, and a FIFO every program started reads as its standard input: this
# script holds its writing end, so that tarmilo, which ends with its input, ends with the script
# whatever ends it. On exit, every program started is stopped and D removed.
preparer() {
  D=$(mktemp -d /tmp/tarmilo-bench.XXXXXX)
  mkfifo "$D/entree"
  exec {ENTREE}<>"$D/entree"
  trap 'arreter "${!GROUPES[@]}"; rm -rf "$D"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

# maintenant: the wall-clock time in seconds, the clock of horodater.py, annonces_ecoute.py and
# dbus-monitor --profile.
maintenant() { echo "${EPOCHREALTIME/,/.}"; }

# --- Pages and bundles -------------------------------------------------------------------------

# ecrire_petite_page FILE [TITLE]: a title (default "Page de test"), a heading, a paragraph with a
# link, an input and a button.
ecrire_petite_page() {
  cat >"$1" <<HTML
<!doctype html><html><head><meta charset="utf-8"><title>${2:-Page de test}</title></head><body><h1>Bonjour</h1>
<p>Un paragraphe <a href="#x">lien</a>.</p><input type="text" value="champ"><button>Bouton</button></body></html>
HTML
}

# ecrire_grande_page FILE ITEMS [TITLE [SCRIPT]]: a list of ITEMS items, each a text, a link and a
# span (seven accessible elements in Chromium, the texts included; three in WebKitGTK), titled
# TITLE (default "Grande page"), SCRIPT run in its head.
ecrire_grande_page() {
  {
    printf '<!doctype html><html><head><meta charset="utf-8"><title>%s</title>%s</head><body><h1>Grande page</h1><ul>\n' \
      "${3:-Grande page}" "${4:+<script>$4</script>}"
    for ((i = 0; i < $2; i++)); do
      printf '<li>Article %d <a href="#a%d">lien %d</a> <span>note %d</span></li>\n' "$i" "$i" "$i" "$i"
    done
    echo '</ul></body></html>'
  } >"$1"
}

# ecrire_info_plist APP IDENTIFIER EXECUTABLE
ecrire_info_plist() {
  cat >"$1/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>$2</string>
<key>CFBundleExecutable</key><string>$3</string>
</dict></plist>
PLIST
}

# bundle_chromium APP IDENTIFIER: Debian's Chromium as an application bundle, hard-linked.
bundle_chromium() {
  mkdir -p "$1/Contents"
  cp -al "$CHROMIUM" "$1/Contents/MacOS"
  ecrire_info_plist "$1" "$2" chromium
}

# bundle_firefox APP IDENTIFIER: Debian's Firefox ESR as an application bundle, hard-linked.
bundle_firefox() {
  mkdir -p "$1/Contents"
  cp -al /usr/lib/firefox-esr "$1/Contents/MacOS"
  ecrire_info_plist "$1" "$2" firefox-esr
}

# bundle_executable APP IDENTIFIER FILE: the executable FILE as an application bundle,
# hard-linked when it can be.
bundle_executable() {
  mkdir -p "$1/Contents/MacOS"
  ln "$3" "$1/Contents/MacOS/" 2>/dev/null || cp "$3" "$1/Contents/MacOS/"
  ecrire_info_plist "$1" "$2" "${3##*/}"
}

# bundle_programme APP IDENTIFIER PROGRAM: Debian's /usr/bin/PROGRAM (epiphany: GTK 3 +
# WebKitGTK; falkon: Qt 5 + QtWebEngine) as an application bundle.
bundle_programme() { bundle_executable "$1" "$2" "/usr/bin/$3"; }

# bundle_demo APP IDENTIFIER DEMO_APP: a copy of the demo application's bundle DEMO_APP under an
# identifier of its own, so that nothing else running the demo is watched.
bundle_demo() {
  mkdir -p "$1/Contents/MacOS"
  ln "$3/Contents/MacOS/tarmilo-demo" "$1/Contents/MacOS/" 2>/dev/null || cp "$3/Contents/MacOS/tarmilo-demo" "$1/Contents/MacOS/"
  cp -r "$3/Contents/Resources" "$1/Contents/"
  ecrire_info_plist "$1" "$2" tarmilo-demo
}

# --- Programs ----------------------------------------------------------------------------------

# lancer_demo_fixe ID: a copy of the demo application (from BUILD) under the identifier ID,
# staying on its first page, started and waited for on the accessibility bus. Sets LANCE.
lancer_demo_fixe() {
  bundle_demo "$D/demo.app" "$1" "$BUILD/demo/TarmiloDemo.app"
  lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo" --sans-navigation
  attendre_document "$LANCE" "file://$D/demo.app/Contents/Resources/accueil.html" >/dev/null
}

# lancer LOG FOLDER COMMAND...: starts COMMAND in the background, its output in LOG; its process
# group is its descendants and, when FOLDER is not empty, the processes running an executable in
# FOLDER. Sets LANCE to its pid.
lancer() {
  local journal=$1 dossier=$2
  shift 2
  "$@" <"$D/entree" {ENTREE}>&- >"$journal" 2>&1 &
  LANCE=$!
  GROUPES[$LANCE]="$LANCE${dossier:+@$dossier}"
}

# executer COMMAND...: runs COMMAND and waits for it, in the background so that a signal runs
# this script's trap at once (a foreground command would delay it), which stops COMMAND too.
executer() {
  local statut=0
  "$@" <&0 {ENTREE}>&- &  # an explicit stdin: a background job would get /dev/null
  GROUPES[$!]=$!
  wait $! || statut=$?
  unset "GROUPES[$!]"
  return $statut
}

# lancer_chromium FOLDER URL LOG [URL...]: the chromium executable of FOLDER on URL, its temporary
# files in D, its pages' trees built from the start: started as its users start it, Chromium
# builds them only once a client asks its application element for all its properties at once
# (Properties.GetAll, as tarmilo does), which the pyatspi walks and pollers the benchmarks measure
# tarmilo against never do. Each further URL opens in a window of its own of the same process: a
# second chromium on the same profile hands it over (--new-window) once the first listens.
lancer_chromium() {
  local dossier=$1 journal=$3 url options
  options=(--no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update
    --disable-sync --force-renderer-accessibility --user-data-dir="$(mktemp -d "$D/profil.XXXXXX")")
  lancer "$journal" "$dossier" env TMPDIR="$D" "$dossier/chromium" "${options[@]}" "$2"
  shift 3
  [ $# -gt 0 ] || return 0
  local profil=${options[-1]#--user-data-dir=}
  for _ in $(seq 600); do
    [ -e "$profil/SingletonSocket" ] && break
    sleep 0.1
  done
  for url; do
    executer env TMPDIR="$D" "$dossier/chromium" "${options[@]}" --new-window "$url" >>"$journal" 2>&1
  done
}

# lancer_firefox FOLDER URL LOG: the firefox-esr executable of FOLDER on URL, with a fresh profile.
lancer_firefox() {
  lancer "$3" "$1" env TMPDIR="$D" "$1/firefox-esr" --no-remote --profile "$(mktemp -d "$D/profil.XXXXXX")" "$2"
}

# lancer_epiphany FOLDER URL LOG: the epiphany executable of FOLDER on URL, with a fresh profile;
# its web processes unsandboxed, as root needs it here.
lancer_epiphany() {
  lancer "$3" "$1" env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    "$1/epiphany" --profile="$(mktemp -d "$D/profil.XXXXXX")" "$2"
}

# lancer_falkon FOLDER URL LOG: the falkon executable of FOLDER on URL, with a fresh profile: a
# HOME of its own, where Falkon keeps its profiles and caches, and a TMPDIR of its own. The profile
# is named after that folder, as a Falkon started with the default profile hands its URL to the
# one already running on the session bus and ends. QtWebEngine's renderers unsandboxed, as root
# needs it here, and its pages' trees built, which QtWebEngine 5.15 does on Linux only when its
# application's environment asks for it (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY; no client can).
lancer_falkon() {
  local profil
  profil=$(mktemp -d "$D/profil.XXXXXX")
  lancer "$3" "$1" env TMPDIR="$profil" HOME="$profil" \
    QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1 \
    "$1/falkon" --no-remote --profile "${profil##*/}" "$2"
}

# membres PID...: the pids of every process of those programs' groups (started by lancer).
membres() {
  local p groupes=()
  for p in "$@"; do groupes+=("${GROUPES[$p]}"); done
  "$PY" "$ICI/outils/arbre_cpu.py" lister "${groupes[@]}"
}

# signaler SIGNAL PID...: sends SIGNAL to every process of those programs' groups; fails when
# none is left.
signaler() {
  local signal=$1 pids
  shift
  pids=$(membres "$@") && [ -n "$pids" ] && kill "-$signal" $pids
}

# arreter PID...: stops those programs (started by lancer) and every process of their groups:
# TERM (and CONT, for a process stopped by SIGSTOP handles TERM once continued), then KILL to
# whatever is left after 5 s.
arreter() {
  local pids=() p
  [ $# -gt 0 ] || return 0
  pids=($(membres "$@" || true))
  kill -TERM "${pids[@]}" 2>/dev/null || true
  kill -CONT "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    ps -o stat= -p "$(IFS=,; echo "${pids[*]}")" 2>/dev/null | grep -qv '^Z' || break
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
  for p in "$@"; do
    wait "$p" 2>/dev/null || true
    unset "GROUPES[$p]"
  done
}

# attendre_ligne FILE PATTERN SECONDS: waits until FILE holds a line matching PATTERN (fixed string).
attendre_ligne() {
  for _ in $(seq $(($3 * 10))); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# attendre_document PID URL [--compter]: waits until the application of PID shows a web document
# at URL on the accessibility bus; prints its title (and its elements' count) as a JSON line.
attendre_document() {
  executer timeout 600 "$PY" "$ICI/outils/atspi_document.py" "$@"
}

# --- CPU ---------------------------------------------------------------------------------------

# groupe_bus_a11y: the accessibility bus (its launcher and its dbus-daemon) and registry of this
# session, as a process group for mesurer_cpu.
groupe_bus_a11y() {
  ps -o pid=,comm= --ppid "$PPID" | awk '$2 ~ /^at-spi/ { printf "%s%s", s, $1; s = "," }'
}

# mesurer_cpu SECONDS NAME=GROUP...: one JSON line, the seconds measured and each group's CPU
# time over them, in percent of one core (see arbre_cpu.py).
mesurer_cpu() {
  executer "$PY" "$ICI/outils/arbre_cpu.py" mesurer "$@"
}

# --- Windows of measure, the watchers stopped between them -------------------------------------
# For a script that keeps, inside its measure, the folder r and observateurs[NAME] (the program
# lancer started for watcher NAME, its lines in $r/NAME.lignes), and sets REPRISE and echec.

# basculer SIGNAL WATCHER: sends SIGNAL (STOP or CONT) to the processes of that watcher; one that
# has ended ends the benchmark.
basculer() {
  signaler "$1" "${observateurs[$2]}" || {
    cat "$r/$2.lignes" >&2
    echec "$2 has ended (its lines above, in $r)"
  }
}

# fenetre CONDITION ROUND SECONDS NAME=GROUP...: one window of SECONDS measuring those groups with
# the application alone (CONDITION seule) or watched by watcher CONDITION, whose group is measured
# too under its name; the watcher is continued REPRISE seconds before the window and stopped after
# it. Into $r/CONDITION-ROUND.json.
fenetre() {
  local quoi=$1 tour=$2 secondes=$3 groupes=("${@:4}")
  if [ "$quoi" != seule ]; then
    basculer CONT "$quoi"
    groupes+=("$quoi=${GROUPES[${observateurs[$quoi]}]}")
  fi
  executer sleep "$REPRISE"
  mesurer_cpu "$secondes" "${groupes[@]}" >"$r/$quoi-$tour.json"
  [ "$quoi" = seule ] || basculer STOP "$quoi"
}
