# Checks shared by the installation tests, of an installed tarmilo and its manual page.
#   . commun.sh

echec() { echo "$*" >&2; exit 1; }

# The installed page, rendered by man from MANPATH, one line per output line, without a wrap.
page_rendue() {  # page_rendue MANPATH
  MANPATH="$1" LC_ALL=C.UTF-8 MANWIDTH=1000 man tarmilo 2>/dev/null | col -bx
}

# The lines of one section of the rendered page, up to the next heading.
section() {  # section TITLE <RENDERED_PAGE
  awk -v titre="$1" '/^[A-Z]/ { dedans = ($0 == titre); next } dedans'
}

# Words joined by single blanks.
mots() { tr -s ' \n\t' '   ' | sed 's/^ //; s/ $//'; }

# The page's SYNOPSIS and the usage of BINARY --help say the same: the same forms of the
# command, options, values and repetitions, in the same order. The help writes a value <id>
# where the page sets it in italics; the help's "usage :" is its own.
verifier_synopsis() {  # verifier_synopsis BINARY MANPATH
  local synopsis usage
  synopsis=$(page_rendue "$2" | section SYNOPSIS | mots)
  usage=$("$1" --help | sed '/^$/q' | sed '1s/^usage ://; s/[<>]//g' | mots)
  [ -n "$synopsis" ] || echec "the installed page shows no SYNOPSIS"
  [ "$synopsis" = "$usage" ] || echec "the page's synopsis and --help's usage differ:
  page: $synopsis
  help: $usage"
}

# The paths the page's FILES section names are installed under ROOT, each one the same as the
# file of the source tree it comes from: the schema and the protocol page.
verifier_fichiers_nommes() {  # verifier_fichiers_nommes MANPATH ROOT SOURCE_DIR
  local chemins
  chemins=$(page_rendue "$1" | section FILES | sed -n 's|^ *\(/[^ ]*\)$|\1|p')
  [ "$(wc -l <<<"$chemins")" -eq 2 ] || echec "the page's FILES should name the schema and the protocol page: '$chemins'"
  local schema protocole
  schema=$(grep '/tarmilo\.schema\.json$' <<<"$chemins") || echec "the page names no schema: '$chemins'"
  protocole=$(grep '/protocole\.md$' <<<"$chemins") || echec "the page names no protocol page: '$chemins'"
  cmp -s "$2$schema" "$3/protocol/tarmilo.schema.json" || echec "$2$schema, named by the page, is not the schema"
  cmp -s "$2$protocole" "$3/docs/protocole.md" || echec "$2$protocole, named by the page, is not the protocol page"
}
