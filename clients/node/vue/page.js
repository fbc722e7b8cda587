// The page of tarmilo-vue: follows the server's event stream and shows each line of tarmilo.
// Every text that comes from the watched application (titles, addresses, paths, labels, names)
// is put in text nodes only, never parsed as markup.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const JOURNAL_MAX = 200;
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

function recevoirEtat(ligne) {
  montrer('confiance', ligne.confiance ? 'oui' : "non : l'accès à l'accessibilité n'est pas accordé",
    ligne.confiance ? 'oui' : 'non');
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

function recevoirZones(ligne, heure) {
  montrer('cible', `pid ${ligne.pid}`, 'oui');
  const lignes = ligne.zones.map((z) => {
    const tr = document.createElement('tr');
    tr.append(celluleTexte(z.titre, 'titre'), celluleTexte(z.url, 'adresse'), celluleTexte(z.chemin, 'chemin'));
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

function recevoirJournal(ligne, heure) {
  const li = element('li', '', ligne.type);
  li.append(element('span', heureLocale(heure), 'heure'), element('span', ligne.type, 'type'), ligne.message);
  const journal = $('journal');
  journal.prepend(li);
  while (journal.children.length > JOURNAL_MAX) journal.lastElementChild.remove();
}

// --- The map of the screen

let fenetres = [];
let panneau = null;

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

function recevoirFenetres({ heure, fenetres: liste, erreur }) {
  fenetres = liste;
  if (erreur) montrer('resume-fenetres', `fenêtres : ${erreur}`, 'non');
  else montrer('resume-fenetres', `${liste.length} fenêtre(s) à l'écran, listées à ${heureLocale(heure)}`, '');
  dessinerCarte();
}

// The smallest box holding the origin and every rectangle, with a margin.
function englobant(rectangles) {
  const marge = 20;
  const x0 = Math.min(0, ...rectangles.map((r) => r.x)) - marge;
  const y0 = Math.min(0, ...rectangles.map((r) => r.y)) - marge;
  const x1 = Math.max(640, ...rectangles.map((r) => r.x + r.w)) + marge;
  const y1 = Math.max(480, ...rectangles.map((r) => r.y + r.h)) + marge;
  return `${x0} ${y0} ${x1 - x0} ${y1 - y0}`;
}

function rectangle(r, classes, autres = {}) {
  return elementSvg('rect', { x: r.x, y: r.y, width: Math.max(r.w, 0), height: Math.max(r.h, 0), class: classes, ...autres });
}

function dessinFenetre(f) {
  const groupe = elementSvg('g', { class: 'groupe-fenetre' });
  groupe.append(
    rectangle(f, 'fenetre', { 'data-pid': f.pid, 'data-numero': f.numero }),
    // At the top right: a panel's bar usually starts at the top left.
    elementSvg('text', { x: f.x + f.w - 10, y: f.y + 30, 'text-anchor': 'end', class: 'fenetre-nom' }, f.app || `pid ${f.pid}`),
    elementSvg('title', {}, `${f.app} — pid ${f.pid}, fenêtre ${f.numero}, couche ${f.couche}, opacité ${f.alpha}`),
  );
  return groupe;
}

function dessinPanneau(p) {
  const { plan, barre } = etatsPanneau(p);
  const dessins = [];
  if (p.fenetre) {
    dessins.push(rectangle(p.fenetre, `panneau-fenetre ${plan[0]}`),
      elementSvg('text', { x: p.fenetre.x + 10, y: p.fenetre.y + p.fenetre.h - 14, class: `etiquette etiquette-plan ${plan[0]}` },
        `panneau ${plan[1]}`));
  }
  if (p.barre) {
    dessins.push(rectangle(p.barre, `barre ${barre[0]}`),
      elementSvg('text', { x: p.barre.x, y: p.barre.y + p.barre.h + 28, class: `etiquette etiquette-barre ${barre[0]}` }, barre[1]));
  }
  return dessins;
}

// The windows back to front (the listing gives the front-most first), then the panel over them.
function dessinerCarte() {
  const dessinePanneau = panneau !== null && panneau.present;
  const rectangles = [...fenetres, ...(dessinePanneau ? [panneau.fenetre, panneau.barre].filter(Boolean) : [])];
  const carte = $('carte');
  carte.setAttribute('viewBox', englobant(rectangles));
  carte.replaceChildren(...[...fenetres].reverse().map(dessinFenetre), ...(dessinePanneau ? dessinPanneau(panneau) : []));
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
  source.addEventListener('debut', () => $('journal').replaceChildren());
  source.addEventListener('ligne', (e) => {
    const { heure, ligne } = JSON.parse(e.data);
    RECEPTEURS[ligne.type]?.(ligne, heure);
  });
  source.addEventListener('fenetres', (e) => recevoirFenetres(JSON.parse(e.data)));
  source.addEventListener('open', () => montrer('connexion', 'connecté', 'oui'));
  source.addEventListener('error', () => montrer('connexion', 'déconnecté, nouvelle tentative…', 'non'));
}

ecouter();
