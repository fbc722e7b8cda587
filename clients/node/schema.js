// A small validator for the part of JSON Schema draft 7 that the line protocol's schema uses:
// boolean schemas, type (one name or a list; "integer" is a number without a fractional part),
// enum, const, properties, patternProperties, required, additionalProperties (false or a
// schema), minProperties, maxProperties, propertyNames, items (one schema or a list),
// additionalItems, minItems, maxItems, uniqueItems, contains, minimum, maximum,
// exclusiveMinimum, exclusiveMaximum, multipleOf, minLength, maxLength, pattern, allOf, anyOf,
// oneOf, not, if/then/else, and $ref to a JSON pointer inside the same document
// ("#/definitions/...", also when prefixed by the document's own $id or its file name).
// Annotations ($schema, $id, title, description, default, examples, format, ...) are ignored;
// "dependencies", the one validation keyword of draft 7 left out, is refused rather than
// ignored, so that a schema that needs it cannot pass lines unchecked.

import { readFileSync } from 'node:fs';

const TYPES = new Set(['null', 'boolean', 'object', 'array', 'number', 'integer', 'string']);

function typeDe(valeur) {
  if (valeur === null) return 'null';
  if (Array.isArray(valeur)) return 'array';
  if (typeof valeur === 'number') return Number.isInteger(valeur) ? 'integer' : 'number';
  return typeof valeur; // 'boolean', 'string', 'object' (others never come out of JSON.parse)
}

function aLeType(valeur, nom) {
  const t = typeDe(valeur);
  return t === nom || (nom === 'number' && t === 'integer');
}

function egaux(a, b) {
  if (a === b) return true;
  const ta = typeDe(a);
  if (ta !== typeDe(b)) return false;
  if (ta === 'array') return a.length === b.length && a.every((x, i) => egaux(x, b[i]));
  if (ta === 'object') {
    const ka = Object.keys(a);
    return ka.length === Object.keys(b).length && ka.every((k) => Object.hasOwn(b, k) && egaux(a[k], b[k]));
  }
  return false;
}

// "#/a/b~1c" → the member of the root document it names.
function resoudre(racine, ref) {
  const diese = ref.indexOf('#');
  const document = diese < 0 ? ref : ref.slice(0, diese);
  const id = typeof racine.$id === 'string' ? racine.$id.split('#')[0] : '';
  const memeDocument = document === '' || document === id || (id !== '' && id.split('/').pop() === document);
  if (!memeDocument) throw new Error(`référence non prise en charge : ${ref}`);
  const pointeur = decodeURIComponent(diese < 0 ? '' : ref.slice(diese + 1));
  if (pointeur === '') return racine;
  if (!pointeur.startsWith('/')) throw new Error(`référence non prise en charge : ${ref}`);
  let cible = racine;
  for (const brut of pointeur.slice(1).split('/')) {
    const cle = brut.replace(/~1/g, '/').replace(/~0/g, '~');
    if (cible === null || typeof cible !== 'object' || !Object.hasOwn(cible, cle)) {
      throw new Error(`référence introuvable : ${ref}`);
    }
    cible = cible[cle];
  }
  return cible;
}

function chemin(base, cle) {
  return `${base}/${String(cle).replace(/~/g, '~0').replace(/\//g, '~1')}`;
}

function montrer(valeur) {
  const texte = JSON.stringify(valeur);
  return texte.length > 60 ? `${texte.slice(0, 57)}...` : texte;
}

// Checks `valeur` against `schema`; appends to `erreurs` one text per failure, each beginning
// with the JSON pointer of the offending value ("" is the whole value).
function verifier(schema, valeur, racine, ou, erreurs, profondeur) {
  if (profondeur > 200) throw new Error('schéma trop profond (références en boucle ?)');
  if (schema === true) return;
  if (schema === false) {
    erreurs.push(echec(ou, "aucune valeur n'est admise ici", 'rien'));
    return;
  }
  if (schema === null || typeof schema !== 'object' || Array.isArray(schema)) {
    throw new Error(`schéma invalide en ${ou || '/'}`);
  }
  const sous = (s, v, o, e = erreurs) => verifier(s, v, racine, o, e, profondeur + 1);
  const valide = (s, v) => {
    const e = [];
    sous(s, v, ou, e);
    return e;
  };

  if (schema.$ref !== undefined) {
    // In draft 7, $ref stands alone: its siblings are ignored.
    sous(resoudre(racine, schema.$ref), valeur, ou);
    return;
  }

  const t = typeDe(valeur);
  if (schema.type !== undefined) {
    const noms = Array.isArray(schema.type) ? schema.type : [schema.type];
    for (const nom of noms) if (!TYPES.has(nom)) throw new Error(`type inconnu dans le schéma : ${nom}`);
    if (!noms.some((nom) => aLeType(valeur, nom))) {
      erreurs.push(echec(ou, `${t} au lieu de ${noms.join(' ou ')}`, 'type'));
      return; // the other keywords would only repeat the mistake
    }
  }
  if (schema.enum !== undefined && !schema.enum.some((e) => egaux(e, valeur))) {
    erreurs.push(echec(ou, `${montrer(valeur)} hors de ${montrer(schema.enum)}`));
  }
  if (schema.const !== undefined && !egaux(schema.const, valeur)) {
    erreurs.push(echec(ou, `${montrer(valeur)} au lieu de ${montrer(schema.const)}`));
  }

  if (schema.dependencies !== undefined) throw new Error('mot-clé non pris en charge : dependencies');

  if (t === 'object') {
    const proprietes = schema.properties ?? {};
    const motifs = Object.entries(schema.patternProperties ?? {}).map(([m, s]) => [new RegExp(m, 'u'), s]);
    for (const cle of schema.required ?? []) {
      if (!Object.hasOwn(valeur, cle)) erreurs.push(echec(ou, `membre « ${cle} » manquant`));
    }
    const cles = Object.keys(valeur);
    if (schema.minProperties !== undefined && cles.length < schema.minProperties) {
      erreurs.push(echec(ou, `${cles.length} membres, au moins ${schema.minProperties} attendus`));
    }
    if (schema.maxProperties !== undefined && cles.length > schema.maxProperties) {
      erreurs.push(echec(ou, `${cles.length} membres, au plus ${schema.maxProperties} admis`));
    }
    for (const cle of cles) {
      const v = valeur[cle];
      if (schema.propertyNames !== undefined) sous(schema.propertyNames, cle, chemin(ou, cle));
      let prevu = false;
      if (Object.hasOwn(proprietes, cle)) {
        prevu = true;
        sous(proprietes[cle], v, chemin(ou, cle));
      }
      for (const [motif, s] of motifs) {
        if (motif.test(cle)) {
          prevu = true;
          sous(s, v, chemin(ou, cle));
        }
      }
      if (prevu) continue;
      if (schema.additionalProperties === false) erreurs.push(echec(chemin(ou, cle), 'membre non prévu'));
      else if (schema.additionalProperties !== undefined) sous(schema.additionalProperties, v, chemin(ou, cle));
    }
  }

  if (t === 'array') {
    if (schema.minItems !== undefined && valeur.length < schema.minItems) {
      erreurs.push(echec(ou, `${valeur.length} éléments, au moins ${schema.minItems} attendus`));
    }
    if (schema.maxItems !== undefined && valeur.length > schema.maxItems) {
      erreurs.push(echec(ou, `${valeur.length} éléments, au plus ${schema.maxItems} admis`));
    }
    if (schema.uniqueItems === true) {
      const double = valeur.findIndex((v, i) => valeur.slice(0, i).some((w) => egaux(v, w)));
      if (double >= 0) erreurs.push(echec(chemin(ou, double), 'élément en double'));
    }
    if (schema.contains !== undefined && !valeur.some((v) => valide(schema.contains, v).length === 0)) {
      erreurs.push(echec(ou, 'aucun élément ne convient à « contains »'));
    }
    if (Array.isArray(schema.items)) {
      schema.items.forEach((s, i) => {
        if (i < valeur.length) sous(s, valeur[i], chemin(ou, i));
      });
      if (schema.additionalItems !== undefined) {
        for (let i = schema.items.length; i < valeur.length; i++) sous(schema.additionalItems, valeur[i], chemin(ou, i));
      }
    } else if (schema.items !== undefined) {
      valeur.forEach((v, i) => sous(schema.items, v, chemin(ou, i)));
    }
  }

  if (t === 'number' || t === 'integer') {
    if (schema.minimum !== undefined && valeur < schema.minimum) {
      erreurs.push(echec(ou, `${valeur} sous le minimum ${schema.minimum}`));
    }
    if (schema.maximum !== undefined && valeur > schema.maximum) {
      erreurs.push(echec(ou, `${valeur} au-dessus du maximum ${schema.maximum}`));
    }
    if (schema.exclusiveMinimum !== undefined && valeur <= schema.exclusiveMinimum) {
      erreurs.push(echec(ou, `${valeur} pas au-dessus de ${schema.exclusiveMinimum}`));
    }
    if (schema.exclusiveMaximum !== undefined && valeur >= schema.exclusiveMaximum) {
      erreurs.push(echec(ou, `${valeur} pas au-dessous de ${schema.exclusiveMaximum}`));
    }
    if (schema.multipleOf !== undefined && !Number.isInteger(valeur / schema.multipleOf)) {
      erreurs.push(echec(ou, `${valeur} n'est pas un multiple de ${schema.multipleOf}`));
    }
  }

  if (t === 'string') {
    const longueur = [...valeur].length; // in code points, as the standard counts
    if (schema.minLength !== undefined && longueur < schema.minLength) {
      erreurs.push(echec(ou, `texte de ${longueur} caractères, au moins ${schema.minLength} attendus`));
    }
    if (schema.maxLength !== undefined && longueur > schema.maxLength) {
      erreurs.push(echec(ou, `texte de ${longueur} caractères, au plus ${schema.maxLength} admis`));
    }
    if (schema.pattern !== undefined && !new RegExp(schema.pattern, 'u').test(valeur)) {
      erreurs.push(echec(ou, `${montrer(valeur)} ne suit pas le motif ${schema.pattern}`));
    }
  }

  for (const s of schema.allOf ?? []) sous(s, valeur, ou);
  if (schema.anyOf !== undefined) {
    const resultats = schema.anyOf.map((s) => valide(s, valeur));
    if (!resultats.some((e) => e.length === 0)) {
      erreurs.push(echec(ou, 'aucune des variantes admises ne convient'), ...plusProche(resultats, ou));
    }
  }
  if (schema.oneOf !== undefined) {
    const resultats = schema.oneOf.map((s) => valide(s, valeur));
    const bonnes = resultats.filter((e) => e.length === 0).length;
    if (bonnes === 0) erreurs.push(echec(ou, 'aucune des variantes admises ne convient'), ...plusProche(resultats, ou));
    else if (bonnes > 1) erreurs.push(echec(ou, `${bonnes} variantes conviennent, une seule est admise`));
  }
  if (schema.not !== undefined && valide(schema.not, valeur).length === 0) {
    erreurs.push(echec(ou, `valeur exclue par le schéma`));
  }
  if (schema.if !== undefined) {
    const branche = valide(schema.if, valeur).length === 0 ? schema.then : schema.else;
    if (branche !== undefined) sous(branche, valeur, ou);
  }
}

// One failure: where (a JSON pointer), what, and of which kind ("type" when the value is not
// of an admitted type, "rien" when the schema admits nothing there).
function echec(ou, texte, genre = 'autre') {
  return { ou, texte, genre };
}

// The failures of the variant that came closest, so that a message says what is wrong rather
// than only that nothing matched. Last come the variants that admit nothing here (an "else"
// false after an "if" that did not hold), then those whose type did not even match; among
// the others, the one with the fewest failures.
function plusProche(resultats, ou) {
  const rang = (e) => {
    const ici = e.filter((x) => x.ou === ou);
    if (ici.some((x) => x.genre === 'rien')) return 2;
    if (ici.some((x) => x.genre === 'type')) return 1;
    return 0;
  };
  return resultats.reduce((a, b) => (rang(b) < rang(a) || (rang(b) === rang(a) && b.length < a.length) ? b : a));
}

/**
 * Returns a function that checks a value against `schema` and gives back the list of failures
 * (empty when the value is valid). Throws when the schema itself uses what is not supported.
 */
export function creerValidateur(schema) {
  return (valeur) => {
    const erreurs = [];
    verifier(schema, valeur, schema, '', erreurs, 0);
    return erreurs.map((e) => `${e.ou || '/'} : ${e.texte}`);
  };
}

/** Checks `valeur` against `schema` once; returns the list of failures. */
export function valider(schema, valeur) {
  return creerValidateur(schema)(valeur);
}

/** Reads a schema from a file path or a file: URL. */
export function lireSchema(emplacement) {
  return JSON.parse(readFileSync(emplacement, 'utf8'));
}
