#!/usr/bin/env bash
# The cost of the fallback probes (bench/sondes_cout) against real applications on a private
# headless desktop: the demo application (its web view right below the bar: the point probe
# stops at its first point) and the probes' test window without a web view (a label below the
# bar: every point of the column is probed, with and without the lineage).
#
#   bench/sondes_cout.sh [BUILD_DIR] [REPETITIONS]
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
REPETITIONS=${2:-5}
. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$REPETITIONS"
preparer

echo "== demo"
lancer_demo_fixe org.tarmilo.bench.$$
executer "$BUILD/bench/sondes_cout" "$LANCE" "$REPETITIONS"
arreter "$LANCE"

echo "== fenêtre sans vue web"
echo '<!doctype html><title>x</title>' >"$D/page.html"
lancer "$D/fixture.log" "" "$BUILD/tests/sondes_fixture" --page "$D/page.html" --sans-vue --focus barre
attendre_ligne "$D/fixture.log" pret 30
executer "$BUILD/bench/sondes_cout" "$LANCE" "$REPETITIONS"
