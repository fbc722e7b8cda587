#!/usr/bin/env bash
# What tarmilo costs watching an application that lies on the accessibility bus (the menteuse
# fixture, tests/e2e/fixtures/menteuse.c): for each lie alone, a busy application's container of
# 100000 children, and every lie at once, the fixture in a bundle of its own and tarmilo watching
# it for SECONDS (30 by default) on a private headless desktop. Prints one JSON line per lie:
# tarmilo's resident memory at the end and at its highest (kB), its CPU time and the fixture's
# over the run in percent of one core, and whether the honest web area was reported.
#
#   bench/mensonges.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
SECONDES=${2:-30}
. "$ICI/outils/commun.sh"
entier_positif "$0" SECONDS "$SECONDES"
dans_une_session "$BUILD" "$SECONDES"
preparer

ADRESSE=https://exemple.org/honnete
CAS=("cycle" "foule" "--debit 3000 foule" "profondeur" "nom-enorme" "cycle nom-enorme" "signatures" "muet"
     "tardif" "fenetre-lente" "depart" "evenements" "tous")

# mesurer_cas N ARGUMENTS: one lie's JSON line.
mesurer_cas() {
  local app="$D/Menteuse$1.app" id="org.tarmilo.bench.menteuse.$$.$1"
  mkdir -p "$app/Contents/MacOS"
  cp "$BUILD/tests/menteuse" "$app/Contents/MacOS/"
  ecrire_info_plist "$app" "$id" menteuse
  # shellcheck disable=SC2086
  lancer "$D/menteuse$1.log" "" "$app/Contents/MacOS/menteuse" --url "$ADRESSE" $2
  local menteuse=$LANCE
  attendre_ligne "$D/menteuse$1.log" pret 10
  lancer "$D/tarmilo$1.out" "" "$BUILD/tarmilo" --bundle "$id"
  local tarmilo=$LANCE
  local cpu
  cpu=$(mesurer_cpu "$SECONDES" "tarmilo=$tarmilo" "menteuse=$menteuse")
  local rss pic
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$tarmilo/status")
  pic=$(awk '/^VmHWM:/ { print $2 }' "/proc/$tarmilo/status")
  local rapportee=false
  grep -qF "\"url\":\"$ADRESSE\"" "$D/tarmilo$1.out" && rapportee=true
  "$PY" -c 'import json, sys
cpu = json.loads(sys.argv[5])
print(json.dumps({"mensonge": sys.argv[1], "rss_ko": int(sys.argv[2]), "rss_max_ko": int(sys.argv[3]),
                  "zone_rapportee": sys.argv[4] == "true", **{k: v for k, v in cpu.items()}}, ensure_ascii=False))' \
    "$2" "$rss" "$pic" "$rapportee" "$cpu"
  arreter "$tarmilo" "$menteuse"
}

n=0
for cas in "${CAS[@]}"; do
  mesurer_cas "$n" "$cas"
  n=$((n + 1))
done
