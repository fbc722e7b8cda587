#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed binary runs (a wrong option gives its
# message and status 2), man finds the installed page by name, the page's synopsis is the help's
# usage, and the schema and the protocol page are installed where the page says.
#   installation.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
construction=$2
sources=$3
. "$(dirname "$0")/commun.sh"
prefixe=$(mktemp -d)
trap 'rm -rf "$prefixe"' EXIT

"$cmake" --install "$construction" --prefix "$prefixe" >/dev/null
binaire=$(find "$prefixe" -type f -name tarmilo -perm -u+x)
[ "$binaire" = "$prefixe/bin/tarmilo" ] || echec "binary not at $prefixe/bin/tarmilo: '$binaire'"

set +e
message=$("$binaire" --intervalle x 2>&1 </dev/null >/dev/null)
statut=$?
set -e
[ "$statut" -eq 2 ] || echec "installed tarmilo --intervalle x: status $statut, not 2"
[ "$message" = "tarmilo : --intervalle attend un nombre de ms" ] || echec "unexpected message: '$message'"

[ -f "$prefixe/share/man/man1/tarmilo.1" ] || echec "no page at $prefixe/share/man/man1/tarmilo.1"
chemin=$(MANPATH="$prefixe/share/man" man -w tarmilo) || echec "man -w tarmilo finds nothing in $prefixe"
[ "$chemin" = "$prefixe/share/man/man1/tarmilo.1" ] || echec "man -w tarmilo gives '$chemin'"
texte=$(MANPATH="$prefixe/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man tarmilo 2>/dev/null | col -b)
grep -q "tarmilo fenetres" <<<"$texte" || echec "man tarmilo does not show the page"

# The schema in the data directory, the protocol page with the documentation; the page names
# them there, under this prefix.
[ -f "$prefixe/share/tarmilo/tarmilo.schema.json" ] || echec "no schema at $prefixe/share/tarmilo"
[ -f "$prefixe/share/doc/tarmilo/protocole.md" ] || echec "no protocol page at $prefixe/share/doc/tarmilo"
verifier_fichiers_nommes "$prefixe/share/man" "" "$sources"
grep -q "^ *$prefixe/share/tarmilo/tarmilo.schema.json$" <<<"$(page_rendue "$prefixe/share/man")" ||
  echec "the installed page does not name the schema under $prefixe"
verifier_synopsis "$binaire" "$prefixe/share/man"
