// Type declarations of the schema's validation, for require() (schema.d.ts gives them to ES
// modules); they need no other declarations.

/** A JSON Schema (draft 7) as read from its file. */
export type Schema = boolean | { [mot: string]: unknown };

/** A file: URL, such as `new URL('./x.json', import.meta.url)`: any URL object of Node's. */
export interface UrlFichier {
  readonly href: string;
  readonly protocol: string;
}

/** Where a schema lies: a path or a file: URL. */
export type Emplacement = string | UrlFichier;

/** A checker for `schema`: gives the list of failures, empty when the value is valid. */
export function creerValidateur(schema: Schema): (valeur: unknown) => string[];
/** Checks `valeur` against `schema` once. */
export function valider(schema: Schema, valeur: unknown): string[];
/** Reads a schema from a path or a file: URL. */
export function lireSchema(emplacement: Emplacement): Schema;
