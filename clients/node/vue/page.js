// The page of tarmilo-vue: follows the server's event stream and shows each line of tarmilo.
// Every text that comes from the watched application (titles, addresses, paths, labels, names)
// is put in text nodes only, never parsed as markup.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const JOURNAL_MAX = 200;
// The map's least height (CSS px), on a page too low to hold it with what its section shows.
const HAUTEUR_MIN_CARTE = 200;
const jeton = new URLSearchParams(location.search).get('jeton') ?? '';

const $ = (id) => document.getElementById(id);

/** An HTML element holding `texte` as text, with the given classes. */
function element(nom, texte = '', ...classes) {
  const e = document.createElement(nom);
  e.textContent = texte;
  e.classList.add(...classes);
  return e;
}

/** An SVG element with the given attributes, holding `texte` as text when given. */
function elementSvg(nom, attributs, texte) {
  const e = document.createElementNS(SVG, nom);
  for (const [cle, valeur] of Object.entries(attributs)) e.setAttribute(cle, String(valeur));
  if (texte !== undefined) e.textContent = texte;
  return e;
}

function heureLocale(iso) {
  return new Date(iso).toLocaleTimeString('fr-FR');
}

function ouiNon(valeur) {
  return valeur ? 'oui' : 'non';
}

function montrer(id, texte, classe) {
  const e = $(id);
  e.textContent = texte;
  e.className = classe;
}

// --- State lines

// The platform tarmilo runs on, which the server tells at the start of each connection.
let plateforme = '';

// What trust is on each platform: on Linux, the accessibility bus and its registry answer; on
// a Mac, the user has allowed the accessibility access.
function texteConfiance(confiance) {
  if (plateforme === 'linux') {
    return confiance ? "oui : le bus d'accessibilité (AT-SPI) répond" : "non : le bus d'accessibilité (AT-SPI) ne répond pas";
  }
  return confiance ? "oui : l'accès à l'accessibilité est accordé" : "non : l'accès à l'accessibilité n'est pas accordé";
}

function recevoirEtat(ligne) {
  montrer('confiance', texteConfiance(ligne.confiance), ligne.confiance ? 'oui' : 'non');
}

function recevoirAbsent() {
  montrer('cible', 'absent', 'non');
  $('zones').tBodies[0].replaceChildren();
}

function celluleTexte(texte, classe) {
  const td = element('td', '', classe);
  td.append(element('div', texte, 'texte'));
  return td;
}

// An address may break after each of its separators, and only there while its pieces fit.
const SEPARATEURS = /(?<=[/?&=#])/;

function celluleAdresse(adresse) {
  const td = celluleTexte('', 'adresse');
  td.firstChild.append(...adresse.split(SEPARATEURS).flatMap((morceau) => [morceau, document.createElement('wbr')]));
  return td;
}

function recevoirZones(ligne, heure) {
  montrer('cible', `pid ${ligne.pid}`, 'oui');
  const lignes = ligne.zones.map((z) => {
    const tr = document.createElement('tr');
    tr.append(celluleTexte(z.titre, 'titre'), celluleAdresse(z.url), celluleTexte(z.chemin, 'chemin'));
    return tr;
  });
  if (lignes.length === 0) {
    const tr = document.createElement('tr');
    const td = element('td', 'aucune zone', 'attente');
    td.colSpan = 3;
    tr.append(td);
    lignes.push(tr);
  }
  $('zones').tBodies[0].replaceChildren(...lignes);
  montrerPasse('zones', heure, ligne.passe);
}

// The figures of the latest pass, from a "zones" line's "passe" or from a "diagnostic" line.
function montrerPasse(source, heure, { noeuds, ms, tronque, fenetres }) {
  const champs = [
    ['Ligne', `« ${source} » à ${heureLocale(heure)}`],
    ['Nœuds visités', String(noeuds)],
    ['Durée', `${ms} ms`],
    ['Tronquée', ouiNon(tronque)],
  ];
  if (fenetres !== undefined) champs.push(["Fenêtres de l'application", String(fenetres)]);
  $('passe').replaceChildren(...champs.flatMap(([nom, valeur]) => [element('dt', nom), element('dd', valeur)]));
}

// The outline of a "diagnostic" line as nested lists: an entry of level n + 1 goes inside the
// last entry of level n.
function recevoirDiagnostic(ligne, heure) {
  montrerPasse('diagnostic', heure, ligne);
  montrer('diagnostic-entete', `à ${heureLocale(heure)}, ${ligne.arbre.length} élément(s)`, '');
  const racine = $('diagnostic');
  racine.replaceChildren();
  const niveaux = [racine];
  for (const entree of ligne.arbre) {
    const niveau = Math.min(Math.max(entree.niv, 1), niveaux.length);
    niveaux.length = niveau;
    const li = element('li');
    li.append(element('span', entree.role, 'role'), ` « ${entree.libelle} », ${entree.enfants} enfant(s)`);
    const sous = element('ul');
    li.append(sous);
    niveaux[niveau - 1].append(li);
    niveaux.push(sous);
  }
}

// The journal in the order of its lines, each under its number (`entree`); the newest is kept in
// view while the reader has not scrolled up.
function recevoirJournal(ligne, heure, entree) {
  const li = element('li', '', ligne.type);
  li.value = entree;
  li.append(element('span', heureLocale(heure), 'heure'), element('span', ligne.type, 'type'), ligne.message);
  const journal = $('journal');
  const enBas = journal.scrollTop + journal.clientHeight >= journal.scrollHeight - 1;
  journal.append(li);
  while (journal.children.length > JOURNAL_MAX) journal.firstElementChild.remove();
  if (enBas) journal.scrollTop = journal.scrollHeight;
}

// --- The map of the screen

let fenetres = null;  // the last listing: { heure, fenetres, erreur }
let panneau = null;
let ecran = null;  // the screen's rectangle, when the server knows it
// Without the screen's size, the map's box holds every rectangle seen since the page opened:
// it only grows, so the scale does not change as windows come and go.
let vues = null;

// Words and classes of the panel's two states, the same on the map and above it.
function etatsPanneau(p) {
  return {
    plan: p.premierPlan ? ['premier-plan', 'au premier plan'] : ['arriere-plan', 'en arrière-plan'],
    barre: p.occulte ? ['occultee', 'barre occultée'] : ['degagee', 'barre dégagée'],
  };
}

function recevoirPanneau(ligne) {
  panneau = ligne;
  const resume = $('resume-panneau');
  resume.className = ligne.present ? '' : 'attente';
  if (!ligne.present) {
    resume.replaceChildren('panneau : absent');
  } else {
    const { plan, barre } = etatsPanneau(ligne);
    resume.replaceChildren(`panneau du pid ${ligne.pid} : `,
      element('span', plan[1], 'pastille', plan[0]), element('span', barre[1], 'pastille', barre[0]));
  }
  dessinerCarte();
}

function recevoirFenetres(liste) {
  fenetres = liste;
  if (liste.erreur) montrer('resume-fenetres', `fenêtres : ${liste.erreur}`, 'non');
  else montrer('resume-fenetres', `${liste.fenetres.length} fenêtre(s) à l'écran, listées à ${heureLocale(liste.heure)}`, '');
  dessinerCarte();
}

function union(a, b) {
  if (!a) return { ...b };
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

function intersection(a, b) {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  return { x, y, w: Math.min(a.x + a.w, b.x + b.w) - x, h: Math.min(a.y + a.h, b.y + b.h) - y };
}

// The map's box: the screen when the server knows it, else every rectangle seen, from the
// origin and at least 640 × 480, with a margin.
function boiteDeLaCarte(rectangles) {
  if (ecran) return ecran;
  vues = rectangles.reduce(union, vues ?? { x: 0, y: 0, w: 640, h: 480 });
  const marge = 20;
  return { x: vues.x - marge, y: vues.y - marge, w: vues.w + 2 * marge, h: vues.h + 2 * marge };
}

function rectangle(r, classes, autres = {}) {
  return elementSvg('rect', { x: r.x, y: r.y, width: Math.max(r.w, 0), height: Math.max(r.h, 0), class: classes, ...autres });
}

// A window and its owner's name, at the top right of the part of it that lies on the map (a
// panel's bar usually starts at the top left).
function dessinFenetre(f, boite) {
  const visible = intersection(f, boite);
  const groupe = elementSvg('g', { class: 'groupe-fenetre' });
  groupe.append(
    rectangle(f, 'fenetre', { 'data-pid': f.pid, 'data-numero': f.numero }),
    elementSvg('text', { x: visible.x + visible.w - 10, y: visible.y + 30, 'text-anchor': 'end', class: 'fenetre-nom' }, f.app || `pid ${f.pid}`),
    elementSvg('title', {}, `${f.app} — pid ${f.pid}, fenêtre ${f.numero}, couche ${f.couche}, opacité ${f.alpha}`),
  );
  return groupe;
}

// The panel's window and bar, drawn where its window lies in the stacking.
function dessinPanneau(p) {
  const { plan, barre } = etatsPanneau(p);
  return [
    ...(p.fenetre ? [rectangle(p.fenetre, `panneau-fenetre ${plan[0]}`)] : []),
    ...(p.barre ? [rectangle(p.barre, `barre ${barre[0]}`)] : []),
  ];
}

// The panel's words, over everything: they tell, they are not on the screen.
function etiquettesPanneau(p) {
  const { plan, barre } = etatsPanneau(p);
  return [
    ...(p.fenetre ? [elementSvg('text', { x: p.fenetre.x + 10, y: p.fenetre.y + p.fenetre.h - 14,
      class: `etiquette etiquette-plan ${plan[0]}` }, `panneau ${plan[1]}`)] : []),
    ...(p.barre ? [elementSvg('text', { x: p.barre.x, y: p.barre.y + p.barre.h + 28,
      class: `etiquette etiquette-barre ${barre[0]}` }, barre[1])] : []),
  ];
}

function contient(a, b) {
  return a.x <= b.x && a.y <= b.y && a.x + a.w >= b.x + b.w && a.y + a.h >= b.y + b.h;
}

// Where the panel's window is in the listing: the smallest window of its process that holds
// its frame (the window manager's frame is larger), else its bar; -1 when none does.
function placeDuPanneau(liste, p) {
  const tenu = p.fenetre ?? p.barre;
  let place = -1;
  liste.forEach((f, i) => {
    if (f.pid === p.pid && contient(f, tenu) && (place < 0 || f.w * f.h < liste[place].w * liste[place].h)) place = i;
  });
  return place;
}

// Why nothing is on the map, when nothing is.
function raisonCarteVide() {
  if (fenetres === null) return 'fenêtres pas encore listées';
  if (fenetres.erreur) return `pas de bureau à lister : ${fenetres.erreur}`;
  return 'aucune fenêtre à l\'écran';
}

// The room the map has on the page: the width of its section's content, and the viewport's
// height less what the section holds besides the map, so that the whole screen is seen at once.
function placeDeLaCarte(carte) {
  const section = carte.parentElement;
  const style = getComputedStyle(section);
  const autour = section.getBoundingClientRect().height - carte.getBoundingClientRect().height;
  return {
    largeur: section.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
    hauteur: Math.max(document.documentElement.clientHeight - autour, HAUTEUR_MIN_CARTE),
  };
}

// The map as large as its room allows, at one scale for both axes: its box fills it, with no band
// around it in which a window at the box's edge would seem to float.
function ajusterCarte(carte, boite) {
  const { largeur, hauteur } = placeDeLaCarte(carte);
  const echelle = Math.min(largeur / boite.w, hauteur / boite.h);
  carte.setAttribute('width', boite.w * echelle);
  carte.setAttribute('height', boite.h * echelle);
}

// The screen's edge when it is known, behind everything; then the windows back to front (the
// listing gives the front-most first), the panel's window and bar drawn over its listed window
// and under the windows in front of it (over all of them when it is not listed), the panel's
// words last.
function dessinerCarte() {
  const liste = fenetres?.fenetres ?? [];
  const p = panneau?.present ? panneau : null;
  const boite = boiteDeLaCarte([...liste, ...(p ? [p.fenetre, p.barre].filter(Boolean) : [])]);
  const dessins = liste.map((f) => dessinFenetre(f, boite));
  if (p) dessins.splice(Math.max(placeDuPanneau(liste, p), 0), 0, ...dessinPanneau(p).reverse());
  dessins.reverse();
  if (p) dessins.push(...etiquettesPanneau(p));
  if (dessins.length === 0) {
    dessins.push(elementSvg('text', { x: boite.x + boite.w / 2, y: boite.y + boite.h / 2, 'text-anchor': 'middle',
      class: 'carte-vide' }, raisonCarteVide()));
  }
  const carte = $('carte');
  carte.setAttribute('viewBox', `${boite.x} ${boite.y} ${boite.w} ${boite.h}`);
  carte.replaceChildren(...(ecran ? [rectangle(ecran, 'ecran')] : []), ...dessins);
  ajusterCarte(carte, boite);
}

// --- The event stream

const RECEPTEURS = {
  etat: recevoirEtat,
  absent: recevoirAbsent,
  zones: recevoirZones,
  diagnostic: recevoirDiagnostic,
  panneau: recevoirPanneau,
  info: recevoirJournal,
  erreur: recevoirJournal,
  client: recevoirJournal,
};

function ecouter() {
  const source = new EventSource(`/evenements?jeton=${encodeURIComponent(jeton)}`);
  // Each connection starts with the whole state again: the journal is rebuilt from it.
  source.addEventListener('debut', (e) => {
    ({ plateforme, ecran } = JSON.parse(e.data));
    $('journal').replaceChildren();
    dessinerCarte();
  });
  source.addEventListener('ligne', (e) => {
    const { heure, ligne, entree } = JSON.parse(e.data);
    RECEPTEURS[ligne.type]?.(ligne, heure, entree);
  });
  source.addEventListener('fenetres', (e) => recevoirFenetres(JSON.parse(e.data)));
  source.addEventListener('open', () => montrer('connexion', 'connecté', 'oui'));
  source.addEventListener('error', () => montrer('connexion', 'déconnecté, nouvelle tentative…', 'non'));
}

dessinerCarte();
window.addEventListener('resize', dessinerCarte);
ecouter();
