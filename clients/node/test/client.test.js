// The client against fake tarmilo binaries (shell scripts) and against the real binary's
// command-line errors: launch failures, bad lines, unexpected ends, exit statuses.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { test as testSansDelai } from 'node:test';

import { argumentsPour, lancer, listerFenetres, Tarmilo, TarmiloErreur, trouverBinaire } from '../index.js';
import { attendre, dossierTemporaire, identifiantUnique, script, SCHEMA } from './aide.js';

const schema = SCHEMA.pathname;

// Every test is bounded in time.
const test = (nom, options, corps) =>
  typeof options === 'function' ? testSansDelai(nom, { timeout: 30000 }, options) : testSansDelai(nom, { timeout: 30000, ...options }, corps);
const BINAIRE = process.env.TARMILO_BINAIRE;
const sansBinaire = BINAIRE ? false : 'TARMILO_BINAIRE is not set';

// A fake tarmilo that writes the given lines, then waits for the end of its standard input
// as the real one does.
function fauxTarmilo(t, lignes, fin = 'cat >/dev/null') {
  const dossier = dossierTemporaire();
  const corps = lignes.map((l) => `printf '%s\\n' '${l.replace(/'/g, "'\\''")}'`).join('\n');
  return script(dossier, 'tarmilo', `${corps}\n${fin}`);
}

// A client ended after the test, whatever its outcome, so that a failed check leaves no
// process waiting on its input.
function demarrer(t, options) {
  const client = new Tarmilo({ schema, ...options });
  t.after(() => client.arreter().catch(() => {}));
  return client;
}

// Every "error" event of `client`, kept in a list.
function erreursDe(client) {
  const erreurs = [];
  client.on('error', (e) => erreurs.push(e));
  return erreurs;
}

test('the options become tarmilo arguments, in order', () => {
  assert.deepEqual(argumentsPour({}), []);
  assert.deepEqual(
    argumentsPour({ bundles: ['a.b', '--x'], intervalle: 250, suivrePanneau: true, pidApp: 42, inspecter: true }),
    ['--bundle', 'a.b', '--bundle', '--x', '--intervalle', '250', '--suivre-panneau', '--pid-app', '42', '--inspecter'],
  );
  assert.deepEqual(argumentsPour({ suivrePanneau: false, inspecter: false, pidApp: null }), []);
  assert.throws(() => argumentsPour({ intervalle: 1.5 }), TypeError);
  assert.throws(() => argumentsPour({ intervalle: '100' }), TypeError);
  assert.throws(() => argumentsPour({ bundles: [3] }), TypeError);
});

// Mistakes in the call, each with what its TypeError names; none starts a process.
const OPTIONS_FAUTIVES = [
  [{ frobnicate: true }, /option inconnue « frobnicate »/],
  [{ suivrePanneau: 'yes' }, /l'option suivrePanneau attend true ou false, pas 'yes'/],
  [{ delaiArret: 'x' }, /l'option delaiArret attend un nombre de ms positif ou nul, pas 'x'/],
  [{ delaiArret: -1 }, /l'option delaiArret attend/],
  [{ intervalle: 'abc' }, /l'option intervalle attend un nombre entier, pas 'abc'/],
  [{ intervalle: 1.5 }, /l'option intervalle attend un nombre entier/],
  [{ pidApp: '42' }, /l'option pidApp attend un nombre entier ou null/],
  [{ bundles: [] }, /l'option bundles attend un texte ou une liste non vide de textes, pas \[\]/],
  [{ bundles: [3] }, /l'option bundles attend/],
  [{ inspecter: 1 }, /l'option inspecter attend true ou false/],
  [{ sansEvenements: 'true' }, /l'option sansEvenements attend true ou false/],
  [{ binaire: 5 }, /l'option binaire attend un texte/],
  [{ schema: 5 }, /l'option schema attend un chemin ou une URL file:/],
  [{ env: 'A=1' }, /l'option env attend un objet de variables/],
  [{ delai: 100 }, /option inconnue « delai »/],
  [null, /les options sont un objet, pas null/],
];

test('every option is checked: a wrong name or value throws a TypeError at the call, before tarmilo starts', () => {
  const dossier = dossierTemporaire();
  const trace = join(dossier, 'lance');
  const binaire = script(dossier, 'tarmilo', `touch '${trace}'\ncat >/dev/null`);
  const appels = { argumentsPour, lancer, Tarmilo: (options) => new Tarmilo(options) };
  for (const [options, message] of OPTIONS_FAUTIVES) {
    for (const [nom, appel] of Object.entries(appels)) {
      assert.throws(() => appel(options && { binaire, schema, ...options }), (e) => e instanceof TypeError && message.test(e.message),
        `${nom}(${JSON.stringify(options)})`);
    }
  }
  // The listing's options: its own, the common ones, and nothing of watching mode.
  for (const [options, message] of [[{ delai: '10' }, /l'option delai attend/], [{ bundles: ['a'] }, /option inconnue « bundles »/],
    [{ env: null }, /l'option env attend/], [{ frobnicate: true }, /option inconnue « frobnicate »/]]) {
    assert.throws(() => listerFenetres({ binaire, schema, ...options }), (e) => e instanceof TypeError && message.test(e.message));
  }
  assert.equal(existsSync(trace), false, 'a call with a wrong option started tarmilo');
  // Options given as undefined are left out; pidApp takes null; a bundle alone is a text.
  assert.deepEqual(argumentsPour({ bundles: 'a.b', intervalle: undefined, pidApp: null, suivrePanneau: undefined, delaiArret: 0 }),
    ['--bundle', 'a.b']);
});

test('sansEvenements becomes --sans-evenements on tarmilo\'s command line', async (t) => {
  assert.deepEqual(argumentsPour({ sansEvenements: true }), ['--sans-evenements']);
  assert.deepEqual(argumentsPour({ sansEvenements: false }), []);
  assert.deepEqual(
    argumentsPour({ bundles: 'a.b', intervalle: 250, suivrePanneau: true, pidApp: 42, inspecter: true, sansEvenements: true }),
    ['--bundle', 'a.b', '--intervalle', '250', '--suivre-panneau', '--pid-app', '42', '--inspecter', '--sans-evenements'],
  );
  // A fake tarmilo that tells the arguments it was given in an "info" line.
  const binaire = script(dossierTemporaire(), 'tarmilo',
    'printf \'{"type":"info","message":"%s"}\\n\' "$*"\ncat >/dev/null');
  const messages = [];
  for (const sansEvenements of [true, false, undefined]) {
    const client = demarrer(t, { binaire, bundles: ['a.b'], sansEvenements });
    const erreurs = erreursDe(client);
    messages.push((await attendre(client, 'info', () => true, 10000)).message);
    assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
    assert.deepEqual(erreurs, []);
  }
  assert.deepEqual(messages, ['--bundle a.b --sans-evenements', '--bundle a.b', '--bundle a.b']);
});

test('the real binary takes sansEvenements: its first line, and an asked-for end with status 0',
  { skip: sansBinaire }, async (t) => {
    const client = demarrer(t, { binaire: BINAIRE, bundles: [identifiantUnique('sans-evenements')], sansEvenements: true });
    const erreurs = erreursDe(client);
    const etat = await attendre(client, 'etat', () => true, 10000);
    assert.equal(etat.version, '1');
    assert.equal(client.actif, true);
    assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
    assert.deepEqual(erreurs.map((e) => e.message), []);
  });

test('the binary: the option, else TARMILO_BINAIRE, else tarmilo on the PATH', (t) => {
  const avant = process.env.TARMILO_BINAIRE;
  t.after(() => {
    if (avant === undefined) delete process.env.TARMILO_BINAIRE;
    else process.env.TARMILO_BINAIRE = avant;
  });
  process.env.TARMILO_BINAIRE = '/opt/x/tarmilo';
  assert.equal(trouverBinaire('/ici/tarmilo'), '/ici/tarmilo');
  assert.equal(trouverBinaire(), '/opt/x/tarmilo');
  delete process.env.TARMILO_BINAIRE;
  assert.equal(trouverBinaire(), 'tarmilo');
});

test('valid lines become events of their type, in order; arreter() closes standard input', async (t) => {
  const binaire = fauxTarmilo(t, [
    '{"type":"etat","confiance":true,"version":"1"}',
    '{"type":"absent"}',
    '{"type":"info","message":"« démo » › ok"}',
    '{"type":"zones","pid":12,"zones":[{"titre":"T","url":"file:///a","chemin":"AXWindow"}],"passe":{"noeuds":9,"ms":1,"tronque":false}}',
  ]);
  const client = demarrer(t, { binaire });
  const erreurs = erreursDe(client);
  const vus = [];
  for (const type of ['etat', 'absent', 'info', 'zones', 'erreur', 'diagnostic', 'panneau']) {
    client.on(type, (l) => vus.push([type, l]));
  }
  const zones = await attendre(client, 'zones', () => true, 10000);
  assert.equal(zones.pid, 12);
  assert.equal(zones.zones[0].url, 'file:///a');
  assert.deepEqual(vus.map(([type, l]) => [type, l.type]),
    [['etat', 'etat'], ['absent', 'absent'], ['info', 'info'], ['zones', 'zones']]);
  assert.equal(vus[2][1].message, '« démo » › ok');
  assert.equal(client.actif, true, 'the fake ended before its input was closed');
  assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
  assert.equal(client.actif, false);
  assert.deepEqual(erreurs, []);
});

test('a line that is not JSON and a line the schema refuses: error events with the raw line', async (t) => {
  const binaire = fauxTarmilo(t, [
    'pas du JSON',
    '{"type":"zones","pid":"douze","zones":[],"passe":{"noeuds":1,"ms":0,"tronque":false}}',
    '{"type":"absent","raison":"?"}',
    '{"type":"absent"}',
  ]);
  const client = demarrer(t, { binaire });
  const erreurs = erreursDe(client);
  await attendre(client, 'absent', () => true, 10000);
  assert.equal(erreurs.length, 3, erreurs.map((e) => e.message).join('\n'));
  assert.ok(erreurs.every((e) => e instanceof TarmiloErreur));
  assert.equal(erreurs[0].code, 'LIGNE_NON_JSON');
  assert.equal(erreurs[0].ligne, 'pas du JSON');
  assert.equal(erreurs[1].code, 'LIGNE_INVALIDE');
  assert.match(erreurs[1].ligne, /"douze"/);
  assert.match(erreurs[1].message, /\/pid : string au lieu de integer/);
  assert.equal(erreurs[2].code, 'LIGNE_INVALIDE');
  assert.match(erreurs[2].message, /\/raison : membre non prévu/);
  await client.arreter();
});

test('a "fenetres" line while watching is reported, not handed on', async (t) => {
  const binaire = fauxTarmilo(t, ['{"type":"fenetres","version":"1","ms":0,"fenetres":[]}', '{"type":"absent"}']);
  const client = demarrer(t, { binaire });
  const erreurs = erreursDe(client);
  const lignes = [];
  client.on('ligne', (l) => lignes.push(l.type));
  await attendre(client, 'absent', () => true, 10000);
  assert.deepEqual(lignes, ['absent']);
  assert.equal(erreurs.length, 1);
  assert.equal(erreurs[0].code, 'LIGNE_INATTENDUE');
  await client.arreter();
});

test('without an error listener, a bad line is a process warning, not a crash', async (t) => {
  const binaire = fauxTarmilo(t, ['{oups', '{"type":"absent"}']);
  const avertissements = [];
  const surAvertissement = (w) => avertissements.push(w);
  process.on('warning', surAvertissement);
  t.after(() => process.off('warning', surAvertissement));
  const client = demarrer(t, { binaire });
  await attendre(client, 'absent', () => true, 10000);
  await client.arreter();
  // Warnings are delivered on a later turn of the event loop.
  await new Promise((r) => setImmediate(r));
  assert.ok(avertissements.some((w) => w.code === 'LIGNE_NON_JSON' && w.ligne === '{oups'),
    avertissements.map(String).join('\n'));
});

test('a binary that does not exist: an error event and a rejected end', async (t) => {
  const client = demarrer(t, { binaire: '/nonexistent/tarmilo' });
  const erreur = attendre(client, 'error', () => true, 10000);
  const e = await erreur;
  assert.equal(e.code, 'LANCEMENT');
  assert.match(e.message, /\/nonexistent\/tarmilo/);
  await assert.rejects(client.termine, (r) => r === e);
  await assert.rejects(client.arreter(), (r) => r === e);
});

test('a binary that exits at once: an error event saying so', async (t) => {
  const binaire = fauxTarmilo(t, ['{"type":"etat","confiance":true,"version":"1"}'], 'exit 0');
  const client = demarrer(t, { binaire });
  const erreurs = erreursDe(client);
  await assert.rejects(client.termine, (e) => e.code === 'FIN_INATTENDUE' && e.statut === 0);
  assert.equal(erreurs.length, 1);
  assert.match(erreurs[0].message, /statut 0/);
});

// Ends by a signal: one the client did not send is a killed tarmilo, named as such, whether
// arreter() was called or not; the client's own SIGTERM after `delaiArret` is the asked-for end.
const FINS_PAR_SIGNAL = [
  { nom: 'that kills itself with SIGKILL', fin: 'kill -KILL $$', tue: 'SIGKILL' },
  { nom: 'killed by SIGTERM from elsewhere', fin: 'exec cat >/dev/null', agir: (c) => process.kill(c.pid, 'SIGTERM'), tue: 'SIGTERM' },
  { nom: 'killed by SIGKILL from elsewhere while ending', fin: 'exec sleep 60', delaiArret: 60000,
    agir: (c) => { c.arreter().catch(() => {}); process.kill(c.pid, 'SIGKILL'); }, tue: 'SIGKILL' },
  { nom: 'ended by the client\'s own SIGTERM', fin: 'exec sleep 60', delaiArret: 100, agir: (c) => c.arreter().catch(() => {}) },
];

for (const { nom, fin, delaiArret, agir, tue } of FINS_PAR_SIGNAL) {
  test(`a tarmilo ${nom}: ${tue ? 'an error naming the signal' : 'no error'}, and the signal in "fin"`, async (t) => {
    const binaire = fauxTarmilo(t, ['{"type":"etat","confiance":true,"version":"1"}'], fin);
    const client = demarrer(t, { binaire, delaiArret });
    const erreurs = erreursDe(client);
    const finVue = attendre(client, 'fin', () => true, 20000);
    await attendre(client, 'etat', () => true, 10000);
    agir?.(client);
    const signal = tue ?? 'SIGTERM';
    assert.deepEqual(await finVue, { statut: null, signal });
    if (tue) {
      await assert.rejects(client.termine, (e) => e === erreurs[0]);
      assert.deepEqual(erreurs.map((e) => [e.code, e.signal, e.message]),
        [['FIN_INATTENDUE', tue, `tarmilo a été tué par le signal ${tue}`]]);
    } else {
      assert.deepEqual(await client.termine, { statut: null, signal });
      assert.deepEqual(erreurs, []);
    }
  });
}

test('a binary that exits with status 3 on its own: the status and its standard error', async (t) => {
  const binaire = fauxTarmilo(t, [], 'echo "panne" >&2; exit 3');
  const client = demarrer(t, { binaire });
  erreursDe(client);
  await assert.rejects(client.termine, (e) => e.statut === 3 && /panne/.test(e.message));
});

test('a bad option: tarmilo\'s message and status 2', { skip: sansBinaire }, async (t) => {
  const client = demarrer(t, { binaire: BINAIRE, intervalle: 0 });
  const erreurs = erreursDe(client);
  await assert.rejects(client.termine, (e) => {
    assert.equal(e.statut, 2);
    assert.equal(e.message, 'tarmilo : --intervalle attend un nombre de ms');
    return true;
  });
  assert.equal(erreurs.length, 1);
  const vide = demarrer(t, { binaire: BINAIRE, bundles: [''] });
  erreursDe(vide);
  await assert.rejects(vide.arreter(), { statut: 2, message: 'tarmilo : --bundle attend un identifiant' });
});

test('listerFenetres: a listing that fails gives its error line\'s message and status 1', async (t) => {
  const binaire = fauxTarmilo(t, ['{"type":"erreur","message":"CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)"}'], 'exit 1');
  await assert.rejects(listerFenetres({ binaire, schema }), {
    statut: 1,
    message: 'CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)',
  });
});

test('listerFenetres: the real binary outside a graphical session', { skip: sansBinaire }, async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  await assert.rejects(listerFenetres({ binaire: BINAIRE, schema, env }), {
    statut: 1,
    message: 'CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)',
  });
});

test('listerFenetres: a bad listing line or a missing binary rejects', async (t) => {
  const invalide = fauxTarmilo(t, ['{"type":"fenetres","version":"1","ms":0}'], 'exit 0');
  await assert.rejects(listerFenetres({ binaire: invalide, schema }), { code: 'LIGNE_INVALIDE' });
  const rien = fauxTarmilo(t, [], 'exit 0');
  await assert.rejects(listerFenetres({ binaire: rien, schema }), { code: 'FIN_INATTENDUE' });
  await assert.rejects(listerFenetres({ binaire: '/nonexistent/tarmilo', schema }), { code: 'LANCEMENT' });
  const fenetres = fauxTarmilo(t, ['{"type":"fenetres","version":"1","ms":3,"fenetres":[]}'], 'exit 0');
  assert.deepEqual(await listerFenetres({ binaire: fenetres, schema }), { type: 'fenetres', version: '1', ms: 3, fenetres: [] });
});

test('an installed copy of the package reads the schema it ships', async (t) => {
  const dossier = dossierTemporaire();
  const paquet = join(dossier, 'node_modules', 'tarmilo');
  mkdirSync(paquet, { recursive: true });
  for (const f of ['index.js', 'index.cjs', 'schema.js', 'schema.cjs', 'package.json']) {
    copyFileSync(new URL(`../${f}`, import.meta.url), join(paquet, f));
  }
  // Its dependency beside it, as npm would install it.
  symlinkSync(dirname(createRequire(import.meta.url).resolve('ajv/package.json')), join(dossier, 'node_modules', 'ajv'));
  const { Tarmilo: TarmiloInstalle } = await import(pathToFileURL(join(paquet, 'index.js')).href);
  const binaire = fauxTarmilo(t, ['{"type":"absent","pid":1}', '{"type":"absent"}']);
  // Without the copy, nothing to check lines against.
  assert.throws(() => new TarmiloInstalle({ binaire }), { code: 'SCHEMA' });
  copyFileSync(SCHEMA, join(paquet, 'tarmilo.schema.json'));
  const client = new TarmiloInstalle({ binaire });
  t.after(() => client.arreter().catch(() => {}));
  const erreurs = erreursDe(client);
  await attendre(client, 'absent', () => true, 10000);
  assert.deepEqual(erreurs.map((e) => e.code), ['LIGNE_INVALIDE']);
});

test('a schema the validator cannot use: an error event per line, not a throw', async (t) => {
  const dossier = dossierTemporaire();
  const schemaInutilisable = join(dossier, 'schema.json');
  writeFileSync(schemaInutilisable, JSON.stringify({ $ref: 'https://ailleurs.example/ligne.json' }));
  const binaire = fauxTarmilo(t, ['{"type":"absent"}']);
  const client = new Tarmilo({ binaire, schema: schemaInutilisable });
  t.after(() => client.arreter().catch(() => {}));
  const erreur = await attendre(client, 'error', () => true, 10000);
  assert.equal(erreur.code, 'SCHEMA');
  assert.equal(erreur.ligne, '{"type":"absent"}');
  assert.match(erreur.message, /can't resolve reference https:\/\/ailleurs.example\/ligne.json/);
});
