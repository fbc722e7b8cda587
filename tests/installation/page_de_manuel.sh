#!/usr/bin/env bash
# The manual page renders through man (groff with every warning on) without a single warning,
# and the rendered text has its sections.
#   page_de_manuel.sh PAGE
set -euo pipefail
page=$1
erreurs=$(mktemp)
trap 'rm -f "$erreurs"' EXIT
texte=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$erreurs" | col -b)
if [ -s "$erreurs" ]; then
  echo "warnings while rendering $page:" >&2
  cat "$erreurs" >&2
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS OUTPUT "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$texte" || { echo "section $section missing from $page" >&2; exit 1; }
done
for option in --bundle --intervalle --suivre-panneau --pid-app --inspecter --sans-evenements --help --version AT_SPI_BUS_ADDRESS; do
  grep -q -- "$option" <<<"$texte" || { echo "$option missing from $page" >&2; exit 1; }
done
