#!/usr/bin/env bash
# Two builds of tarmilo side by side, in one run: the full pass over simulated trees
# (bench_passe) and over Chromium's tree (atspi_chromium.sh), the cost at rest watching the
# unchanged demo (cout_surveillance.sh, the two builds in turn, ROUNDS times), and the
# announcements' latency and cost (annonces.sh with AVANT: the two binaries in the same windows).
#
#   bench/avant_apres.sh AVANT_BUILD [APRES_BUILD (default build)] [DUREE (30)] [ROUNDS (2)]
#
# Prints each measure's lines, then a table of the figures with the ratios after / before.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
AVANT=$(cd "$1" && pwd)
APRES=$(cd "${2:-$ICI/../build}" && pwd)
DUREE=${3:-30}
TOURS=${4:-2}
R=$(mktemp -d /tmp/tarmilo-avant-apres.XXXXXX)
trap 'rm -rf "$R"' EXIT

for quand in avant apres; do
  b=$([ $quand = avant ] && echo "$AVANT" || echo "$APRES")
  echo "== bench_passe ($quand)" >&2
  "$b/bench/bench_passe" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$R/passe-$quand.json"
  echo "== atspi_chromium.sh ($quand)" >&2
  "$ICI/../scripts/session-headless" "$ICI/atspi_chromium.sh" "$b" | tee "$R/chromium-$quand.txt" >&2
done
for tour in $(seq "$TOURS"); do
  for quand in avant apres; do
    b=$([ $quand = avant ] && echo "$AVANT" || echo "$APRES")
    echo "== cout_surveillance.sh ($quand, round $tour)" >&2
    "$ICI/cout_surveillance.sh" "$b" "$DUREE" | tee -a "$R/repos-$quand.jsonl" >&2
  done
done
echo "== annonces.sh (after beside before)" >&2
AVANT=$AVANT "$ICI/annonces.sh" "$APRES" "$DUREE" demo chromium-titre repos | tee "$R/annonces.txt" >&2

echo
/usr/bin/python3 "$ICI/outils/avant_apres.py" "$R"
echo
sed -n '/^Latency/,$p' "$R/annonces.txt"
