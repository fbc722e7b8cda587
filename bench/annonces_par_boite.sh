#!/usr/bin/env bash
# What each toolkit announces on the accessibility bus when a web zone's title or address
# changes, and what tarmilo makes of it: each application below shows a page served on
# 127.0.0.1 whose script makes, one after the other,
#   titre        document.title set (no navigation);
#   hash         location.hash set (a new address, no load);
#   pushState    history.pushState to a new path (a new address, no load);
#   description  the title emptied and a description (aria-description) given to the page's root
#                and body, which tarmilo reports as the title when there is none;
#   navigation   a new page (new address, new title);
#   rechargement a reload of the same page;
# and, in a browser with tabs, this script opens a new tab (nouvel-onglet), the page left in the
# background sets a new title every 1.5 s (titre-fond) and this script goes back to its tab
# (changement-onglet). Each step is marked with the time its script made it (marques.py);
# dbus-monitor writes down every signal of the accessibility bus, and annonces_boite.py tells,
# per step, which signals came within 3.5 s, from which element (its role, and whether it is the
# zone, one of its holders, inside a document or elsewhere), after how long, the kind of event
# tarmilo's backend makes of each and the announcement it brings, and tarmilo's first "zones"
# line. Each application is watched twice: by tarmilo listening to its announcements
# (defaut), then by tarmilo --sans-evenements (sans), which registers only the events its trees
# need: what an application emits only while the announcements are registered shows there.
#
#   bench/annonces_par_boite.sh [BUILD_DIR] [TOOLKIT...]
#
# TOOLKITs: chromium (Debian's, as the e2e tests start it), firefox (Firefox ESR), epiphany
# (WebKitGTK, GTK 3), falkon (Qt 5, QtWebEngine), demo (the demo application, GTK 3 + WebKitGTK);
# all by default. Prints one JSON line per toolkit, mode and step (annonces_boite.py rapport),
# then a table. With GARDER=FOLDER, each measure's files (dbus-monitor's output, the marks,
# tarmilo's lines, the elements described) are copied there, and all of them after a failure.
set -euo pipefail
ICI=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$ICI/../build}" && pwd)
. "$ICI/outils/commun.sh"
dans_une_session "$@"
shift $(($# < 1 ? $# : 1))
BOITES=${*:-chromium firefox epiphany falkon demo}
preparer
ID=org.tarmilo.bench.$$
OUTIL=$ICI/outils/annonces_boite.py

echec() {
  echo "annonces_par_boite: $*" >&2
  [ -z "${GARDER:-}" ] || cp -r "$D" "$GARDER/"
  exit 1
}

# The pages. marque(STEP, T) tells the server that the script made STEP at T (its clock, ms).
MARQUE="function marque(e, t) { fetch('/marque?e=' + e + '&t=' + (t || Date.now()), {keepalive: true}); }"
ecrire_pages() {
  cat >"$D/pages/a.html" <<HTML
<!doctype html><html><head><meta charset="utf-8"><title>Page A</title><script>$MARQUE
function puis(ms, f) { return new Promise(function (ok) { setTimeout(function () { f(); ok(); }, ms); }); }
addEventListener('load', function () {
  puis(8000, function () { marque('titre'); document.title = 'Titre par script'; })
    .then(function () { return puis(3000, function () { marque('hash'); location.hash = 'ancre'; }); })
    .then(function () { return puis(3000, function () { marque('pushState'); history.pushState(null, '', 'pousse.html'); }); })
    .then(function () { return puis(3000, function () {
      marque('description'); document.title = '';
      document.documentElement.setAttribute('aria-description', 'Description par script');
      document.body.setAttribute('aria-description', 'Description par script'); }); })
    .then(function () { return puis(3000, function () { location.href = 'b.html?t=' + Date.now(); }); });
});
</script></head><body><h1>Page A</h1><p>Un paragraphe <a href="#x">lien</a>.</p></body></html>
HTML
  cat >"$D/pages/b.html" <<HTML
<!doctype html><html><head><meta charset="utf-8"><title>Page B</title><script>$MARQUE
var n = 0, minuterie = null;
addEventListener('load', function () {
  var depuis = new URLSearchParams(location.search).get('t');
  if (depuis && !sessionStorage.getItem('vu')) {
    sessionStorage.setItem('vu', '1');
    marque('navigation', depuis);
    setTimeout(function () { sessionStorage.setItem('recharge', Date.now()); location.reload(); }, 4000);
  } else if (sessionStorage.getItem('recharge')) {
    marque('rechargement', sessionStorage.getItem('recharge'));
    sessionStorage.removeItem('recharge');
    setTimeout(function () { marque('fin-page'); }, 3500);
  }
});
document.addEventListener('visibilitychange', function () {
  if (!document.hidden) { clearInterval(minuterie); return; }
  minuterie = setInterval(function () { marque('titre-fond'); document.title = 'Fond ' + (++n); }, 1500);
});
</script></head><body><h1>Page B</h1><p>Un paragraphe <a href="#x">lien</a>.</p></body></html>
HTML
  printf '<!doctype html><html><head><meta charset="utf-8"><title>Page C</title></head><body><h1>Page C</h1></body></html>\n' \
    >"$D/pages/c.html"
}

# marquer FILE STEP: marks STEP at this moment, for steps this script makes.
marquer() { printf '%s\t%s\n' "$(maintenant)" "$2" >>"$1"; }

# onglets R TOOLKIT: opens page C in a new tab, waits, then goes back to the first tab. Chromium
# is handed the address as its users' second start would (it opens it in a new tab of the running
# one); the others are sent the keys that give a new tab's address bar.
onglets() {
  local r=$1
  timeout 10 xdotool search --sync --onlyvisible --name 'Page B' windowfocus --sync >/dev/null
  marquer "$r/marques" nouvel-onglet
  case "$2" in
    chromium) "$D/chromium.app/Contents/MacOS/chromium" --no-sandbox --user-data-dir="$PROFIL" "$BASE/c.html" \
      </dev/null >>"$D/chromium.log" 2>&1 ;;
    falkon) xdotool key ctrl+t sleep 1 key ctrl+l sleep 0.5 type --delay 5 "$BASE/c.html" ;;
    *) xdotool key ctrl+t sleep 1 type --delay 5 "$BASE/c.html" ;;
  esac
  [ "$2" = chromium ] || xdotool key Return
  timeout 20 xdotool search --sync --onlyvisible --name 'Page C' >/dev/null || echec "$r: no tab of page C"
  executer sleep 5
  marquer "$r/marques" changement-onglet
  timeout 10 xdotool search --sync --onlyvisible --name 'Page C' windowfocus --sync key ctrl+Page_Up >/dev/null
  executer sleep 4
}

# demarrer TOOLKIT: starts the application on page A (its pid in LANCE).
demarrer() {
  case "$1" in
    chromium)
      [ -d "$D/chromium.app" ] || bundle_chromium "$D/chromium.app" "$ID.chromium"
      PROFIL=$(mktemp -d "$D/profil.XXXXXX")
      lancer "$D/chromium.log" "$D/chromium.app/Contents/MacOS" env TMPDIR="$D" "$D/chromium.app/Contents/MacOS/chromium" \
        --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --disable-popup-blocking --user-data-dir="$PROFIL" "$BASE/a.html" ;;
    firefox)
      # A fresh profile that opens no first-run tab of its own, so that going back a tab goes back
      # to the page.
      [ -d "$D/firefox.app" ] || bundle_firefox "$D/firefox.app" "$ID.firefox"
      PROFIL=$(mktemp -d "$D/profil.XXXXXX")
      printf 'user_pref("%s", %s);\n' datareporting.policy.firstRunURL '""' \
        browser.startup.homepage_override.mstone '"ignore"' >"$PROFIL/user.js"
      lancer "$D/firefox.log" "$D/firefox.app/Contents/MacOS" env TMPDIR="$D" "$D/firefox.app/Contents/MacOS/firefox-esr" \
        --no-remote --profile "$PROFIL" "$BASE/a.html" ;;
    epiphany)
      [ -d "$D/epiphany.app" ] || bundle_programme "$D/epiphany.app" "$ID.epiphany" epiphany
      lancer_epiphany "$D/epiphany.app/Contents/MacOS" "$BASE/a.html" "$D/epiphany.log" ;;
    falkon)
      [ -d "$D/falkon.app" ] || bundle_programme "$D/falkon.app" "$ID.falkon" falkon
      lancer_falkon "$D/falkon.app/Contents/MacOS" "$BASE/a.html" "$D/falkon.log" ;;
    demo)
      # The demo's first page sends it to page A; it stays there.
      [ -d "$D/demo.app" ] || bundle_demo "$D/demo.app" "$ID.demo" "$BUILD/demo/TarmiloDemo.app"
      printf '<!doctype html><script>location.replace("%s/a.html")</script>\n' "$BASE" \
        >"$D/demo.app/Contents/Resources/accueil.html"
      lancer "$D/demo.log" "$D/demo.app" "$D/demo.app/Contents/MacOS/tarmilo-demo" --sans-navigation ;;
    *) echec "no toolkit named $1" ;;
  esac
}

# mesurer TOOLKIT MODE: one scripted use of TOOLKIT's application watched by tarmilo in MODE.
mesurer() {
  local boite=$1 mode=$2 r=$D/$1-$2 app tarmilo autres=() options=()
  mkdir "$r"
  echo "== $boite ($mode)" >&2
  [ "$mode" = defaut ] || options=(--sans-evenements)
  : >"$r/marques"
  lancer "$r/serveur.log" "" "$PY" "$ICI/outils/marques.py" "$D/pages" "$r/marques"
  autres+=("$LANCE")
  for _ in $(seq 50); do [ -s "$r/serveur.log" ] && break; sleep 0.1; done
  [ -s "$r/serveur.log" ] || echec "the page server did not start"
  BASE=http://127.0.0.1:$(head -n1 "$r/serveur.log")
  lancer "$r/moniteur" "" dbus-monitor --address "$AT_SPI_BUS_ADDRESS" "type='signal'"
  autres+=("$LANCE")
  attendre_ligne "$r/moniteur" NameAcquired 10 || echec "dbus-monitor did not start"
  mkfifo "$r/tarmilo.fifo"
  lancer "$r/lignes" "" "$PY" "$ICI/outils/horodater.py" "$r/tarmilo.fifo"
  autres+=("$LANCE")
  lancer "$r/tarmilo.fifo" "" "$BUILD/tarmilo" --bundle "$ID.$boite" "${options[@]}"
  tarmilo=$LANCE
  demarrer "$boite"
  app=$LANCE
  # The elements that emitted, described while they live.
  lancer "$r/resoudre.log" "" bash -c "while :; do '$PY' '$OUTIL' resoudre '$r/moniteur' '$r/cache.json'; sleep 0.5; done"
  autres+=("$LANCE")
  attendre_ligne "$r/marques" rechargement 90 || {
    cat "$r/lignes" >&2
    echec "$boite ($mode): page B was not reloaded (tarmilo's lines above)"
  }
  attendre_ligne "$r/marques" fin-page 20 || echec "$boite ($mode): page B did not end"
  [ "$boite" = demo ] || onglets "$r" "$boite"
  executer sleep 1
  "$PY" "$OUTIL" resoudre "$r/moniteur" "$r/cache.json"
  arreter "$tarmilo" "$app"
  arreter "${autres[@]}"
  "$PY" "$OUTIL" rapport "$r/moniteur" "$r/cache.json" "$r/marques" "$r/lignes" "$boite" "$mode" "$BASE" \
    | tee -a "$D/resultats.jsonl"
  [ -z "${GARDER:-}" ] || cp -r "$r" "$GARDER/"
}

mkdir "$D/pages"
ecrire_pages
for boite in $BOITES; do
  for mode in defaut sans; do mesurer "$boite" "$mode"; done
done
echo
"$PY" "$OUTIL" tableau "$D/resultats.jsonl"
