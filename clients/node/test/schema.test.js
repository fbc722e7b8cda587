// The validator on its own, keyword by keyword, then on the protocol's schema.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { creerValidateur, lireSchema, valider } from '../schema.js';

const SCHEMA_PROTOCOLE = new URL('../../../protocol/tarmilo.schema.json', import.meta.url);

const ok = (schema, valeur) => assert.deepEqual(valider(schema, valeur), [], JSON.stringify(valeur));
const ko = (schema, valeur, motif) => {
  const erreurs = valider(schema, valeur);
  assert.ok(erreurs.length > 0, `${JSON.stringify(valeur)} accepted`);
  if (motif) assert.match(erreurs.join('\n'), motif);
};

test('type: each JSON type, integer as a number without fraction', () => {
  ok({ type: 'string' }, 'a');
  ko({ type: 'string' }, 1, /integer au lieu de string/);
  ok({ type: 'integer' }, 3);
  ok({ type: 'integer' }, 3.0);
  ko({ type: 'integer' }, 3.5);
  ok({ type: 'number' }, 3);
  ok({ type: 'number' }, 3.5);
  ko({ type: 'number' }, '3');
  ok({ type: 'boolean' }, false);
  ko({ type: 'boolean' }, 0);
  ok({ type: 'null' }, null);
  ko({ type: 'null' }, {});
  ok({ type: 'object' }, {});
  ko({ type: 'object' }, []);
  ko({ type: 'object' }, null);
  ok({ type: 'array' }, []);
  ko({ type: 'array' }, {});
});

test('type: a list of types admits any of them', () => {
  const s = { type: ['integer', 'null'] };
  ok(s, null);
  ok(s, 7);
  ko(s, 'x', /string au lieu de integer ou null/);
  ko(s, 1.5);
});

test('an unknown type name in the schema is refused', () => {
  assert.throws(() => valider({ type: 'entier' }, 1), /schema is invalid: data\/type must be equal to one of the allowed values/);
});

test('enum and const compare values deeply', () => {
  ok({ enum: ['a', 1, null] }, null);
  ko({ enum: ['a', 1, null] }, 'b', /hors de/);
  ok({ const: { a: [1, 2] } }, { a: [1, 2] });
  ko({ const: { a: [1, 2] } }, { a: [2, 1] });
  ko({ const: { a: 1 } }, { a: 1, b: 2 });
  ko({ const: 1 }, '1');
  ok({ const: false }, false);
  ko({ const: false }, null);
});

test('properties, required and additionalProperties', () => {
  const s = {
    type: 'object',
    required: ['a'],
    properties: { a: { type: 'string' }, b: { type: 'integer' } },
    additionalProperties: false,
  };
  ok(s, { a: 'x' });
  ok(s, { a: 'x', b: 2 });
  ko(s, { b: 2 }, /membre « a » manquant/);
  ko(s, { a: 1 }, /^\/a : integer au lieu de string/);
  ko(s, { a: 'x', c: 1 }, /^\/c : membre non prévu/);
  // Without additionalProperties false, other members pass; with a schema, they are checked.
  ok({ properties: { a: { type: 'string' } } }, { c: 1 });
  ko({ additionalProperties: { type: 'string' } }, { c: 1 }, /^\/c :/);
});

test('a member named like a prototype property is still a member', () => {
  const s = { type: 'object', properties: {}, additionalProperties: false, required: ['constructor'] };
  ko(s, {}, /« constructor » manquant/);
  ko(s, JSON.parse('{"constructor": 1}'), /membre non prévu/);
});

test('items: one schema for every element, or a list by position', () => {
  const s = { type: 'array', items: { type: 'integer' } };
  ok(s, [1, 2, 3]);
  ko(s, [1, 'deux', 3], /^\/1 : string au lieu de integer/);
  const t = { items: [{ type: 'string' }, { type: 'integer' }], additionalItems: false };
  ok(t, ['a', 1]);
  ok(t, ['a']);
  ko(t, [1, 1], /^\/0 :/);
  ko(t, ['a', 1, 2], /^\/2 :/);
});

test('minItems, maxItems, minimum, maximum, minLength, maxLength, pattern', () => {
  ko({ maxItems: 2 }, [1, 2, 3], /au plus 2/);
  ok({ maxItems: 2 }, [1, 2]);
  ko({ minItems: 1 }, [], /au moins 1/);
  ko({ minimum: 1 }, 0);
  ok({ minimum: 1 }, 1);
  ko({ maximum: 10 }, 11);
  ok({ minLength: 2, maxLength: 2 }, 'é»');
  ko({ maxLength: 1 }, 'ab');
  ok({ maxLength: 1 }, '😀'); // one code point, two UTF-16 units
  ok({ pattern: '^org\\.' }, 'org.tarmilo');
  ko({ pattern: '^org\\.' }, 'com.adobe', /motif/);
});

test('patternProperties, propertyNames, minProperties, maxProperties', () => {
  const s = {
    properties: { a: { type: 'integer' } },
    patternProperties: { '^x-': { type: 'string' } },
    additionalProperties: false,
  };
  ok(s, { a: 1, 'x-b': 'c' });
  ko(s, { 'x-b': 2 }, /^\/x-b : integer au lieu de string/);
  ko(s, { b: 'c' }, /^\/b : membre non prévu/);
  ko({ propertyNames: { pattern: '^[a-z]+$' } }, { aB: 1 }, /^\/aB : "aB" ne suit pas/);
  ko({ minProperties: 1 }, {}, /au moins 1/);
  ko({ maxProperties: 1 }, { a: 1, b: 2 }, /au plus 1/);
  ok({ maxProperties: 1 }, { a: 1 });
});

test('exclusiveMinimum, exclusiveMaximum, multipleOf, uniqueItems, contains', () => {
  ko({ exclusiveMinimum: 0 }, 0);
  ok({ exclusiveMinimum: 0 }, 0.5);
  ko({ exclusiveMaximum: 10 }, 10);
  ok({ exclusiveMaximum: 10 }, 9);
  ok({ multipleOf: 0.5 }, 2.5);
  ko({ multipleOf: 2 }, 3, /multiple/);
  ko({ uniqueItems: true }, [1, { a: [2] }, { a: [2] }], /^\/2 : élément en double/);
  ok({ uniqueItems: true }, [1, '1', { a: 1 }, { a: 2 }]);
  ok({ contains: { const: 3 } }, [1, 3]);
  ko({ contains: { const: 3 } }, [1, 2], /contains/);
});

test('"dependencies": the members a member needs, or a schema the object then meets', () => {
  const s = { dependencies: { a: ['b'], c: { properties: { d: { type: 'string' } } } } };
  ok(s, { a: 1, b: 2 });
  ok(s, { b: 1, d: 2 });
  ok(s, { c: 1, d: 'x' });
  ko(s, { a: 1 }, /^\/ : membre « b » manquant, exigé avec « a »/);
  ko(s, { c: 1, d: 2 }, /^\/d : integer au lieu de string/);
});

test('the keywords of one type leave the others alone', () => {
  const s = { required: ['a'], items: { type: 'string' }, minimum: 5, maxLength: 1 };
  ok(s, 'x');
  ok(s, ['a', 'b']);
  ok(s, { a: 'long text' });
  ok(s, 7);
  ko(s, 3, /minimum/);
  ko(s, {}, /« a » manquant/);
});

test('anyOf, oneOf, allOf and not', () => {
  const nombreOuNul = { anyOf: [{ type: 'null' }, { type: 'integer' }] };
  ok(nombreOuNul, null);
  ok(nombreOuNul, 4);
  ko(nombreOuNul, 'x', /aucune des variantes/);
  const un = { oneOf: [{ type: 'integer' }, { type: 'number' }] };
  ok(un, 1.5);
  ko(un, 1, /2 variantes conviennent/);
  ko(un, 'x', /aucune des variantes/);
  ko({ allOf: [{ type: 'integer' }, { minimum: 3 }] }, 2, /minimum/);
  ok({ allOf: [{ type: 'integer' }, { minimum: 3 }] }, 3);
  ko({ not: { type: 'string' } }, 'x', /exclue/);
  ok({ not: { type: 'string' } }, 1);
});

test('oneOf reports the failures of the closest variant', () => {
  const s = {
    oneOf: [
      { type: 'object', required: ['a'], properties: { a: { const: 1 }, b: { type: 'string' } } },
      { type: 'string' },
    ],
  };
  ko(s, { a: 1, b: 2 }, /\/b : integer au lieu de string/);
});

test('if/then/else', () => {
  const s = {
    if: { properties: { type: { const: 'a' } } },
    then: { required: ['x'] },
    else: { required: ['y'] },
  };
  ok(s, { type: 'a', x: 1 });
  ko(s, { type: 'a', y: 1 }, /« x » manquant/);
  ok(s, { type: 'b', y: 1 });
  ko(s, { type: 'b', x: 1 }, /« y » manquant/);
  ok({ if: { type: 'string' }, then: { minLength: 2 } }, 3); // no else: anything that fails "if" passes
});

test('boolean schemas', () => {
  ok(true, { n: 1 });
  ko(false, 1, /aucune valeur/);
  ko({ properties: { a: false } }, { a: 1 }, /^\/a :/);
});

test('each failure at the pointer of the value it is about, told once', () => {
  const cas = [
    [{ propertyNames: { maxLength: 2 } }, { 'a/b~c': 1 }, ['/a~1b~0c : texte de 5 caractères, au plus 2 admis', '/a~1b~0c : nom de membre refusé']],
    [{ additionalProperties: false }, { 'a/b': 1 }, ['/a~1b : membre non prévu']],
    [{ items: { uniqueItems: true } }, [[1, 2, 1]], ['/0/2 : élément en double']],
    [{ properties: { l: { items: [true], additionalItems: false } } }, { l: [1, 2, 3] }, ['/l/1 : élément non prévu']],
    // The branch's failure, without one more for "if" itself.
    [{ if: { type: 'string' }, then: { minLength: 3 }, else: { minimum: 1 } }, 'ab', ['/ : texte de 2 caractères, au moins 3 attendus']],
    [{ if: { type: 'string' }, then: { minLength: 3 }, else: { minimum: 1 } }, 0, ['/ : 0 sous le minimum 1']],
    [{ allOf: [{ $ref: '#/definitions/n' }, { $ref: '#/definitions/n' }], definitions: { n: { type: 'integer' } } }, 'x', ['/ : string au lieu de integer']],
    [{ minProperties: 2, maxItems: 1 }, { a: 1 }, ['/ : 1 membres, au moins 2 attendus']],
    [{ exclusiveMaximum: 10, multipleOf: 3 }, 10, ['/ : 10 pas au-dessous de 10', "/ : 10 n'est pas un multiple de 3"]],
    [{ properties: { a: { enum: [1, 2] }, b: { const: 'x' } } }, { a: 3, b: 'y' }, ['/a : 3 hors de [1,2]', '/b : "y" au lieu de "x"']],
    [{ format: 'date' }, 'pas une date', []], // an annotation
  ];
  for (const [schema, valeur, attendues] of cas) assert.deepEqual(valider(schema, valeur), attendues, JSON.stringify(schema));
});

test('$ref to the root and to definitions, with escaped pointer parts', () => {
  const s = {
    definitions: { 'a/b': { type: 'integer' }, 'c~d': { type: 'string' }, liste: { type: 'array', items: { $ref: '#' } } },
    anyOf: [{ $ref: '#/definitions/a~1b' }, { $ref: '#/definitions/c~0d' }, { $ref: '#/definitions/liste' }],
  };
  ok(s, 1);
  ok(s, 'x');
  ok(s, [1, ['x', [2]]]);
  ko(s, [1, [true]]);
  assert.throws(() => valider({ $ref: '#/definitions/absente' }, 1), /can't resolve reference #\/definitions\/absente/);
  assert.throws(() => valider({ $ref: 'http://ailleurs/schema.json' }, 1), /can't resolve reference http:\/\/ailleurs\/schema.json/);
  // A reference through the document's own $id, whole or by its file name.
  const avecId = { $id: 'https://exemple.org/p/ligne.json', definitions: { n: { type: 'integer' } } };
  ok({ ...avecId, $ref: 'https://exemple.org/p/ligne.json#/definitions/n' }, 1);
  ko({ ...avecId, $ref: 'ligne.json#/definitions/n' }, 'x');
  assert.throws(() => valider({ ...avecId, $ref: 'autre.json#/definitions/n' }, 1), /can't resolve reference autre.json/);
  // A reference that leads only to itself.
  assert.throws(() => valider({ definitions: { x: { $ref: '#/definitions/x' } }, $ref: '#/definitions/x' }, 1),
    RangeError);
});

test('the protocol schema: one valid line of each kind', () => {
  const v = creerValidateur(lireSchema(SCHEMA_PROTOCOLE));
  const rect = { x: -10, y: 20, w: 300, h: 28 };
  const lignes = [
    { type: 'etat', confiance: true, version: '1' },
    { type: 'absent' },
    { type: 'info', message: 'interface enrichie activée' },
    { type: 'erreur', message: "lecture d'une zone web : kAXErrorCannotComplete (-25204)" },
    { type: 'zones', pid: 512, zones: [{ titre: 'T', url: 'file:///a.html', chemin: 'AXWindow' }], passe: { noeuds: 40, ms: 3, tronque: false } },
    { type: 'zones', pid: 512, zones: [], passe: { noeuds: 1, ms: 0, tronque: true } },
    { type: 'diagnostic', noeuds: 4, ms: 1, tronque: false, fenetres: 1, arbre: [{ niv: 0, role: 'AXWindow', libelle: '', enfants: 2 }] },
    { type: 'panneau', present: true, premierPlan: true, occulte: false, barre: rect, fenetre: null, pid: 512 },
    { type: 'panneau', present: false, premierPlan: false, occulte: false, barre: null, fenetre: null, pid: null },
    { type: 'fenetres', version: '1', ms: 2, fenetres: [{ pid: 1, app: '', numero: 3, couche: 0, alpha: 0.85, x: 0, y: 0, w: 10, h: 10 }] },
  ];
  for (const l of lignes) assert.deepEqual(v(l), [], JSON.stringify(l));
});

test('the protocol schema: lines that break it, each with the reason', () => {
  const v = creerValidateur(lireSchema(SCHEMA_PROTOCOLE));
  const cas = [
    [{ confiance: true, version: '1' }, /« type » manquant/],
    [{ type: 'inconnu' }, /hors de/],
    [{ type: 'etat', confiance: 'oui', version: '1' }, /\/confiance : string au lieu de boolean/],
    [{ type: 'absent', pid: 3 }, /\/pid : membre non prévu/],
    [{ type: 'info' }, /« message » manquant/],
    [{ type: 'zones', pid: 1.5, zones: [], passe: { noeuds: 1, ms: 0, tronque: false } }, /\/pid : number au lieu de integer/],
    [{ type: 'zones', pid: 1, zones: [{ url: 'u', titre: 't' }], passe: { noeuds: 1, ms: 0, tronque: false } }, /\/zones\/0 : membre « chemin » manquant/],
    [{ type: 'diagnostic', noeuds: 4, ms: 1, tronque: false, fenetres: 1, arbre: Array(81).fill({ niv: 0, role: 'r', libelle: '', enfants: 0 }) }, /au plus 80/],
    [{ type: 'panneau', present: true, premierPlan: true, occulte: false, barre: { x: 1, y: 2, w: 3 }, fenetre: null, pid: 1 }, /« h » manquant/],
    [{ type: 'panneau', present: true, premierPlan: true, occulte: false, barre: null, fenetre: null }, /« pid » manquant/],
    [{ type: 'fenetres', version: '1', ms: 2, fenetres: [{ pid: 1, app: '', numero: 3, couche: 0, alpha: '1', x: 0, y: 0, w: 10, h: 10 }] }, /alpha : string au lieu de number/],
  ];
  for (const [ligne, motif] of cas) {
    const erreurs = v(ligne);
    assert.ok(erreurs.length > 0, `${JSON.stringify(ligne)} accepted`);
    assert.match(erreurs.join('\n'), motif, JSON.stringify(ligne));
  }
});
