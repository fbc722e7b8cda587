#!/usr/bin/env bash
# What tarmilo-vue's page costs: CPU seconds over DUREE seconds (60 by default) of watching the
# demo application and following its panel, with Chromium showing the page, against tarmilo
# alone watching the same way; on a private headless desktop.
#
#   bench/cout_vue.sh [BUILD_DIR] [DUREE]
#
# Prints one JSON line: tarmilo alone; then, under the page, tarmilo, the window listings the
# page asks for about once a second (`tarmilo fenetres`, all of them together), the viewer
# (Node) itself, and the ratio of everything the page adds to tarmilo alone.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
DUREE=${2:-60}
. "$ICI/outils/commun.sh"
dans_une_session "$BUILD" "$DUREE"
preparer

ID=org.tarmilo.bench.$$
lancer_demo_fixe "$ID"

# CPU seconds (user + system) of one command: GNU time appends "U S" to FILE.
cat >"$D/tarmilo" <<FIN
#!/bin/sh
[ "\$1" = fenetres ] && fichier="$D/temps-fenetres" || fichier="$D/temps-tarmilo"
exec /usr/bin/time -f "%U %S" -a -o "\$fichier" "$BUILD/tarmilo" "\$@"
FIN
chmod +x "$D/tarmilo"
somme() { awk '{s += $1 + $2} END {printf "%.2f", s}' "$1" 2>/dev/null || echo 0; }

# tarmilo alone; like the viewer below, it ends as it should when its standard input ends.
sleep "$DUREE" | "$D/tarmilo" --bundle "$ID" --suivre-panneau >/dev/null
seul=$(somme "$D/temps-tarmilo")
rm -f "$D/temps-tarmilo"

# Under the page, which a browser shows for the whole time.
{ sleep "$DUREE"; } | TARMILO_BINAIRE="$D/tarmilo" /usr/bin/time -f "%U %S" -o "$D/temps-vue" \
  node "$ICI/../clients/node/bin/vue.js" --bundle "$ID" --suivre-panneau >"$D/adresse" 2>"$D/vue.log" &
vue=$!
attendre_ligne "$D/adresse" "jeton=" 10 || { echo "cout_vue: no address from tarmilo-vue" >&2; cat "$D/vue.log" >&2; exit 1; }
lancer_chromium "$CHROMIUM" "$(head -1 "$D/adresse")" "$D/chromium.log"
navigateur=$LANCE
wait "$vue" || true
arreter "$navigateur"

tarmilo=$(somme "$D/temps-tarmilo")
fenetres=$(somme "$D/temps-fenetres")
listes=$(wc -l <"$D/temps-fenetres" 2>/dev/null || echo 0)
# The viewer's own time: GNU time counts the children it waited for with it.
total=$(somme "$D/temps-vue")
awk -v d="$DUREE" -v s="$seul" -v t="$tarmilo" -v f="$fenetres" -v n="$listes" -v v="$total" 'BEGIN {
  node = v - t - f; if (node < 0) node = 0
  printf "{\"secondes\":%d,\"tarmilo_seul_s\":%.2f,\"tarmilo_sous_la_page_s\":%.2f,\"listes_de_fenetres\":%d,\"listes_s\":%.2f,\"vue_s\":%.2f,\"page_sur_tarmilo_seul\":%.1f}\n",
    d, s, t, n, f, node, (s > 0 ? (t + f + node) / s : 0) }'
