#!/usr/bin/env bash
# A long run showing that a browser watched by tarmilo stays as alive and well as one that is not:
# two Falkon instances side by side on a private headless desktop, each in a bundle of its own
# with a fresh profile, each going round its own copy of a big page (about 6000 accessible
# elements, the next one 8 s after each load), for MINUTES minutes (60 by default). tarmilo
# follows the first ("suivi"); nothing follows the second ("temoin"), the control.
#
#   bench/tenue.sh [MINUTES]
#
# BUILD (environment, default: build) holds tarmilo. Every minute one line: the minute, whether
# each Falkon runs (1 or 0), the page each shows (N of its window's title "Page N", read from the
# X server so that neither browser is asked anything), each Falkon's resident memory (KB, the sum
# over its processes) and CPU share over the minute (percent of one core, its processes
# included), tarmilo's CPU share and resident memory. At the end one JSON line sums up: whether
# each browser still runs (and the minute it was first seen ended), the last page each showed and
# the distinct pages tarmilo reported, each browser's memory growth after the first minute and
# mean CPU share, the watched browser's memory growth, final memory and mean CPU against the
# control's as ratios (all over the minutes both ran), tarmilo's mean CPU and memory growth, and
# the "erreur" lines tarmilo wrote (their count, and the ten most written with their counts).
# The status is 1 when the watched browser ended and the control did not, or when tarmilo ended
# before the run did.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${BUILD:-$ICI/../build}" && pwd)
MINUTES=${1:-60}
. "$ICI/outils/commun.sh"
entier_positif tenue MINUTES "$MINUTES"
dans_une_session "$MINUTES"
preparer

ITEMS=860                 # seven accessible elements each in QtWebEngine: about 6000 in the document
PERIODE_MS=8000           # from a page's load to the next page
PREMIERE_PAGE_MS=15000    # the first page stays longer: both browsers start meanwhile

# The self-navigating page: titled "Page N" from its address (?n=N), it goes to N + 1 once loaded.
ecrire_page() {
  mkdir -p "$(dirname "$1")"
  ecrire_grande_page "$1" "$ITEMS" Page "var n = Number(location.search.slice(3));
document.title = 'Page ' + n;
addEventListener('load', function () { setTimeout(function () {
  location.href = location.pathname + '?n=' + (n + 1); }, n == 0 ? $PREMIERE_PAGE_MS : $PERIODE_MS); });"
}

# vivant PID: whether the process runs (a zombie does not).
vivant() {
  local etat
  etat=$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$etat" ] && [ "$etat" != Z ]
}

# page_affichee PID: N of the title "Page N" of the program's window, or "-" when it has none.
# The title is the X window's: reading it asks the X server, not the browser.
page_affichee() {
  local titre
  titre=$(xdotool search --all --pid "$1" --name '^Page [0-9]+' getwindowname 2>/dev/null | head -n1) || true
  if [[ "$titre" =~ ^Page\ ([0-9]+) ]]; then echo "${BASH_REMATCH[1]}"; else echo -; fi
}

# rss_ko PID: the resident memory of the program's group (started by lancer), in KB, summed over
# its processes.
rss_ko() {
  local p kb total=0
  for p in $(membres "$1"); do
    kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2>/dev/null) || kb=0
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

ID=org.tarmilo.tenue.$$
for nom in suivi temoin; do
  bundle_programme "$D/$nom.app" "$ID.$nom" falkon
  ecrire_page "$D/$nom/page.html"
done

lancer "$D/lignes" "" "$BUILD/tarmilo" --bundle "$ID.suivi"
TARMILO=$LANCE
lancer_falkon "$D/suivi.app/Contents/MacOS" "file://$D/suivi/page.html?n=0" "$D/suivi.log"
SUIVI=$LANCE
lancer_falkon "$D/temoin.app/Contents/MacOS" "file://$D/temoin/page.html?n=0" "$D/temoin.log"
TEMOIN=$LANCE

# Minute 1 starts once both windows show a page.
for _ in $(seq 180); do
  [ "$(page_affichee "$SUIVI")" = - ] || [ "$(page_affichee "$TEMOIN")" = - ] || break
  executer sleep 0.5
done
for nom in SUIVI TEMOIN; do
  if [ "$(page_affichee "${!nom}")" = - ]; then
    echo "tenue: the ${nom,,} Falkon showed no page in 90 s; its log:" >&2
    tail -20 "$D/${nom,,}.log" >&2
    exit 1
  fi
done

echo "minute suivi_vivant temoin_vivant suivi_page temoin_page suivi_rss_ko temoin_rss_ko" \
  "suivi_cpu_pourcent temoin_cpu_pourcent tarmilo_cpu_pourcent tarmilo_rss_ko" | tee "$D/courbe"
tarmilo_fini=0
for ((minute = 1; minute <= MINUTES; minute++)); do
  # Each group's CPU time over the minute, the minute's wait itself (in this shell, not in a
  # subshell, so that a signal stops the run at once).
  mesurer_cpu 60 "suivi=${GROUPES[$SUIVI]}" "temoin=${GROUPES[$TEMOIN]}" "tarmilo=${GROUPES[$TARMILO]}" >"$D/mesure"
  read -r cpu_suivi cpu_temoin cpu_tarmilo < <(
    "$PY" -c 'import json, sys; m = json.load(open(sys.argv[1])); print(*(f"{m[n]:.2f}" for n in ("suivi", "temoin", "tarmilo")))' "$D/mesure")
  ligne=("$minute")
  for pid in "$SUIVI" "$TEMOIN"; do
    if vivant "$pid"; then ligne+=(1); else ligne+=(0); fi
  done
  ligne+=("$(page_affichee "$SUIVI")" "$(page_affichee "$TEMOIN")" "$(rss_ko "$SUIVI")" "$(rss_ko "$TEMOIN")")
  ligne+=("$cpu_suivi" "$cpu_temoin" "$cpu_tarmilo")
  if vivant "$TARMILO"; then ligne+=("$(rss_ko "$TARMILO")"); else ligne+=(0); fi
  echo "${ligne[*]}" | tee -a "$D/courbe"
  if ! vivant "$TARMILO"; then
    echo "tenue: tarmilo ended during minute $minute; its last lines:" >&2
    tail -20 "$D/lignes" >&2
    tarmilo_fini=1
    break
  fi
  if ! vivant "$SUIVI" && ! vivant "$TEMOIN"; then
    echo "tenue: both Falkon instances ended during minute $minute" >&2
    break
  fi
done
arreter "$TARMILO" "$SUIVI" "$TEMOIN"

"$PY" - "$D/courbe" "$D/lignes" "$tarmilo_fini" "$MINUTES" <<'PY'
import json, re, sys
from collections import Counter

colonnes = open(sys.argv[1]).readline().split()
courbe = [dict(zip(colonnes, l.split())) for l in open(sys.argv[1]).read().splitlines()[1:]]
lignes, illisibles = [], 0
for l in open(sys.argv[2], encoding="utf-8", errors="replace"):
    if l.strip():
        try:
            lignes.append(json.loads(l))
        except ValueError:  # a line that is no JSON (a message on its error output)
            illisibles += 1
tarmilo_fini, minutes_voulues = sys.argv[3] == "1", int(sys.argv[4])


def nombre(minute, colonne):
    return float(minute[colonne])


def fin(nom):
    """The minute the browser was first seen ended, or None."""
    return next((int(m["minute"]) for m in courbe if m[nom + "_vivant"] == "0"), None)


def derniere_page(nom):
    pages = [int(m[nom + "_page"]) for m in courbe if m[nom + "_page"] != "-"]
    return max(pages) if pages else None


def rapport(a, b, chiffres=3):
    return round(a / b, chiffres) if b > 0 else None


# Memory and CPU compared over the minutes both browsers ran; memory growth from the first one.
ensemble = [m for m in courbe if m["suivi_vivant"] == "1" and m["temoin_vivant"] == "1"]
resume = {"minutes": len(courbe), "minutes_voulues": minutes_voulues}
for nom in ("suivi", "temoin"):
    resume[nom + "_vivant"] = bool(courbe) and courbe[-1][nom + "_vivant"] == "1"
    resume[nom + "_fin_minute"] = fin(nom)
    resume[nom + "_derniere_page"] = derniere_page(nom)
titres = {z.get("titre") for l in lignes if l.get("type") == "zones" for z in l.get("zones", [])}
numeros = sorted(int(t[len("Page "):]) for t in titres if t and re.fullmatch(r"Page \d+", t))
resume["pages_rapportees"] = len(numeros)
resume["derniere_page_rapportee"] = numeros[-1] if numeros else None
if ensemble:
    premiere, derniere = ensemble[0], ensemble[-1]
    for nom in ("suivi", "temoin"):
        resume[nom + "_rss_minute1_ko"] = int(nombre(premiere, nom + "_rss_ko"))
        resume[nom + "_rss_fin_ko"] = int(nombre(derniere, nom + "_rss_ko"))
        resume[nom + "_croissance_rss_ko"] = int(nombre(derniere, nom + "_rss_ko") - nombre(premiere, nom + "_rss_ko"))
        resume[nom + "_cpu_moyen_pourcent"] = round(sum(nombre(m, nom + "_cpu_pourcent") for m in ensemble) / len(ensemble), 2)
    resume["rapport_croissance_rss"] = rapport(resume["suivi_croissance_rss_ko"], resume["temoin_croissance_rss_ko"])
    resume["rapport_rss_fin"] = rapport(resume["suivi_rss_fin_ko"], resume["temoin_rss_fin_ko"])
    resume["rapport_cpu"] = rapport(resume["suivi_cpu_moyen_pourcent"], resume["temoin_cpu_moyen_pourcent"])
if courbe:
    resume["tarmilo_cpu_moyen_pourcent"] = round(sum(nombre(m, "tarmilo_cpu_pourcent") for m in courbe) / len(courbe), 2)
    resume["tarmilo_croissance_rss_ko"] = int(nombre(courbe[-1], "tarmilo_rss_ko") - nombre(courbe[0], "tarmilo_rss_ko"))
resume["tarmilo_fini"] = tarmilo_fini
erreurs = [l.get("message") for l in lignes if l.get("type") == "erreur"]
resume["lignes_zones"] = sum(1 for l in lignes if l.get("type") == "zones")
resume["lignes_illisibles"] = illisibles
resume["lignes_erreur"] = len(erreurs)
resume["erreurs"] = dict(Counter(erreurs).most_common(10))  # message -> times written
print(json.dumps(resume, ensure_ascii=False))
nuisible = not resume["suivi_vivant"] and resume["temoin_vivant"]
sys.exit(1 if nuisible or tarmilo_fini else 0)
PY
