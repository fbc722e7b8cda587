// Type declarations of the tarmilo client, for require() (index.d.ts gives them to ES modules).
// The line interfaces follow protocol/tarmilo.schema.json. They need no other declarations
// (@types/node among them): a project type-checks with the TypeScript settings it has.

import type { Emplacement } from './schema.cjs';

export { creerValidateur, Emplacement, lireSchema, Schema, UrlFichier, valider } from './schema.cjs';

// ---- Lines -------------------------------------------------------------------------------

/** Accessibility trust: the first line, then one at each change. */
export interface LigneEtat {
  type: 'etat';
  confiance: boolean;
  /** Protocol version, "1". */
  version: string;
}

/** No process of the watched bundles runs (once per absence). */
export interface LigneAbsent {
  type: 'absent';
}

/** An outcome worth knowing: a target adopted, a probe's result, the panel's window. */
export interface LigneInfo {
  type: 'info';
  message: string;
}

/** An accessibility failure during a pass or a zone reading, once per distinct message. */
export interface LigneErreur {
  type: 'erreur';
  message: string;
}

/** One web zone of the watched application. */
export interface Zone {
  url: string;
  titre: string;
  /** Where the zone sits in the accessibility tree, for example "AXWindow « … » › AXGroup". */
  chemin: string;
}

/** The counts of the latest full pass. */
export interface Passe {
  noeuds: number;
  ms: number;
  tronque: boolean;
}

/** The zones of the watched process, written when an address, a title or the list changes. */
export interface LigneZones {
  type: 'zones';
  pid: number;
  zones: Zone[];
  passe: Passe;
}

/** One element of the outline of a pass that found no zone. */
export interface EntreeArbre {
  niv: number;
  role: string;
  libelle: string;
  enfants: number;
}

/** A pass found no zone: the outline of the tree it saw (at most 80 entries). */
export interface LigneDiagnostic {
  type: 'diagnostic';
  noeuds: number;
  ms: number;
  tronque: boolean;
  fenetres: number;
  arbre: EntreeArbre[];
}

/** A rectangle in screen points, origin at the top left, rounded to integers. */
export interface Rectangle {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The followed panel (with suivrePanneau): presence, frames, front state, occlusion. */
export interface LignePanneau {
  type: 'panneau';
  present: boolean;
  premierPlan: boolean;
  occulte: boolean;
  barre: Rectangle | null;
  fenetre: Rectangle | null;
  pid: number | null;
}

/** One on-screen window of the listing. */
export interface Fenetre {
  pid: number;
  app: string;
  numero: number;
  couche: number;
  alpha: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The one-shot window listing (`tarmilo fenetres`). */
export interface LigneFenetres {
  type: 'fenetres';
  /** Listing format version, "1". */
  version: string;
  ms: number;
  fenetres: Fenetre[];
}

/** Every line of watching mode. */
export type LigneSurveillance =
  | LigneEtat
  | LigneAbsent
  | LigneInfo
  | LigneErreur
  | LigneZones
  | LigneDiagnostic
  | LignePanneau;

/** Every line the protocol knows. */
export type Ligne = LigneSurveillance | LigneFenetres;

// ---- Errors ------------------------------------------------------------------------------

export type CodeErreur =
  /** The binary could not be started (missing, not executable). */
  | 'LANCEMENT'
  /** A line that is not JSON; `ligne` holds it. */
  | 'LIGNE_NON_JSON'
  /** A line the schema refuses; `ligne` holds it, `erreurs` the reasons. */
  | 'LIGNE_INVALIDE'
  /** A valid line of a kind that has no place here (a "fenetres" line while watching). */
  | 'LIGNE_INATTENDUE'
  /** tarmilo ended without being asked to, or was killed by a signal the client did not send. */
  | 'FIN_INATTENDUE'
  /** A failing exit status: 2 after a command-line error, with tarmilo's message. */
  | 'STATUT'
  /** The window listing's "erreur" line (status 1). */
  | 'ERREUR'
  /** The window listing did not answer in time. */
  | 'DELAI'
  /** The protocol's schema cannot be found, read or compiled. */
  | 'SCHEMA';

/** The name of a signal, as Node gives it ("SIGTERM", "SIGKILL"). */
export type NomSignal = `SIG${string}`;

export class TarmiloErreur extends Error {
  name: 'TarmiloErreur';
  code: CodeErreur;
  /** The exit status, when the error comes with one. */
  statut: number | null;
  /** The signal that ended tarmilo, if any. */
  signal: NomSignal | null;
  /** The raw line, for line errors. */
  ligne?: string;
  /** What the schema found wrong, for LIGNE_INVALIDE. */
  erreurs?: string[];
  /** What tarmilo wrote on standard error. */
  stderr?: string;
  constructor(
    message: string,
    details?: {
      code?: CodeErreur;
      statut?: number | null;
      signal?: NomSignal | null;
      ligne?: string;
      erreurs?: string[];
      stderr?: string;
    },
  );
}

// ---- Options -----------------------------------------------------------------------------

export interface OptionsCommunes {
  /** The tarmilo executable; else $TARMILO_BINAIRE; else `tarmilo` on the PATH. */
  binaire?: string;
  /** Path of the protocol's schema; by default the package's copy, else the repository's. */
  schema?: Emplacement;
  /** The environment of the tarmilo process; by default this process's (process.env). */
  env?: { [variable: string]: string | undefined };
}

export interface Options extends OptionsCommunes {
  /** Bundle identifiers to watch, each a --bundle: a text, or a list of at least one. */
  bundles?: string[] | string;
  /** Timer period in milliseconds (--intervalle); tarmilo keeps it within 100 to 10000. */
  intervalle?: number;
  /** Follow the panel (--suivre-panneau). */
  suivrePanneau?: boolean;
  /** Process id of the companion application (--pid-app). */
  pidApp?: number | null;
  /** Diagnostic mode (--inspecter). */
  inspecter?: boolean;
  /** Ignore the application's announcements: one tick per period only (--sans-evenements). */
  sansEvenements?: boolean;
  /** Milliseconds arreter() waits before SIGTERM, then as long again before SIGKILL (5000). */
  delaiArret?: number;
}

export interface OptionsFenetres extends OptionsCommunes {
  /** Milliseconds before the listing is given up (10000). */
  delai?: number;
}

// ---- The client --------------------------------------------------------------------------

export interface Fin {
  statut: number | null;
  signal: NomSignal | null;
}

export interface EvenementsTarmilo {
  etat: [ligne: LigneEtat];
  absent: [ligne: LigneAbsent];
  info: [ligne: LigneInfo];
  erreur: [ligne: LigneErreur];
  zones: [ligne: LigneZones];
  diagnostic: [ligne: LigneDiagnostic];
  panneau: [ligne: LignePanneau];
  /** Every valid line, before its own event. */
  ligne: [ligne: LigneSurveillance];
  /** A launch failure, a bad line, an unexpected end or a failing exit status. */
  error: [erreur: TarmiloErreur];
  /** tarmilo has ended. */
  fin: [fin: Fin];
}

/** A listener of the event `K`. */
export type Ecouteur<K extends keyof EvenementsTarmilo> = (...args: EvenementsTarmilo[K]) => void;

/** A running tarmilo: an EventEmitter of Node's, whose methods are typed here by event. */
export class Tarmilo {
  constructor(options?: Options);
  readonly binaire: string;
  readonly pid: number | undefined;
  delaiArret: number;
  /** Exit status and signal, once ended. */
  statut: number | null;
  signal: NomSignal | null;
  /** Resolves once tarmilo ended after arreter(); rejects with a TarmiloErreur otherwise. */
  readonly termine: Promise<Fin>;
  /** True until tarmilo has ended. */
  readonly actif: boolean;
  /** Closes tarmilo's standard input, which ends it; returns `termine`. */
  arreter(): Promise<Fin>;

  on<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  once<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  off<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  addListener<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  removeListener<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  prependListener<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  prependOnceListener<K extends keyof EvenementsTarmilo>(evenement: K, ecouteur: Ecouteur<K>): this;
  removeAllListeners(evenement?: keyof EvenementsTarmilo): this;
  listeners<K extends keyof EvenementsTarmilo>(evenement: K): Ecouteur<K>[];
  rawListeners<K extends keyof EvenementsTarmilo>(evenement: K): Ecouteur<K>[];
  listenerCount(evenement: keyof EvenementsTarmilo, ecouteur?: Ecouteur<keyof EvenementsTarmilo>): number;
  eventNames(): (keyof EvenementsTarmilo)[];
  setMaxListeners(n: number): this;
  getMaxListeners(): number;
  emit<K extends keyof EvenementsTarmilo>(evenement: K, ...args: EvenementsTarmilo[K]): boolean;
}


/** The line kinds of watching mode, each an event of the same name. */
export const TYPES_EVENEMENTS: readonly LigneSurveillance['type'][];

/** Starts tarmilo in watching mode. */
export function lancer(options?: Options): Tarmilo;

/** Runs `tarmilo fenetres` and resolves with its line; rejects with a TarmiloErreur (status 1 with the "erreur" line's message). */
export function listerFenetres(options?: OptionsFenetres): Promise<LigneFenetres>;

/** The command-line arguments for the given options; throws a TypeError as lancer() does. */
export function argumentsPour(options?: Options): string[];

/** The binary that would run: the argument, else $TARMILO_BINAIRE, else "tarmilo". */
export function trouverBinaire(binaire?: string): string;
