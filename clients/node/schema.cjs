// Validation against a JSON Schema (draft 7) with ajv, every failure of a value listed as
// "<JSON pointer> : <what is wrong>", in French like the rest of the client.

'use strict';

const { readFileSync } = require('node:fs');

const Ajv = require('ajv');

// A JSON value's type, "integer" for a number without a fractional part.
function typeDe(valeur) {
  if (valeur === null) return 'null';
  if (Array.isArray(valeur)) return 'array';
  if (typeof valeur === 'number') return Number.isInteger(valeur) ? 'integer' : 'number';
  return typeof valeur; // 'boolean', 'string', 'object' (others never come out of JSON.parse)
}

function montrer(valeur) {
  const texte = JSON.stringify(valeur);
  return texte.length > 60 ? `${texte.slice(0, 57)}...` : texte;
}

// Every failure listed, each with the value it is about; "required" and its kin look at a
// value's own members only (never at "constructor" from its prototype); "format" is an
// annotation, as draft 7 allows; schemas that leave "type" out or give "items" as a list alone
// are taken as they are, without a warning.
const OPTIONS = {
  allErrors: true,
  verbose: true,
  ownProperties: true,
  validateFormats: false,
  strictTypes: false,
  strictTuples: false,
};

const aucuneVariante = 'aucune des variantes admises ne convient';

// What each keyword's failure says, from ajv's params and the offending value.
const TEXTES = {
  type: (p, v) => `${typeDe(v)} au lieu de ${[p.type].flat().join(' ou ')}`,
  enum: (p, v) => `${montrer(v)} hors de ${montrer(p.allowedValues)}`,
  const: (p, v) => `${montrer(v)} au lieu de ${montrer(p.allowedValue)}`,
  required: (p) => `membre « ${p.missingProperty} » manquant`,
  dependencies: (p) => `membre « ${p.missingProperty} » manquant, exigé avec « ${p.property} »`,
  additionalProperties: () => 'membre non prévu',
  propertyNames: () => 'nom de membre refusé',
  minProperties: (p, v) => `${Object.keys(v).length} membres, au moins ${p.limit} attendus`,
  maxProperties: (p, v) => `${Object.keys(v).length} membres, au plus ${p.limit} admis`,
  minItems: (p, v) => `${v.length} éléments, au moins ${p.limit} attendus`,
  maxItems: (p, v) => `${v.length} éléments, au plus ${p.limit} admis`,
  additionalItems: () => 'élément non prévu',
  uniqueItems: () => 'élément en double',
  contains: () => 'aucun élément ne convient à « contains »',
  minimum: (p, v) => `${v} sous le minimum ${p.limit}`,
  maximum: (p, v) => `${v} au-dessus du maximum ${p.limit}`,
  exclusiveMinimum: (p, v) => `${v} pas au-dessus de ${p.limit}`,
  exclusiveMaximum: (p, v) => `${v} pas au-dessous de ${p.limit}`,
  multipleOf: (p, v) => `${v} n'est pas un multiple de ${p.multipleOf}`,
  // Lengths in code points, as the standard counts them.
  minLength: (p, v) => `texte de ${[...v].length} caractères, au moins ${p.limit} attendus`,
  maxLength: (p, v) => `texte de ${[...v].length} caractères, au plus ${p.limit} admis`,
  pattern: (p, v) => `${montrer(v)} ne suit pas le motif ${p.pattern}`,
  anyOf: () => aucuneVariante,
  oneOf: (p) => (p.passingSchemas ? `${p.passingSchemas.length} variantes conviennent, une seule est admise` : aucuneVariante),
  not: () => 'valeur exclue par le schéma',
  'false schema': () => "aucune valeur n'est admise ici",
};

// One ajv error as "<JSON pointer or /> : <text>". ajv places a member's name, a member not
// provided for, an extra element and a duplicate at their container: the pointer goes down to
// them.
function decrire({ keyword, instancePath, params, data, propertyName, message }) {
  const enfant = propertyName ?? params.propertyName ?? params.additionalProperty
    ?? { uniqueItems: params.i, additionalItems: params.limit }[keyword];
  const ou = enfant === undefined ? instancePath : `${instancePath}/${String(enfant).replace(/~/g, '~0').replace(/\//g, '~1')}`;
  return `${ou || '/'} : ${TEXTES[keyword]?.(params, data) ?? message}`;
}

/**
 * Returns a function that checks a value against `schema` and gives back the list of failures
 * (empty when the value is valid). The schema is compiled at the first check, once; that check
 * throws when the schema cannot be compiled (a keyword unknown to draft 7, a reference that
 * leads nowhere).
 */
function creerValidateur(schema) {
  let verifier;
  return (valeur) => {
    // An instance of its own: two schemas may carry the same $id.
    verifier ??= new Ajv(OPTIONS).compile(schema);
    if (verifier(valeur)) return [];
    // An "if" failure only sums up those of its branch, listed already; a failure found
    // along several paths (the branches of a schema that share a definition) is told once.
    return [...new Set(verifier.errors.filter((e) => e.keyword !== 'if').map(decrire))];
  };
}

/** Checks `valeur` against `schema` once; returns the list of failures. */
function valider(schema, valeur) {
  return creerValidateur(schema)(valeur);
}

/** Reads a schema from a file path or a file: URL. */
function lireSchema(emplacement) {
  return JSON.parse(readFileSync(emplacement, 'utf8'));
}

module.exports = { creerValidateur, valider, lireSchema };
