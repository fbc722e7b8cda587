#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build; lintian finds neither an
# error nor a warning in it; it holds the binary, the gzipped manual page, the schema, the
# protocol page, the copyright file and the changelog, and declares the package of every library
# the binary needs. dpkg installs it into a throw-away root whose database holds the packages it
# depends on, as the machine has them (so dpkg checks its dependencies), and leaves the machine's
# own alone: there the binary runs, man finds its page, whose synopsis is the help's and which
# names the schema and the protocol page where they are; dpkg -r then leaves nothing of it.
#   paquet_debian.sh CPACK BUILD_DIR SOURCE_DIR
set -euo pipefail
cpack=$1
construction=$2
sources=$3
. "$(dirname "$0")/commun.sh"
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
command -v lintian >/dev/null || echec "lintian not found: scripts/dependances tests installs it"

"$cpack" --config "$construction/CPackConfig.cmake" -B "$dossier/paquets" >"$dossier/cpack.log" 2>&1 ||
  { cat "$dossier/cpack.log" >&2; echec "cpack failed"; }
paquets=("$dossier"/paquets/tarmilo_*.deb)
[ ${#paquets[@]} -eq 1 ] && [ -f "${paquets[0]}" ] || echec "cpack made no single package: ${paquets[*]}"
paquet=${paquets[0]}
version=$(dpkg-deb -f "$paquet" Version)

# lintian's informational tags (hardening flags of the build, a .comment section) are not
# failures; its warnings and errors are, none being overridden.
lintian --fail-on error,warning "$paquet" 2>/dev/null || echec "lintian finds faults in $paquet"

fichiers=$(dpkg-deb -c "$paquet" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
attendus="/usr/bin/tarmilo
/usr/share/doc/tarmilo/changelog.gz
/usr/share/doc/tarmilo/copyright
/usr/share/doc/tarmilo/protocole.md
/usr/share/man/man1/tarmilo.1.gz
/usr/share/tarmilo/tarmilo.schema.json"
[ "$fichiers" = "$attendus" ] || echec "the package holds:
$fichiers
instead of:
$attendus"

# Every library the binary links (its NEEDED entries, found where the loader finds them) comes
# from a package its Depends names.
dpkg-deb -x "$paquet" "$dossier/contenu"
depend=$(dpkg-deb -f "$paquet" Depends)
paquets_dependus=$(tr ',' '\n' <<<"$depend" | awk '{ print $1 }')
binaire_paquet="$dossier/contenu/usr/bin/tarmilo"
liees=$(objdump -p "$binaire_paquet" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$liees" ] || echec "objdump lists no library linked by the packaged binary"
for liee in $liees; do
  bibliotheque=$(ldd "$binaire_paquet" | awk -v nom="$liee" '$1 == nom && $2 == "=>" { print $3 }')
  [ -n "$bibliotheque" ] || echec "the loader finds no $liee for the packaged binary"
  proprietaire=$(dpkg -S "$bibliotheque" 2>/dev/null || dpkg -S "/usr$bibliotheque" 2>/dev/null ||
    dpkg -S "${bibliotheque#/usr}" 2>/dev/null) || echec "no package of the machine holds $bibliotheque"
  proprietaire=${proprietaire%%:*}
  grep -qx "$proprietaire" <<<"$paquets_dependus" ||
    echec "the binary needs $bibliotheque, of $proprietaire, which Depends does not name: $depend"
done

# The throw-away root: a dpkg database holding the machine's entries of the packages depended
# on, each with an empty list of files.
racine="$dossier/racine"
admin="$racine/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
for dependu in $paquets_dependus; do
  dpkg-query -s "$dependu" >>"$admin/status" || echec "$dependu, in Depends, is not installed here"
  echo >>"$admin/status"
  : >"$admin/info/$(dpkg-query -W -f='${binary:Package}' "$dependu").list"
done
dpkg --root="$racine" -i "$paquet" >"$dossier/dpkg.log" 2>&1 ||
  { cat "$dossier/dpkg.log" >&2; echec "dpkg -i $paquet failed"; }

binaire="$racine/usr/bin/tarmilo"
annonce=$("$binaire" --version) || echec "the installed tarmilo --version fails"
[ "$annonce" = "tarmilo $version (protocole 1)" ] || echec "the installed tarmilo --version says '$annonce'"
chemin=$(MANPATH="$racine/usr/share/man" man -w tarmilo) || echec "man -w tarmilo finds nothing in the package"
[ "$chemin" = "$racine/usr/share/man/man1/tarmilo.1.gz" ] || echec "man -w tarmilo gives '$chemin'"
verifier_synopsis "$binaire" "$racine/usr/share/man"
verifier_fichiers_nommes "$racine/usr/share/man" "$racine" "$sources"

# What dpkg says it installed is there, and gone after dpkg -r, with the folders it made; the
# package has no configuration file, so the database forgets it (nothing is left to purge).
installes=$(dpkg --root="$racine" -L tarmilo)
[ "$(grep -Fxf <(echo "$attendus") <<<"$installes" | sort)" = "$attendus" ] ||
  echec "dpkg -L tarmilo does not list the package's files: $installes"
while read -r chemin; do
  [ -e "$racine$chemin" ] || echec "$chemin, listed by dpkg -L, is not installed"
done <<<"$installes"
dpkg --root="$racine" -r tarmilo >"$dossier/dpkg.log" 2>&1 ||
  { cat "$dossier/dpkg.log" >&2; echec "dpkg -r tarmilo failed"; }
while read -r chemin; do
  [ ! -e "$racine$chemin" ] || echec "$chemin is left after dpkg -r tarmilo"
done <<<"$installes"
restes=$(cd "$racine" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[ -z "$restes" ] || echec "dpkg -r tarmilo leaves: $restes"
! dpkg --root="$racine" -s tarmilo >/dev/null 2>&1 || echec "dpkg still knows tarmilo after dpkg -r"
