// The Node.js client of tarmilo's line protocol: starts the tarmilo binary, reads one JSON
// object per line on its standard output, checks each against the protocol's JSON Schema and
// hands it on as an event named after its "type". The one implementation: index.js gives the
// same objects to ES modules.

'use strict';

const { spawn } = require('node:child_process');
const { EventEmitter } = require('node:events');
const { existsSync } = require('node:fs');
const { join } = require('node:path');
const { createInterface } = require('node:readline');
const { inspect } = require('node:util');

const { creerValidateur, lireSchema, valider } = require('./schema.cjs');

/** The line kinds of watching mode, each an event of the same name. */
const TYPES_EVENEMENTS = Object.freeze(['etat', 'absent', 'info', 'erreur', 'zones', 'diagnostic', 'panneau']);

const STDERR_MAX = 64 * 1024;

// The copy shipped in the package (made by `npm pack`), then the repository's own.
const SCHEMAS_CONNUS = [join(__dirname, 'tarmilo.schema.json'), join(__dirname, '..', '..', 'protocol', 'tarmilo.schema.json')];

const validateurs = new Map();

function validateurPour(cheminSchema) {
  let emplacement = cheminSchema;
  if (emplacement === undefined) {
    emplacement = SCHEMAS_CONNUS.find((chemin) => existsSync(chemin));
    if (!emplacement) throw new TarmiloErreur('schéma du protocole introuvable (tarmilo.schema.json)', { code: 'SCHEMA' });
  }
  const cle = String(emplacement);
  if (!validateurs.has(cle)) {
    let schema;
    try {
      schema = lireSchema(emplacement);
    } catch (e) {
      throw new TarmiloErreur(`schéma du protocole illisible (${cle}) : ${e.message}`, { code: 'SCHEMA' });
    }
    validateurs.set(cle, creerValidateur(schema));
  }
  return validateurs.get(cle);
}

/** An error of the client: launch failure, bad line, unexpected end, exit status. */
class TarmiloErreur extends Error {
  constructor(message, { code, statut = null, signal = null, ligne, erreurs, stderr } = {}) {
    super(message);
    this.name = 'TarmiloErreur';
    this.code = code;
    this.statut = statut;
    this.signal = signal;
    if (ligne !== undefined) this.ligne = ligne;
    if (erreurs !== undefined) this.erreurs = erreurs;
    if (stderr !== undefined) this.stderr = stderr;
  }
}

/** Which binary to run: the option, else $TARMILO_BINAIRE, else `tarmilo` on the PATH. */
function trouverBinaire(binaire) {
  return binaire || process.env.TARMILO_BINAIRE || 'tarmilo';
}

// The kinds of value the options take: a test, and what it is in words for the TypeError.
const TEXTE = { attendu: 'un texte', accepte: (v) => typeof v === 'string' };
const BOOLEEN = { attendu: 'true ou false', accepte: (v) => typeof v === 'boolean' };
const ENTIER = { attendu: 'un nombre entier', accepte: (v) => Number.isSafeInteger(v) };
const DUREE = { attendu: 'un nombre de ms positif ou nul', accepte: (v) => typeof v === 'number' && v >= 0 && v < Infinity };

// An on-off option of tarmilo's command line.
const drapeau = (argument) => ({ ...BOOLEEN, versArguments: (v) => (v ? [argument] : []) });

const OPTIONS_COMMUNES = {
  binaire: TEXTE,
  schema: { attendu: 'un chemin ou une URL file:', accepte: (v) => typeof v === 'string' || v instanceof URL },
  env: { attendu: 'un objet de variables', accepte: (v) => typeof v === 'object' && v !== null && !Array.isArray(v) },
};

// The options of watching mode; `versArguments` gives those of tarmilo's command line, in this
// order.
const OPTIONS_SURVEILLANCE = {
  ...OPTIONS_COMMUNES,
  bundles: {
    attendu: 'un texte ou une liste non vide de textes',
    accepte: (v) => typeof v === 'string' || (Array.isArray(v) && v.length > 0 && v.every((b) => typeof b === 'string')),
    versArguments: (v) => [v].flat().flatMap((b) => ['--bundle', b]),
  },
  intervalle: { ...ENTIER, versArguments: (v) => ['--intervalle', String(v)] },
  suivrePanneau: drapeau('--suivre-panneau'),
  pidApp: {
    attendu: 'un nombre entier ou null',
    accepte: (v) => v === null || Number.isSafeInteger(v),
    versArguments: (v) => (v === null ? [] : ['--pid-app', String(v)]),
  },
  inspecter: drapeau('--inspecter'),
  sansEvenements: drapeau('--sans-evenements'),
  delaiArret: DUREE,
};

const OPTIONS_FENETRES = { ...OPTIONS_COMMUNES, delai: DUREE };

// Throws a TypeError for options that are not an object, a name `admises` does not hold, or a
// value of the wrong kind; an option given as undefined is left out.
function verifierOptions(options, admises) {
  if (typeof options !== 'object' || options === null || Array.isArray(options)) {
    throw new TypeError(`tarmilo : les options sont un objet, pas ${inspect(options)}`);
  }
  for (const [nom, valeur] of Object.entries(options)) {
    if (!Object.hasOwn(admises, nom)) {
      throw new TypeError(`tarmilo : option inconnue « ${nom} » (admises : ${Object.keys(admises).join(', ')})`);
    }
    if (valeur !== undefined && !admises[nom].accepte(valeur)) {
      throw new TypeError(`tarmilo : l'option ${nom} attend ${admises[nom].attendu}, pas ${inspect(valeur)}`);
    }
  }
}

/** The command-line arguments of watching mode for the given options, once checked. */
function argumentsPour(options = {}) {
  verifierOptions(options, OPTIONS_SURVEILLANCE);
  return Object.entries(OPTIONS_SURVEILLANCE).flatMap(([nom, { versArguments }]) =>
    (versArguments && options[nom] !== undefined ? versArguments(options[nom]) : []));
}

function messageStderr(stderr) {
  const texte = stderr.trim();
  return texte.split('\n').find((l) => l.startsWith('tarmilo : ')) ?? texte;
}

function decrireFin(statut, signal) {
  return signal ? `tué par le signal ${signal}` : `statut ${statut}`;
}

/**
 * A running tarmilo in watching mode. Started by the constructor; every event comes later, so
 * listeners added right after construction miss nothing.
 *
 * Events: one per line kind ("etat", "absent", "info", "erreur", "zones", "diagnostic",
 * "panneau") with the parsed line; "ligne" with every valid line; "error" with a
 * TarmiloErreur (launch failure, line that is not JSON or not valid, unexpected end, exit
 * status); "fin" with { statut, signal } once the process has ended.
 */
class Tarmilo extends EventEmitter {
  #enfant;
  #stderr = '';
  #arretDemande = false;
  #fini = false;
  #valider;
  #resoudre;
  #rejeter;
  #minuteurs = [];
  // The signals arreter() sent: an end by one of them is the asked-for end.
  #signauxEnvoyes = new Set();

  constructor(options = {}) {
    super();
    const args = argumentsPour(options);
    this.#valider = validateurPour(options.schema);
    this.binaire = trouverBinaire(options.binaire);
    this.delaiArret = options.delaiArret ?? 5000;
    this.statut = null;
    this.signal = null;
    /** Settles once tarmilo has ended: resolves after an asked-for end, rejects otherwise. */
    this.termine = new Promise((resoudre, rejeter) => {
      this.#resoudre = resoudre;
      this.#rejeter = rejeter;
    });
    this.termine.catch(() => {}); // the "error" event reports it; an unread promise must not crash

    const enfant = spawn(this.binaire, args, { stdio: ['pipe', 'pipe', 'pipe'], env: options.env ?? process.env });
    this.#enfant = enfant;
    this.pid = enfant.pid;
    enfant.stdin.on('error', () => {}); // EPIPE once tarmilo is gone: its end is reported below
    enfant.stderr.setEncoding('utf8');
    enfant.stderr.on('data', (morceau) => {
      if (this.#stderr.length < STDERR_MAX) this.#stderr += morceau.slice(0, STDERR_MAX - this.#stderr.length);
    });
    const lignes = createInterface({ input: enfant.stdout, crlfDelay: Infinity });
    lignes.on('line', (ligne) => this.#recevoir(ligne));

    enfant.on('error', (e) => {
      const introuvable = e.code === 'ENOENT' || e.code === 'EACCES';
      this.#finir(
        new TarmiloErreur(
          introuvable ? `binaire tarmilo introuvable ou non exécutable : ${this.binaire} (${e.code})`
                      : `tarmilo ne démarre pas : ${e.message}`,
          { code: 'LANCEMENT' },
        ),
        null,
        null,
      );
    });
    // 'close' comes after standard output and standard error have ended: every line is read.
    enfant.on('close', (statut, signal) => this.#fermer(statut, signal));
  }

  #recevoir(texte) {
    if (this.#fini) return;
    let ligne;
    try {
      ligne = JSON.parse(texte);
    } catch (e) {
      this.#signaler(new TarmiloErreur(`ligne qui n'est pas du JSON : ${e.message}`, { code: 'LIGNE_NON_JSON', ligne: texte }));
      return;
    }
    let erreurs;
    try {
      erreurs = this.#valider(ligne);
    } catch (e) {
      // A schema that uses what the validator does not know: said, never thrown at the stream.
      this.#signaler(new TarmiloErreur(`schéma du protocole inutilisable : ${e.message}`, { code: 'SCHEMA', ligne: texte }));
      return;
    }
    if (erreurs.length > 0) {
      this.#signaler(new TarmiloErreur(`ligne non conforme au protocole : ${erreurs.join(' ; ')}`,
        { code: 'LIGNE_INVALIDE', ligne: texte, erreurs }));
      return;
    }
    if (!TYPES_EVENEMENTS.includes(ligne.type)) {
      this.#signaler(new TarmiloErreur(`ligne « ${ligne.type} » inattendue pendant la surveillance`,
        { code: 'LIGNE_INATTENDUE', ligne: texte }));
      return;
    }
    this.emit('ligne', ligne);
    this.emit(ligne.type, ligne);
  }

  // An "error" event without a listener would throw inside the stream's callback and end the
  // consumer's process: it becomes a process warning instead.
  #signaler(erreur) {
    if (this.listenerCount('error') > 0) this.emit('error', erreur);
    else process.emitWarning(erreur);
  }

  #fermer(statut, signal) {
    if (!this.#fini) this.#finir(this.#erreurDeFin(statut, signal), statut, signal);
  }

  // The error an end makes, or null for an end as asked: a command-line error (status 2), a
  // signal the client did not send (tarmilo killed), an end not asked for, a failing status.
  #erreurDeFin(statut, signal) {
    const stderr = this.#stderr;
    const details = { statut, signal, stderr };
    const suite = stderr.trim() ? ` : ${stderr.trim()}` : '';
    if (statut === 2) return new TarmiloErreur(messageStderr(stderr) || 'tarmilo : options refusées', { code: 'STATUT', ...details });
    if (signal !== null && !this.#signauxEnvoyes.has(signal)) {
      return new TarmiloErreur(`tarmilo a été tué par le signal ${signal}${suite}`, { code: 'FIN_INATTENDUE', ...details });
    }
    if (!this.#arretDemande) {
      return new TarmiloErreur(`tarmilo s'est arrêté de lui-même (statut ${statut})${suite}`, { code: 'FIN_INATTENDUE', ...details });
    }
    if (signal === null && statut !== 0) return new TarmiloErreur(`tarmilo s'est terminé avec le statut ${statut}`, { code: 'STATUT', ...details });
    return null;
  }

  #finir(erreur, statut, signal) {
    if (this.#fini) return;
    this.#fini = true;
    for (const m of this.#minuteurs) clearTimeout(m);
    this.statut = statut;
    this.signal = signal;
    if (erreur) {
      this.#signaler(erreur);
      this.#rejeter(erreur);
    } else {
      this.#resoudre({ statut, signal });
    }
    this.emit('fin', { statut, signal });
  }

  /** True until tarmilo has ended. */
  get actif() {
    return !this.#fini;
  }

  /**
   * Ends tarmilo by closing its standard input, as the protocol asks; SIGTERM after
   * `delaiArret` ms, SIGKILL after as long again, if it has not gone by then. Returns `termine`.
   */
  arreter() {
    if (!this.#fini && !this.#arretDemande) {
      this.#arretDemande = true;
      this.#enfant.stdin.end();
      const relancer = (signal, apres) => {
        const m = setTimeout(() => {
          if (!this.#fini) {
            this.#signauxEnvoyes.add(signal);
            this.#enfant.kill(signal);
          }
          if (apres) relancer(apres);
        }, this.delaiArret);
        m.unref();
        this.#minuteurs.push(m);
      };
      relancer('SIGTERM', 'SIGKILL');
    }
    return this.termine;
  }
}

/** Starts tarmilo in watching mode with the given options. */
function lancer(options = {}) {
  return new Tarmilo(options);
}

/**
 * Runs the one-shot window listing (`tarmilo fenetres`) and resolves with its "fenetres"
 * line; rejects with a TarmiloErreur carrying the "erreur" line's message and status 1 when
 * the listing fails.
 */
function listerFenetres(options = {}) {
  verifierOptions(options, OPTIONS_FENETRES);
  return new Promise((resoudre, rejeter) => {
    let valider;
    try {
      valider = validateurPour(options.schema);
    } catch (e) {
      rejeter(e);
      return;
    }
    const binaire = trouverBinaire(options.binaire);
    const delai = options.delai ?? 10000;
    const enfant = spawn(binaire, ['fenetres'], { stdio: ['ignore', 'pipe', 'pipe'], env: options.env ?? process.env });
    let sortie = '';
    let stderr = '';
    let fini = false;
    const finir = (erreur, valeur) => {
      if (fini) return;
      fini = true;
      clearTimeout(minuteur);
      if (erreur) rejeter(erreur);
      else resoudre(valeur);
    };
    const minuteur = setTimeout(() => {
      enfant.kill('SIGKILL');
      finir(new TarmiloErreur(`tarmilo fenetres n'a pas répondu en ${delai} ms`, { code: 'DELAI' }));
    }, delai);
    enfant.stdout.setEncoding('utf8');
    enfant.stdout.on('data', (m) => { sortie += m; });
    enfant.stderr.setEncoding('utf8');
    enfant.stderr.on('data', (m) => { if (stderr.length < STDERR_MAX) stderr += m; });
    enfant.on('error', (e) => {
      finir(new TarmiloErreur(`binaire tarmilo introuvable ou non exécutable : ${binaire} (${e.code ?? e.message})`,
        { code: 'LANCEMENT' }));
    });
    enfant.on('close', (statut, signal) => {
      const textes = sortie.split('\n').filter((l) => l !== '');
      const lues = [];
      for (const texte of textes) {
        let ligne;
        try {
          ligne = JSON.parse(texte);
        } catch (e) {
          finir(new TarmiloErreur(`ligne qui n'est pas du JSON : ${e.message}`, { code: 'LIGNE_NON_JSON', ligne: texte, statut }));
          return;
        }
        let erreurs;
        try {
          erreurs = valider(ligne);
        } catch (e) {
          finir(new TarmiloErreur(`schéma du protocole inutilisable : ${e.message}`, { code: 'SCHEMA', ligne: texte, statut }));
          return;
        }
        if (erreurs.length > 0) {
          finir(new TarmiloErreur(`ligne non conforme au protocole : ${erreurs.join(' ; ')}`,
            { code: 'LIGNE_INVALIDE', ligne: texte, erreurs, statut }));
          return;
        }
        lues.push(ligne);
      }
      const erreurLue = lues.find((l) => l.type === 'erreur');
      const liste = lues.find((l) => l.type === 'fenetres');
      if (statut === 0 && liste && lues.length === 1) finir(null, liste);
      else if (erreurLue) finir(new TarmiloErreur(erreurLue.message, { code: 'ERREUR', statut, signal, stderr }));
      else if (statut === 2) finir(new TarmiloErreur(messageStderr(stderr), { code: 'STATUT', statut, stderr }));
      else {
        finir(new TarmiloErreur(`tarmilo fenetres : ${textes.length} ligne(s) au lieu d'une ligne « fenetres » (${decrireFin(statut, signal)})`
          + (stderr.trim() ? ` : ${stderr.trim()}` : ''), { code: 'FIN_INATTENDUE', statut, signal, stderr }));
      }
    });
  });
}

module.exports = {
  Tarmilo,
  TarmiloErreur,
  TYPES_EVENEMENTS,
  lancer,
  listerFenetres,
  argumentsPour,
  trouverBinaire,
  creerValidateur,
  valider,
  lireSchema,
};
