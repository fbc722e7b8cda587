#!/usr/bin/env node
// tarmilo-vue: starts tarmilo with the options of its own command line and shows what it
// reports on one page served on 127.0.0.1, kept up to date with Server-Sent Events: trust, the
// followed process, the zones, the latest pass, the last diagnostic, the journal of "info" and
// "erreur" lines, and a map of the windows on screen with the followed panel over them.
//
//   tarmilo-vue [--port N] [--bundle ID]... [--intervalle MS] [--suivre-panneau] [--pid-app PID]
//               [--inspecter] [--sans-evenements]
//
// Its first line on standard output is the page's address, with the access token that every
// request must carry. It ends, and ends tarmilo, when its standard input ends, or on SIGINT
// or SIGTERM.

import { randomBytes, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { parseArgs } from 'node:util';

import { lancer, listerFenetres } from '../index.js';

const PERIODE_FENETRES = 1000;
const JOURNAL_MAX = 200;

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

/** The options of tarmilo-vue's command line: the port, and those of the client for tarmilo. */
function lireOptions(argv) {
  let valeurs;
  try {
    ({ values: valeurs } = parseArgs({
      args: argv,
      options: {
        port: { type: 'string' },
        bundle: { type: 'string', multiple: true },
        intervalle: { type: 'string' },
        'suivre-panneau': { type: 'boolean' },
        'pid-app': { type: 'string' },
        inspecter: { type: 'boolean' },
        'sans-evenements': { type: 'boolean' },
      },
    }));
  } catch (e) {
    quitter(e.message, 2);
  }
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
 */
class Etat {
  #dernieres = { etat: null, cible: null, diagnostic: null, panneau: null };
  #journal = [];
  #fenetres = null;
  #signatureFenetres = '';
  #abonnes = new Set();
  #numero = 0;

  // The SSE events that give a new page the whole state, in the order the lines came.
  evenementsInitiaux() {
    const lignes = [...Object.values(this.#dernieres).filter((m) => m !== null), ...this.#journal]
      .sort((a, b) => a.numero - b.numero);
    return [['debut', {}], ...lignes.map((m) => ['ligne', m]), ...(this.#fenetres ? [['fenetres', this.#fenetres]] : [])];
  }

  recevoir(ligne) {
    this.#numero += 1;
    const message = { numero: this.#numero, heure: new Date().toISOString(), ligne };
    if (ligne.type === 'info' || ligne.type === 'erreur' || ligne.type === 'client') {
      this.#journal.push(message);
      if (this.#journal.length > JOURNAL_MAX) this.#journal.shift();
    } else {
      const place = ligne.type === 'zones' || ligne.type === 'absent' ? 'cible' : ligne.type;
      this.#dernieres[place] = message;
    }
    this.#diffuser('ligne', message);
  }

  // A window listing, or the reason it failed; said only when it differs from the last one.
  recevoirFenetres(contenu) {
    const signature = JSON.stringify(contenu);
    if (signature === this.#signatureFenetres) return;
    this.#signatureFenetres = signature;
    this.#fenetres = { heure: new Date().toISOString(), ...contenu };
    this.#diffuser('fenetres', this.#fenetres);
  }

  abonner(reponse) {
    this.#abonnes.add(reponse);
    reponse.on('close', () => this.#abonnes.delete(reponse));
    for (const [nom, donnees] of this.evenementsInitiaux()) ecrireEvenement(reponse, nom, donnees);
  }

  fermer() {
    for (const r of this.#abonnes) r.end();
  }

  #diffuser(nom, donnees) {
    for (const r of this.#abonnes) ecrireEvenement(r, nom, donnees);
  }
}

// JSON holds no line feed: one "data:" field per event.
function ecrireEvenement(reponse, nom, donnees) {
  reponse.write(`event: ${nom}\ndata: ${JSON.stringify(donnees)}\n\n`);
}

function memeJeton(donne, jeton) {
  const a = Buffer.from(String(donne ?? ''));
  const b = Buffer.from(jeton);
  return a.length === b.length && timingSafeEqual(a, b);
}

/**
 * The request handler: 403 for a Host other than this address (a page of another site that
 * resolves its own name to 127.0.0.1) and for a missing or wrong token; then the page, its own
 * files (script, style sheet, icon) and the event stream.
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
    } else if (url.pathname === '/evenements') {
      reponse.writeHead(200, { ...ENTETES, 'Content-Type': 'text/event-stream; charset=utf-8' });
      reponse.write('retry: 1000\n\n');
      etat.abonner(reponse);
    } else {
      repondre(404, 'text/plain; charset=utf-8', 'introuvable\n');
    }
  };
}

// Lists the windows on screen about once a second until `actif()` is false.
async function suivreFenetres(etat, actif) {
  while (actif()) {
    try {
      const { fenetres } = await listerFenetres();
      etat.recevoirFenetres({ fenetres, erreur: null });
    } catch (e) {
      etat.recevoirFenetres({ fenetres: [], erreur: e.message });
    }
    await new Promise((r) => setTimeout(r, PERIODE_FENETRES).unref());
  }
}

async function main() {
  const options = lireOptions(process.argv.slice(2));
  const jeton = randomBytes(32).toString('hex');
  const etat = new Etat();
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
  // A line the client refused: shown in the journal, watching goes on.
  tarmilo.on('error', (e) => {
    if (tarmilo.actif) etat.recevoir({ type: 'client', message: `${e.code} : ${e.message}` });
  });
  suivreFenetres(etat, () => actif);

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
