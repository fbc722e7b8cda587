#!/usr/bin/env node
// tarmilo-vue: starts tarmilo with the options of its own command line and shows what it
// reports on one page served on 127.0.0.1, kept up to date with Server-Sent Events: trust, the
// followed process, the zones, the latest pass, the last diagnostic, the journal of "info" and
// "erreur" lines, and a map of the windows on screen with the followed panel over them.
//
//   tarmilo-vue [--port N] [--bundle ID]... [--intervalle MS] [--suivre-panneau] [--pid-app PID]
//               [--inspecter] [--sans-evenements]
//   tarmilo-vue --help | -h | --version
//
// Its first line on standard output is the page's address, with the access token that every
// request must carry. It ends, and ends tarmilo, when its standard input ends, or on SIGINT
// or SIGTERM. The windows are listed only while a page is open; a page that stops reading is
// dropped once what waits for it passes a bound, and gets the whole state when it comes back.

import { execFile } from 'node:child_process';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { accessSync, constants, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { lancer, listerFenetres, trouverBinaire } from '../index.js';

const PERIODE_FENETRES = 1000;
const JOURNAL_MAX = 200;
// What may wait, unread, for one page beyond its first events; past it the page is dropped.
const EN_ATTENTE_MAX = 1024 * 1024;
const PAGES_MAX = 8;

// Only the page's own files: no inline script or style, nothing from elsewhere.
const ENTETES = {
  'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-store',
};

const FICHIERS = {
  '/page.js': { nom: 'page.js', type: 'text/javascript; charset=utf-8' },
  '/page.css': { nom: 'page.css', type: 'text/css; charset=utf-8' },
  '/icone.svg': { nom: 'icone.svg', type: 'image/svg+xml' },
};

function lireFichier(nom) {
  return readFileSync(new URL(`../vue/${nom}`, import.meta.url), 'utf8');
}

function quitter(message, statut) {
  process.stderr.write(`tarmilo-vue : ${message}\n`);
  process.exit(statut);
}

function entier(nom, texte) {
  if (texte === undefined) return undefined;
  if (!/^-?\d+$/.test(texte)) quitter(`--${nom} attend un nombre entier, pas « ${texte} »`, 2);
  return Number(texte);
}

// tarmilo's options, given on to it; --port, --help and --version are tarmilo-vue's own.
const OPTIONS = {
  port: { type: 'string' },
  bundle: { type: 'string', multiple: true },
  intervalle: { type: 'string' },
  'suivre-panneau': { type: 'boolean' },
  'pid-app': { type: 'string' },
  inspecter: { type: 'boolean' },
  'sans-evenements': { type: 'boolean' },
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean' },
};

const AIDE = `usage : tarmilo-vue [--port <n>] [--bundle <id>]... [--intervalle <ms>] [--suivre-panneau]
                    [--pid-app <pid>] [--inspecter] [--sans-evenements]
        tarmilo-vue --help | -h | --version

Lance tarmilo avec ces options et montre en direct ce qu'il voit, sur une page servie sur
127.0.0.1 : sa première ligne est l'adresse de la page, avec le jeton d'accès que chaque requête
porte. Se termine, et termine tarmilo, quand son entrée standard se ferme, ou sur Ctrl-C.

  --port <n>          le port de la page, de 0 à 65535 (0, un port libre, par défaut)
  --bundle <id>, --intervalle <ms>, --suivre-panneau, --pid-app <pid>, --inspecter,
  --sans-evenements   les options de tarmilo, transmises telles quelles (tarmilo --help)
  -h, --help          affiche cette aide
  --version           affiche la version

Le binaire : $TARMILO_BINAIRE, sinon tarmilo dans le PATH.
Manuel : ${fileURLToPath(new URL('../README.md', import.meta.url))}
`;

function version() {
  const { version: v } = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
  return `tarmilo-vue ${v}\n`;
}

// The arguments in order, as tarmilo reads its own: an option's value is the next argument,
// whatever it is; --help, -h or --version before any fault ends the reading with its text.
function verifierArguments(jetons) {
  for (const j of jetons) {
    if (j.kind === 'positional') quitter(`argument inattendu « ${j.value} »`, 2);
    if (j.kind !== 'option') continue;
    const option = OPTIONS[j.name];
    if (!option) quitter(`option inconnue « ${j.rawName} » (tarmilo-vue --help)`, 2);
    if (option.type === 'string' && j.value === undefined) quitter(`${j.rawName} attend une valeur`, 2);
    if (option.type === 'boolean' && j.value !== undefined) quitter(`${j.rawName} ne prend pas de valeur`, 2);
    if (j.name === 'help') return AIDE;
    if (j.name === 'version') return version();
  }
  return undefined;
}

function executable(chemin) {
  try {
    accessSync(chemin, constants.X_OK);
    return statSync(chemin).isFile();
  } catch {
    return false;
  }
}

/**
 * The path of the tarmilo binary that the client would run, checked before anything is served
 * so that no address is given for a page that would have nothing to show: a path as it is, a
 * name the first executable file of that name on the PATH, as a shell finds it.
 */
function cheminDuBinaire() {
  const binaire = trouverBinaire();
  if (binaire.includes('/')) {
    if (executable(binaire)) return binaire;
    return quitter(`binaire tarmilo ${existsSync(binaire) ? 'non exécutable' : 'introuvable'} : ${binaire}`, 1);
  }
  const chemin = (process.env.PATH ?? '').split(delimiter).map((d) => join(d || '.', binaire)).find(executable);
  return chemin ?? quitter(`binaire tarmilo introuvable : pas de ${binaire} exécutable dans le PATH`, 1);
}

/**
 * The options of tarmilo-vue's command line: the port, and those of the client for tarmilo;
 * or the text asked for (`texte`: the help, the version).
 */
function lireOptions(argv) {
  const { values: valeurs, tokens } = parseArgs({ args: argv, options: OPTIONS, strict: false, tokens: true, allowPositionals: true });
  const texte = verifierArguments(tokens);
  if (texte !== undefined) return { texte };
  const port = entier('port', valeurs.port) ?? 0;
  if (port < 0 || port > 65535) quitter(`--port attend un port de 0 à 65535, pas ${port}`, 2);
  return {
    port,
    client: {
      bundles: valeurs.bundle,
      intervalle: entier('intervalle', valeurs.intervalle),
      suivrePanneau: valeurs['suivre-panneau'],
      pidApp: entier('pid-app', valeurs['pid-app']),
      inspecter: valeurs.inspecter,
      sansEvenements: valeurs['sans-evenements'],
    },
  };
}

/**
 * What the page shows, kept so that a page that connects late, or again, gets it at once:
 * the last line of each kind that stands for a state, the journal, the last window listing.
 * `surPremierePage` is called when a page comes while none was open.
 */
class Etat {
  surPremierePage = () => {};
  ecran = null; // the screen's rectangle, when known
  #dernieres = { etat: null, cible: null, diagnostic: null, panneau: null };
  #journal = [];
  #fenetres = null;
  // Each open page's response, with how much may wait for it unread.
  #abonnes = new Map();
  #numero = 0;
  #entrees = 0;

  get pages() {
    return this.#abonnes.size;
  }

  // The SSE events that give a new page the whole state, in the order the lines came.
  evenementsInitiaux() {
    const lignes = [...Object.values(this.#dernieres).filter((m) => m !== null), ...this.#journal]
      .sort((a, b) => a.numero - b.numero);
    return [['debut', { plateforme: process.platform, ecran: this.ecran }], ...lignes.map((m) => ['ligne', m]),
      ...(this.#fenetres ? [['fenetres', this.#fenetres]] : [])];
  }

  // Each line, with its number and time; a line of the journal also with its number there
  // (`entree`), which it keeps on every page while older ones are dropped.
  recevoir(ligne) {
    this.#numero += 1;
    const message = { numero: this.#numero, heure: new Date().toISOString(), ligne };
    if (ligne.type === 'info' || ligne.type === 'erreur' || ligne.type === 'client') {
      this.#entrees += 1;
      message.entree = this.#entrees;
      this.#journal.push(message);
      if (this.#journal.length > JOURNAL_MAX) this.#journal.shift();
    } else {
      const place = ligne.type === 'zones' || ligne.type === 'absent' ? 'cible' : ligne.type;
      this.#dernieres[place] = message;
    }
    this.#diffuser('ligne', message);
  }

  // A window listing, or the reason it failed: every listing goes to the pages, so that they
  // show when the last one was made.
  recevoirFenetres(contenu) {
    this.#fenetres = { heure: new Date().toISOString(), ...contenu };
    this.#diffuser('fenetres', this.#fenetres);
  }

  abonner(reponse) {
    const initiaux = this.evenementsInitiaux().reduce((n, [nom, donnees]) => n + ecrireEvenement(reponse, nom, donnees), 0);
    this.#abonnes.set(reponse, initiaux + EN_ATTENTE_MAX);
    reponse.on('close', () => this.#abonnes.delete(reponse));
    if (this.#abonnes.size === 1) this.surPremierePage();
  }

  fermer() {
    for (const r of this.#abonnes.keys()) r.end();
  }

  // A page with more than its bound waiting unread has stopped reading: its connection is
  // closed, and its browser, connecting again, gets the whole state.
  #diffuser(nom, donnees) {
    for (const [r, borne] of this.#abonnes) {
      ecrireEvenement(r, nom, donnees);
      if (r.writableLength > borne) {
        this.#abonnes.delete(r);
        r.destroy();
      }
    }
  }
}

// JSON holds no line feed: one "data:" field per event. Returns the bytes written.
function ecrireEvenement(reponse, nom, donnees) {
  const evenement = `event: ${nom}\ndata: ${JSON.stringify(donnees)}\n\n`;
  reponse.write(evenement);
  return Buffer.byteLength(evenement);
}

function memeJeton(donne, jeton) {
  const a = Buffer.from(String(donne ?? ''));
  const b = Buffer.from(jeton);
  return a.length === b.length && timingSafeEqual(a, b);
}

/**
 * The request handler: 403 for a Host other than this address (a page of another site that
 * resolves its own name to 127.0.0.1) and for a missing or wrong token; then the page, its own
 * files (script, style sheet, icon) and the event stream, to PAGES_MAX pages at once.
 */
function servir(etat, jeton, page, port) {
  return (requete, reponse) => {
    const hotes = [`127.0.0.1:${port()}`, `localhost:${port()}`];
    const url = new URL(requete.url, 'http://127.0.0.1');
    const repondre = (code, type, corps) => {
      reponse.writeHead(code, { ...ENTETES, 'Content-Type': type });
      reponse.end(corps);
    };
    if (!hotes.includes(requete.headers.host) || !memeJeton(url.searchParams.get('jeton'), jeton)) {
      repondre(403, 'text/plain; charset=utf-8', 'interdit\n');
      return;
    }
    if (requete.method !== 'GET') {
      repondre(405, 'text/plain; charset=utf-8', 'méthode non permise\n');
      return;
    }
    if (url.pathname === '/') {
      repondre(200, 'text/html; charset=utf-8', page);
    } else if (FICHIERS[url.pathname]) {
      const { nom, type } = FICHIERS[url.pathname];
      repondre(200, type, lireFichier(nom));
    } else if (url.pathname === '/evenements' && etat.pages >= PAGES_MAX) {
      repondre(503, 'text/plain; charset=utf-8', 'trop de pages ouvertes\n');
    } else if (url.pathname === '/evenements') {
      reponse.writeHead(200, { ...ENTETES, 'Content-Type': 'text/event-stream; charset=utf-8' });
      reponse.write('retry: 1000\n\n');
      etat.abonner(reponse);
    } else {
      repondre(404, 'text/plain; charset=utf-8', 'introuvable\n');
    }
  };
}

// The screen's size, from the X server's root window (xwininfo), on Linux with a display; none
// elsewhere or when it does not answer: the page then scales on the windows it has seen.
function lireEcran() {
  if (process.platform !== 'linux' || !process.env.DISPLAY) return Promise.resolve(null);
  return new Promise((resoudre) => {
    execFile('xwininfo', ['-root'], { timeout: 5000 }, (erreur, sortie) => {
      const dimension = (nom) => Number(new RegExp(`^\\s*${nom}:\\s*(\\d+)\\s*$`, 'm').exec(sortie)?.[1]);
      const ecran = { x: 0, y: 0, w: dimension('Width'), h: dimension('Height') };
      resoudre(!erreur && ecran.w > 0 && ecran.h > 0 ? ecran : null);
    });
  });
}

/**
 * Lists the windows on screen about once a second while a page is open and `actif()` holds;
 * sooner when asked to (`reveiller`).
 */
class ListeurDeFenetres {
  #enCours = false;
  #demande = false;
  #reveil = null;

  constructor(etat, actif) {
    this.etat = etat;
    this.actif = actif;
  }

  // Called again while it lists, it does nothing.
  async lister() {
    if (this.#enCours) return;
    this.#enCours = true;
    while (this.actif() && this.etat.pages > 0) {
      this.#demande = false;
      try {
        const { fenetres } = await listerFenetres();
        this.etat.recevoirFenetres({ fenetres, erreur: null });
      } catch (e) {
        this.etat.recevoirFenetres({ fenetres: [], erreur: e.message });
      }
      if (!this.#demande) {
        await new Promise((r) => {
          this.#reveil = r;
          setTimeout(r, PERIODE_FENETRES).unref();
        });
      }
      this.#reveil = null;
    }
    this.#enCours = false;
  }

  // The next listing now, or right after the one under way: the panel line that says what
  // covers the bar changed, and the map is to show the same.
  reveiller() {
    this.#demande = true;
    this.#reveil?.();
  }
}

async function main() {
  const options = lireOptions(process.argv.slice(2));
  if (options.texte !== undefined) {
    process.stdout.write(options.texte);
    return;
  }
  options.client.binaire = cheminDuBinaire();
  const jeton = randomBytes(32).toString('hex');
  const etat = new Etat();
  etat.ecran = await lireEcran();
  const page = lireFichier('page.html').replaceAll('JETON', jeton);
  let port = options.port;
  const serveur = createServer(servir(etat, jeton, page, () => port));
  serveur.on('error', (e) => quitter(`le serveur ne démarre pas : ${e.message}`, 1));
  await new Promise((r) => serveur.listen(options.port, '127.0.0.1', r));
  port = serveur.address().port;
  process.stdout.write(`http://127.0.0.1:${port}/?jeton=${jeton}\n`);

  let actif = true;
  let tarmilo;
  try {
    tarmilo = lancer(options.client);
  } catch (e) {
    quitter(e.message, 1); // the protocol's schema missing or unreadable
  }
  tarmilo.on('ligne', (ligne) => etat.recevoir(ligne));
  const listeur = new ListeurDeFenetres(etat, () => actif);
  etat.surPremierePage = () => listeur.lister();
  tarmilo.on('panneau', () => listeur.reveiller());
  // A line the client refused: shown in the journal, watching goes on.
  tarmilo.on('error', (e) => {
    if (tarmilo.actif) etat.recevoir({ type: 'client', message: `${e.code} : ${e.message}` });
  });

  const finir = async () => {
    if (!actif) return;
    actif = false;
    etat.fermer();
    serveur.close();
    serveur.closeAllConnections();
    try {
      await tarmilo.arreter();
      process.exit(0);
    } catch (e) {
      quitter(e.message, 1);
    }
  };
  // tarmilo gone by itself (or never started): nothing more to show.
  tarmilo.termine.catch((e) => {
    if (!actif) return;
    actif = false;
    quitter(e.message, e.statut === 2 ? 2 : 1);
  });
  process.stdin.on('end', finir);
  process.stdin.on('error', finir);
  process.stdin.resume();
  process.on('SIGINT', finir);
  process.on('SIGTERM', finir);
}

main();
