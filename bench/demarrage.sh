#!/usr/bin/env bash
# How soon tarmilo reports a browser's first page when it is started before the browser, against
# a pyatspi walk and against another tarmilo binary (an earlier build, say) started beside it, on
# a private headless desktop. For each browser (Firefox ESR, Chromium, Epiphany) and each of
# TOURS rounds: both tarmilo binaries start, then the browser on a small page; a pyatspi walk
# (atspi_document.py, every 0.5 s) notes when the page is first in the tree, each tarmilo when it
# first reports it (the time its line was read). A browser often joins the bus before it can
# answer: the first reads then time out.
#
#   bench/demarrage.sh [BUILD_DIR] AUTRE_TARMILO [TOURS]
#
# BUILD_DIR (default build) holds tarmilo; AUTRE_TARMILO is the binary to compare it with; TOURS
# defaults to 3. Prints, per browser and round, the delay of each binary after the walk, in ms,
# then per browser the median of each and their ratio.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
AUTRE=${2:?"usage: $0 [BUILD_DIR] AUTRE_TARMILO [TOURS]"}
TOURS=${3:-3}
. "$ICI/outils/commun.sh"
dans_une_session "$@"
preparer
ID=org.tarmilo.bench.$$
ecrire_petite_page "$D/page.html"
URL="file://$D/page.html"

# premiere_ligne FILE: the time tarmilo's first line reporting the page was read, or nothing.
premiere_ligne() { awk -F'\t' -v url="\"url\":\"$URL\"" 'index($2, url) { print $1; exit }' "$1"; }

# tour NAME BUNDLE_FOLDER LAUNCHER: one round; prints "NAME walk_ms this_ms other_ms" (delays
# after the browser's start, "-" for a page never reported).
tour() {
  local nom=$1 dossier=$2 lanceur=$3 r b app t0 t_arbre
  local -A pids=()
  r=$(mktemp -d "$D/$nom.XXXXXX")
  for b in ceci autre; do
    mkfifo "$r/$b.fifo"
    lancer "$r/$b.lignes" "" "$PY" "$ICI/outils/horodater.py" "$r/$b.fifo"
    pids[h$b]=$LANCE
    lancer "$r/$b.fifo" "" "$([ $b = ceci ] && echo "$BUILD/tarmilo" || echo "$AUTRE")" --bundle "$ID.$nom"
    pids[$b]=$LANCE
  done
  attendre_ligne "$r/ceci.lignes" '"absent"' 10 && attendre_ligne "$r/autre.lignes" '"absent"' 10
  t0=$(maintenant)
  "$lanceur" "$dossier" "$URL" "$r/navigateur.log"
  app=$LANCE
  attendre_document "$app" "$URL" >/dev/null
  t_arbre=$(maintenant)
  executer sleep 10
  arreter "${pids[ceci]}" "${pids[autre]}" "$app"
  arreter "${pids[hceci]}" "${pids[hautre]}"
  awk -v n="$nom" -v t0="$t0" -v a="$t_arbre" -v c="$(premiere_ligne "$r/ceci.lignes")" \
    -v o="$(premiere_ligne "$r/autre.lignes")" 'function ms(t) { return t == "" ? "-" : sprintf("%.0f", (t - t0) * 1000) }
    BEGIN { print n, ms(a), ms(c), ms(o) }'
}

bundle_firefox "$D/firefox.app" "$ID.firefox"
bundle_chromium "$D/chromium.app" "$ID.chromium"
bundle_programme "$D/epiphany.app" "$ID.epiphany" epiphany
echo "browser walk_ms tarmilo_ms other_ms (after the browser's start)" | tee "$D/tours"
for ((i = 0; i < TOURS; i++)); do
  tour firefox "$D/firefox.app/Contents/MacOS" lancer_firefox | tee -a "$D/tours"
  tour chromium "$D/chromium.app/Contents/MacOS" lancer_chromium | tee -a "$D/tours"
  tour epiphany "$D/epiphany.app/Contents/MacOS" lancer_epiphany | tee -a "$D/tours"
done
echo
echo "Median delay after the walk, ms (tarmilo / other, ratio when both are after it)"
awk 'NR > 1 && $3 != "-" && $4 != "-" { c[$1] = c[$1] " " ($3 - $2); o[$1] = o[$1] " " ($4 - $2) }
  function mediane(s,   v, n, i, j, t) {
    n = split(s, v, " "); for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
  END { for (b in c) { m = mediane(c[b]); a = mediane(o[b]); printf "%-10s %8.0f / %8.0f  %s\n", b, m, a, (a > 0 && m > 0 ? sprintf("%.2f", m / a) : "-") } }' "$D/tours"
