// The client with the real tarmilo watching the demo application (a GTK window with a WebKitGTK
// web view) on a headless desktop: run inside scripts/session-headless, with TARMILO_BINAIRE
// and TARMILO_DEMO naming the two executables.
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { test } from 'node:test';

import { lancer, listerFenetres } from '../index.js';
import { attendre, bundleDeLaDemo, demarrerGroupe, dossierTemporaire, identifiantUnique, SCHEMA } from './aide.js';

const schema = SCHEMA.pathname;
const BINAIRE = process.env.TARMILO_BINAIRE;
const DEMO = process.env.TARMILO_DEMO;
const sansBureau = !BINAIRE || !DEMO || !process.env.DISPLAY
  ? 'needs TARMILO_BINAIRE, TARMILO_DEMO and a desktop (scripts/session-headless)' : false;

// The application registers on the accessibility bus in a second or two and a pass runs every
// 5 s: the first zone can take a pass period more than the start-up.
const ARRIVEE_ZONE = 40000;

// The demo from a bundle of its own, and a client watching that bundle; both ended after the
// test. Every error event is kept.
function demoSurveillee(t, argsDemo, options = {}) {
  const identifiant = identifiantUnique('demo');
  const { executable, ressources } = bundleDeLaDemo(DEMO, dossierTemporaire(), identifiant);
  const app = demarrerGroupe(t, executable, argsDemo);
  const client = lancer({ binaire: BINAIRE, schema, bundles: [identifiant], ...options });
  const erreurs = [];
  client.on('error', (e) => erreurs.push(e));
  t.after(() => client.arreter().catch(() => {}));
  const page = (nom) => pathToFileURL(join(ressources, nom)).href;
  return { app, client, erreurs, page };
}

const zoneA = (url) => (ligne) => ligne.zones.some((z) => z.url === url);

test('the demo\'s web zone arrives as a "zones" event', { skip: sansBureau, timeout: 90000 }, async (t) => {
  const { app, client, erreurs, page } = demoSurveillee(t, ['--sans-navigation']);
  const etat = await attendre(client, 'etat', () => true, 10000);
  assert.equal(etat.confiance, true);
  const ligne = await attendre(client, 'zones', zoneA(page('accueil.html')), ARRIVEE_ZONE);
  assert.equal(ligne.pid, app.pid);
  assert.equal(ligne.zones.length, 1);
  assert.equal(ligne.zones[0].titre, 'Accueil — démo tarmilo');
  assert.match(ligne.zones[0].chemin, /^AXWindow « Démo tarmilo » › /);
  assert.equal(typeof ligne.passe.noeuds, 'number');
  assert.deepEqual(erreurs.map((e) => e.message), []);
  assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
});

test('a page change is a new "zones" event', { skip: sansBureau, timeout: 120000 }, async (t) => {
  const { client, erreurs, page } = demoSurveillee(t, ['--periode-ms', '2500']);
  await attendre(client, 'zones', zoneA(page('accueil.html')), ARRIVEE_ZONE);
  const suivante = await attendre(client, 'zones', (l) => l.zones.length === 1, 20000);
  assert.deepEqual([suivante.zones[0].url, suivante.zones[0].titre], [page('catalogue.html'), 'Catalogue « printemps »']);
  assert.deepEqual(erreurs.map((e) => e.message), []);
});

test('the demo killed: an "absent" event, and tarmilo goes on', { skip: sansBureau, timeout: 90000 }, async (t) => {
  const { app, client, erreurs, page } = demoSurveillee(t, ['--sans-navigation']);
  await attendre(client, 'zones', zoneA(page('accueil.html')), ARRIVEE_ZONE);
  const absent = attendre(client, 'absent', () => true, 10000);
  process.kill(-app.pid, 'SIGKILL');
  assert.deepEqual(await absent, { type: 'absent' });
  assert.equal(client.actif, true);
  assert.deepEqual(erreurs.map((e) => e.message), []);
  assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
});

test('panel following: "panneau" events, the panel present with its bar inside its window',
  { skip: sansBureau, timeout: 90000 }, async (t) => {
    const { app, client, erreurs } = demoSurveillee(t, ['--sans-navigation'], { suivrePanneau: true, pidApp: process.pid });
    const lignes = [];
    client.on('panneau', (l) => lignes.push(l));
    const ligne = await attendre(client, 'panneau', (l) => l.present && l.barre !== null && l.fenetre !== null, 40000);
    assert.equal(ligne.pid, app.pid);
    assert.ok(ligne.barre.w > 0 && ligne.barre.h > 0, JSON.stringify(ligne));
    // The bar lies inside the panel's window.
    assert.ok(ligne.barre.x >= ligne.fenetre.x && ligne.barre.x + ligne.barre.w <= ligne.fenetre.x + ligne.fenetre.w,
      JSON.stringify(ligne));
    // Before the panel is found, it is reported absent with nothing else.
    for (const l of lignes.filter((x) => !x.present)) {
      assert.deepEqual(l, { type: 'panneau', present: false, premierPlan: false, occulte: false, barre: null, fenetre: null, pid: null });
    }
    assert.deepEqual(erreurs.map((e) => e.message), []);
  });

test('listerFenetres on the desktop lists the demo\'s window', { skip: sansBureau, timeout: 90000 }, async (t) => {
  const { client, page, app } = demoSurveillee(t, ['--sans-navigation']);
  // Once tarmilo sees its zone, the demo's window is on screen.
  await attendre(client, 'zones', zoneA(page('accueil.html')), ARRIVEE_ZONE);
  const liste = await listerFenetres({ binaire: BINAIRE, schema });
  assert.equal(liste.type, 'fenetres');
  assert.equal(liste.version, '1');
  const fenetres = liste.fenetres.filter((f) => f.pid === app.pid);
  assert.ok(fenetres.length >= 1, JSON.stringify(liste));
  assert.ok(fenetres.every((f) => f.w > 0 && f.h > 0), JSON.stringify(fenetres));
});
