#!/usr/bin/env bash
# Instructions of one full pass against instructions of the same requests replayed alone, as
# raw platform requests and through the batch read the pass makes them with, counted by
# callgrind: repeatable whatever else the machine is doing.
#   bench/passe_instructions.sh [build folder]
set -euo pipefail
bench=$(realpath "${1:-build}/bench/bench_passe")
sortie=$(mktemp -d)
trap 'rm -rf "$sortie"' EXIT

# Instructions spent inside the functions matching `motif` during `bench_passe --une-fois N`.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$sortie/cg" --toggle-collect="$2" \
    "$bench" --une-fois "$1" >/dev/null 2>&1
  callgrind_annotate "$sortie/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

for taille in 1000 20000; do
  # The tree's set-up runs one pass too: two passes in all.
  passe=$(( $(instructions "$taille" 'tarmilo::passeComplete(tarmilo::PolitiqueDePasse const&)') / 2 ))
  requetes=$(instructions "$taille" 'tarmilo::rejouerRequetes*')
  lectures=$(instructions "$taille" 'tarmilo::rejouerLectures*')
  awk -v t="$taille" -v p="$passe" -v r="$requetes" -v l="$lectures" 'BEGIN {
    printf "%6d elements: pass %d instructions; requests alone %d (pass +%.1f%%); requests through the batch read %d (pass +%.1f%%)\n",
      t, p, r, 100 * (p - r) / r, l, 100 * (p - l) / l }'
done
