// tarmilo-vue (bin/vue.js): its command line, its end, the rules of its server against fake
// tarmilo binaries; then its page in Debian's Chromium (driven by puppeteer-core) while the real
// tarmilo watches the demo application on a headless desktop (scripts/session-headless, with
// TARMILO_BINAIRE and TARMILO_DEMO naming the two executables).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { request, createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { connect } from 'node:net';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { test } from 'node:test';
import { once } from 'node:events';

import { bundleDeLaDemo, demarrerGroupe, dossierTemporaire, identifiantUnique, script } from './aide.js';

const VUE = fileURLToPath(new URL('../bin/vue.js', import.meta.url));
// The screenshot of the page watching the demo: where TARMILO_CAPTURE_VUE says, else a file of
// the test's own.
const CAPTURE = process.env.TARMILO_CAPTURE_VUE ?? join(tmpdir(), `tarmilo-vue-${process.pid}.png`);
const CHROMIUM = '/usr/bin/chromium';
const BINAIRE = process.env.TARMILO_BINAIRE;
const DEMO = process.env.TARMILO_DEMO;

let puppeteer = null;
try {
  ({ default: puppeteer } = await import('puppeteer-core'));
} catch {
  // left out below, with the reason
}
const sansNavigateur = !puppeteer ? 'needs puppeteer-core (npm install in clients/node)'
  : !existsSync(CHROMIUM) ? `needs Chromium at ${CHROMIUM}` : false;
const sansBureau = sansNavigateur
  || (!BINAIRE || !DEMO || !process.env.DISPLAY ? 'needs TARMILO_BINAIRE, TARMILO_DEMO and a desktop (scripts/session-headless)' : false);

// The application registers on the accessibility bus in a second or two and a pass runs every
// 5 s: the first zone can take a pass period more than the start-up.
const ARRIVEE_ZONE = 40000;
const ADRESSE = /^http:\/\/127\.0\.0\.1:(\d+)\/\?jeton=([0-9a-f]{64})$/;
// What trust means, as the page says it: on Linux, the accessibility bus answers.
const CONFIANCE = process.platform === 'linux'
  ? { oui: "oui : le bus d'accessibilité (AT-SPI) répond", non: "non : le bus d'accessibilité (AT-SPI) ne répond pas" }
  : { oui: "oui : l'accès à l'accessibilité est accordé", non: "non : l'accès à l'accessibilité n'est pas accordé" };

// Every text that the watched application gives, put where a page would show it, and the
// traces a script of it would leave.
const TEXTES_HOSTILES = [
  '<img id="pirate-image" src="x" onerror="window.pirate = \'image\'">',
  '<script>window.pirate = "script"</script><b id="pirate-gras">gras</b>',
  '<svg onload="window.pirate = \'svg\'"><text id="pirate-svg">svg</text></svg>',
  '&lt;i&gt; &amp; « » 🎬',
];
const FENETRES_FAUSSES = {
  type: 'fenetres', version: '1', ms: 1,
  fenetres: [{ pid: 4242, app: TEXTES_HOSTILES[1], numero: 7, couche: 0, alpha: 1, x: 10, y: 20, w: 300, h: 200 }],
};

const citer = (l) => `'${JSON.stringify(l).replace(/'/g, "'\\''")}'`;

// A fake tarmilo: each `tarmilo fenetres` adds a line to the file "listages" and writes the next
// of `listes`, going round (a text is the message of an "erreur" line, with status 1); watching
// writes its arguments to the file "arguments", then the given lines, runs `ensuite` (shell),
// waits for the end of its standard input and writes the file "fini".
function fauxTarmilo(lignes = [{ type: 'etat', confiance: true, version: '1' }], { listes = [FENETRES_FAUSSES], ensuite = '' } = {}) {
  const dossier = dossierTemporaire();
  const listage = (l, i) => (typeof l === 'string'
    ? `  ${i}) printf '%s\\n' ${citer({ type: 'erreur', message: l })}; exit 1 ;;`
    : `  ${i}) printf '%s\\n' ${citer(l)}; exit 0 ;;`);
  const binaire = script(dossier, 'tarmilo', [
    'if [ "$1" = fenetres ]; then',
    `  n=$(cat "${dossier}/listages" 2>/dev/null | wc -l); echo >>"${dossier}/listages"`,
    `  case $((n % ${listes.length})) in`,
    ...listes.map(listage),
    '  esac',
    'fi',
    `printf '%s\\n' "$@" >"${dossier}/arguments"`,
    ...lignes.map((l) => `printf '%s\\n' ${citer(l)}`),
    ensuite,
    'cat >/dev/null',
    `: >"${dossier}/fini"`,
  ].join('\n'));
  return { binaire, dossier };
}

// How many times a fake tarmilo has listed the windows.
function listages(dossier) {
  return existsSync(join(dossier, 'listages')) ? readFileSync(join(dossier, 'listages'), 'utf8').length : 0;
}

/**
 * Starts tarmilo-vue with `args` and the given tarmilo binary; resolves once it has written its
 * address. Ended after the test by closing its standard input, then SIGKILL.
 */
async function demarrerVue(t, args, binaire, env = {}) {
  const vue = spawn(process.execPath, [VUE, ...args], {
    stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, TARMILO_BINAIRE: binaire, ...env },
  });
  const fin = new Promise((resoudre) => vue.once('close', (statut, signal) => resoudre({ statut, signal })));
  let stderr = '';
  vue.stderr.setEncoding('utf8');
  vue.stderr.on('data', (m) => { stderr += m; });
  t.after(async () => {
    vue.stdin.end();
    const delai = setTimeout(() => vue.kill('SIGKILL'), 10000);
    await fin;
    clearTimeout(delai);
  });
  const premiere = await new Promise((resoudre) => {
    const lignes = createInterface({ input: vue.stdout });
    lignes.once('line', resoudre);
    vue.once('close', () => resoudre(null));
  });
  return { vue, premiere, fin, stderr: () => stderr };
}

async function demarrerVueServie(t, args, binaire, env = {}) {
  const lancee = await demarrerVue(t, args, binaire, env);
  const trouve = ADRESSE.exec(lancee.premiere ?? '');
  assert.ok(trouve, `first line: ${lancee.premiere}; stderr: ${lancee.stderr()}`);
  return { ...lancee, adresse: lancee.premiere, port: Number(trouve[1]), jeton: trouve[2] };
}

// A plain HTTP GET of `chemin` on 127.0.0.1:port with the given Host header; resolves with the
// status, the headers and the first bytes of the body.
function obtenir(port, chemin, hote = `127.0.0.1:${port}`) {
  return new Promise((resoudre, rejeter) => {
    const req = request({ host: '127.0.0.1', port, path: chemin, headers: { Host: hote } }, (rep) => {
      let corps = '';
      rep.setEncoding('utf8');
      rep.on('data', (m) => {
        corps += m;
        if (rep.headers['content-type']?.startsWith('text/event-stream')) rep.destroy();
      });
      const rendre = () => resoudre({ statut: rep.statusCode, entetes: rep.headers, corps });
      rep.on('end', rendre);
      rep.on('close', rendre);
    });
    req.on('error', rejeter);
    req.end();
  });
}

function attendreFichier(chemin, delai = 10000) {
  const limite = Date.now() + delai;
  return new Promise((resoudre, rejeter) => {
    const voir = () => {
      if (existsSync(chemin)) resoudre();
      else if (Date.now() > limite) rejeter(new Error(`${chemin} did not appear within ${delai} ms`));
      else setTimeout(voir, 50);
    };
    voir();
  });
}

test('the first line is the address with a token; the options reach tarmilo unchanged', { timeout: 30000 }, async (t) => {
  const { binaire, dossier } = fauxTarmilo();
  const options = ['--bundle', 'a.b', '--bundle', 'c.d', '--intervalle', '700', '--suivre-panneau', '--pid-app', '12',
    '--inspecter', '--sans-evenements'];
  const { adresse, jeton } = await demarrerVueServie(t, options, binaire);
  assert.match(adresse, ADRESSE);
  await attendreFichier(join(dossier, 'arguments'));
  assert.deepEqual(readFileSync(join(dossier, 'arguments'), 'utf8').trim().split('\n'), options);
  // Another start, another token.
  const autre = await demarrerVueServie(t, [], fauxTarmilo().binaire);
  assert.notEqual(autre.jeton, jeton);
});

test('--port chooses the port; a port taken ends it with status 1', { timeout: 30000 }, async (t) => {
  const libre = await new Promise((resoudre) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resoudre(port));
    });
  });
  const { port } = await demarrerVueServie(t, ['--port', String(libre)], fauxTarmilo().binaire);
  assert.equal(port, libre);
  // Taken now: a second one on that port says so and ends.
  const { fin, premiere, stderr } = await demarrerVue(t, ['--port', String(libre)], fauxTarmilo().binaire);
  assert.equal(premiere, null);
  assert.deepEqual(await fin, { statut: 1, signal: null });
  assert.match(stderr(), /^tarmilo-vue : le serveur ne démarre pas : .*EADDRINUSE/);
});

test('wrong options: status 2 and a message, tarmilo\'s own for the values it refuses', { timeout: 30000 }, async (t) => {
  const cas = [
    { args: ['--exemple'], message: /^tarmilo-vue : option inconnue « --exemple » \(tarmilo-vue --help\)\n$/ },
    { args: ['--port'], message: /^tarmilo-vue : --port attend une valeur\n$/ },
    { args: ['--inspecter=1'], message: /^tarmilo-vue : --inspecter ne prend pas de valeur\n$/ },
    { args: ['--suivre-panneau', 'x'], message: /^tarmilo-vue : argument inattendu « x »\n$/ },
    { args: ['--exemple', '--help'], message: /^tarmilo-vue : option inconnue « --exemple »/ },
    { args: ['--intervalle', 'abc'], message: /^tarmilo-vue : --intervalle attend un nombre entier/ },
    { args: ['--port', '70000'], message: /^tarmilo-vue : --port attend un port/ },
    ...(BINAIRE ? [{ args: ['--intervalle', '0'], message: /tarmilo : --intervalle attend un nombre de ms/, binaire: BINAIRE }] : []),
  ];
  for (const c of cas) {
    const { fin, stderr } = await demarrerVue(t, c.args, c.binaire ?? fauxTarmilo().binaire);
    assert.deepEqual(await fin, { statut: 2, signal: null }, JSON.stringify(c.args));
    assert.match(stderr(), c.message);
  }
});

test('--help, -h and --version: their text on standard output, status 0, tarmilo not started', { timeout: 30000 }, async (t) => {
  const { binaire, dossier } = fauxTarmilo();
  const sortie = async (args) => {
    const vue = spawn(process.execPath, [VUE, ...args], { env: { ...process.env, TARMILO_BINAIRE: binaire } });
    let texte = '';
    let erreur = '';
    vue.stdout.on('data', (m) => { texte += m; });
    vue.stderr.on('data', (m) => { erreur += m; });
    const [statut] = await once(vue, 'close');
    assert.deepEqual({ statut, erreur }, { statut: 0, erreur: '' }, JSON.stringify(args));
    return texte;
  };
  const aide = await sortie(['--help']);
  assert.equal(await sortie(['-h']), aide);
  assert.equal(await sortie(['--bundle', 'a', '-h', '--exemple']), aide);
  assert.match(aide, /^usage : tarmilo-vue \[--port <n>\]/);
  // Every option it reads, and where its manual is.
  for (const option of ['--port', '--bundle', '--intervalle', '--suivre-panneau', '--pid-app', '--inspecter',
    '--sans-evenements', '--help', '-h', '--version']) {
    assert.ok(aide.includes(option), option);
  }
  const manuel = /^Manuel : (.*)$/m.exec(aide)?.[1];
  assert.ok(manuel && existsSync(manuel), aide);
  const { version } = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
  assert.equal(await sortie(['--version']), `tarmilo-vue ${version}\n`);
  assert.equal(existsSync(join(dossier, 'arguments')), false);
});

test('the end of standard input, SIGINT or SIGTERM end tarmilo-vue and tarmilo', { timeout: 30000 }, async (t) => {
  const facons = {
    'standard input': (vue) => vue.stdin.end(),
    SIGINT: (vue) => vue.kill('SIGINT'),
    SIGTERM: (vue) => vue.kill('SIGTERM'),
  };
  for (const [nom, finir] of Object.entries(facons)) {
    const { binaire, dossier } = fauxTarmilo();
    const { vue, fin, port, jeton } = await demarrerVueServie(t, [], binaire);
    await attendreFichier(join(dossier, 'arguments'));
    // An open event stream does not hold the end back.
    const flux = await obtenir(port, `/evenements?jeton=${jeton}`);
    assert.equal(flux.statut, 200, nom);
    finir(vue);
    assert.deepEqual(await fin, { statut: 0, signal: null }, nom);
    assert.ok(existsSync(join(dossier, 'fini')), `${nom}: tarmilo was not ended`);
  }
});

test('tarmilo ending by itself ends tarmilo-vue with status 1', { timeout: 30000 }, async (t) => {
  const { binaire } = fauxTarmilo();
  // The fake's watching ends at once: its standard input is already closed.
  const dossier = dossierTemporaire();
  const court = script(dossier, 'tarmilo', `[ "$1" = fenetres ] && exec "${binaire}" fenetres\nexit 0`);
  const { fin, stderr } = await demarrerVueServie(t, [], court);
  assert.deepEqual(await fin, { statut: 1, signal: null });
  assert.match(stderr(), /^tarmilo-vue : tarmilo s'est arrêté de lui-même/);
});

test('a tarmilo binary missing or not executable ends it with status 1 and why, before any address',
  { timeout: 30000 }, async (t) => {
    const dossier = dossierTemporaire();
    const texte = join(dossier, 'texte');
    writeFileSync(texte, '#!/bin/sh\n');
    const sansTarmilo = dossierTemporaire();
    const cas = [
      { binaire: join(dossier, 'absent'), message: `binaire tarmilo introuvable : ${join(dossier, 'absent')}` },
      { binaire: texte, message: `binaire tarmilo non exécutable : ${texte}` },
      { binaire: dossier, message: `binaire tarmilo non exécutable : ${dossier}` },
      // Neither $TARMILO_BINAIRE nor tarmilo on the PATH.
      { binaire: '', env: { PATH: sansTarmilo }, message: 'binaire tarmilo introuvable : pas de tarmilo exécutable dans le PATH' },
    ];
    for (const c of cas) {
      const { premiere, fin, stderr } = await demarrerVue(t, [], c.binaire, c.env);
      assert.equal(premiere, null, c.message);
      assert.deepEqual(await fin, { statut: 1, signal: null }, c.message);
      assert.equal(stderr(), `tarmilo-vue : ${c.message}\n`);
    }
    // tarmilo on the PATH, a file of that name without its execution bit before it: the one
    // that runs is used.
    const { binaire, dossier: dossierFaux } = fauxTarmilo();
    writeFileSync(join(sansTarmilo, 'tarmilo'), '#!/bin/sh\n');
    await demarrerVueServie(t, [], '', { PATH: `${sansTarmilo}:${dirname(binaire)}:${process.env.PATH}` });
    await attendreFichier(join(dossierFaux, 'arguments'));
  });

test('requests without the token, with a wrong one or another Host get 403; the right ones the page\'s files',
  { timeout: 30000 }, async (t) => {
    const { port, jeton } = await demarrerVueServie(t, [], fauxTarmilo().binaire);
    const autreJeton = jeton.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    for (const chemin of ['/', '/page.js', '/page.css', '/icone.svg', '/evenements', '/inconnu']) {
      const refus = [
        [`${chemin}`, `127.0.0.1:${port}`],
        [`${chemin}?jeton=`, `127.0.0.1:${port}`],
        [`${chemin}?jeton=${autreJeton}`, `127.0.0.1:${port}`],
        [`${chemin}?jeton=${jeton.slice(1)}`, `127.0.0.1:${port}`],
        [`${chemin}?jeton=${jeton}`, `attaquant.example:${port}`],
        [`${chemin}?jeton=${jeton}`, `127.0.0.1:${port + 1}`],
        [`${chemin}?jeton=${jeton}`, '127.0.0.1'],
        [`${chemin}?jeton=${jeton}`, `localhost.attaquant.example:${port}`],
      ];
      for (const [demande, hote] of refus) {
        const r = await obtenir(port, demande, hote);
        assert.equal(r.statut, 403, `${demande} Host: ${hote}`);
        assert.doesNotMatch(r.corps, /tarmilo-vue|EventSource|event:/, `${demande} Host: ${hote}`);
      }
    }
    const attendus = { '/': 'text/html', '/page.js': 'text/javascript', '/page.css': 'text/css', '/icone.svg': 'image/svg+xml', '/evenements': 'text/event-stream' };
    for (const [chemin, type] of Object.entries(attendus)) {
      for (const hote of [`127.0.0.1:${port}`, `localhost:${port}`]) {
        const r = await obtenir(port, `${chemin}?jeton=${jeton}`, hote);
        assert.equal(r.statut, 200, `${chemin} Host: ${hote}`);
        assert.ok(r.entetes['content-type'].startsWith(type), r.entetes['content-type']);
        const csp = r.entetes['content-security-policy'];
        assert.match(csp, /default-src 'none'/);
        assert.match(csp, /script-src 'self'(;|$)/);
        assert.doesNotMatch(csp, /unsafe|\*/);
      }
    }
    assert.equal((await obtenir(port, `/inconnu?jeton=${jeton}`)).statut, 404);
  });

// Waits until `condition()` holds, polling; a time-out fails with `quoi`.
async function attendreQue(condition, quoi, delai = 15000) {
  const limite = Date.now() + delai;
  while (!condition()) {
    if (Date.now() > limite) throw new Error(`${quoi} did not happen within ${delai} ms`);
    await pause(50);
  }
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The event stream read over a socket of its own: `recu()` is what came so far, `fin` settles
// when the connection closes.
function flux(port, jeton) {
  const socket = connect(port, '127.0.0.1');
  socket.write(`GET /evenements?jeton=${jeton} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  let recu = '';
  socket.setEncoding('utf8');
  socket.on('data', (m) => { recu += m; });
  socket.on('error', () => {});
  const fin = new Promise((r) => socket.once('close', r));
  return { socket, recu: () => recu, fin };
}

test('the windows are listed only while a page is open', { timeout: 60000 }, async (t) => {
  const { binaire, dossier } = fauxTarmilo();
  const { port, jeton } = await demarrerVueServie(t, [], binaire);
  await attendreFichier(join(dossier, 'arguments'));
  await pause(2500);
  assert.equal(listages(dossier), 0, 'listed with no page open');
  const page = flux(port, jeton);
  await attendreQue(() => listages(dossier) >= 2, 'two listings with a page open');
  await attendreQue(() => page.recu().includes('event: fenetres'), 'a listing sent to the page');
  page.socket.destroy();
  await pause(1500); // the listing under way, if any, ends
  const fermee = listages(dossier);
  await pause(2500);
  assert.equal(listages(dossier), fermee, 'listed after the last page closed');
  const autre = flux(port, jeton);
  await attendreQue(() => listages(dossier) > fermee, 'a listing once a page is open again');
  autre.socket.destroy();
});

test('a page that stops reading is dropped past a bound; connecting again, it gets the whole state',
  { timeout: 120000 }, async (t) => {
    // 3000 lines of 16 kB, far more than the bound and the sockets' buffers hold, then a last one.
    const remplissage = 'x'.repeat(16 * 1024);
    const lignes = Array.from({ length: 3000 }, (_, i) => JSON.stringify({ type: 'info', message: `${i} ${remplissage}` }));
    const ensuite = [
      'd=$(dirname "$0")',
      'while [ ! -e "$d/vas-y" ]; do sleep 0.05; done',
      'cat "$d/flot"',
      `printf '%s\\n' ${citer({ type: 'info', message: 'fin du flot' })}`,
      ': >"$d/flot-fini"',
    ].join('\n');
    const { binaire, dossier } = fauxTarmilo(undefined, { ensuite });
    writeFileSync(join(dossier, 'flot'), `${lignes.join('\n')}\n`);
    const { port, jeton } = await demarrerVueServie(t, [], binaire);
    const lente = flux(port, jeton);
    await attendreQue(() => lente.recu().includes('event: debut'), 'the first events');
    lente.socket.pause();
    writeFileSync(join(dossier, 'vas-y'), '');
    await attendreFichier(join(dossier, 'flot-fini'), 60000);
    await pause(1000);
    // Read at last, the stream ends: the server had closed it, before the last line.
    lente.socket.resume();
    const close = await Promise.race([lente.fin.then(() => true), pause(20000).then(() => false)]);
    assert.ok(close, `the stream that was not read is still open (${lente.recu().length} bytes read)`);
    assert.ok(!lente.recu().includes('fin du flot'), 'the page that did not read got every line');
    assert.ok(lente.recu().length < 40e6, `${lente.recu().length} bytes`);
    // Connecting again: the whole state, the journal's last line included.
    const revenue = flux(port, jeton);
    t.after(() => revenue.socket.destroy());
    await attendreQue(() => revenue.recu().includes('fin du flot'), 'the whole state again');
    assert.match(revenue.recu(), /event: debut\ndata: /);
  });

test('at most 8 pages at once: one more gets 503 until one closes', { timeout: 60000 }, async (t) => {
  const { port, jeton } = await demarrerVueServie(t, [], fauxTarmilo().binaire);
  const pages = Array.from({ length: 8 }, () => flux(port, jeton));
  t.after(() => pages.forEach((p) => p.socket.destroy()));
  for (const p of pages) await attendreQue(() => p.recu().includes('event: debut'), 'a page\'s first events');
  const refus = await obtenir(port, `/evenements?jeton=${jeton}`);
  assert.equal(refus.statut, 503);
  assert.equal(refus.corps, 'trop de pages ouvertes\n');
  pages[0].socket.destroy();
  await pages[0].fin;
  await pause(200);
  assert.equal((await obtenir(port, `/evenements?jeton=${jeton}`)).statut, 200);
});

// --- The page in Chromium

async function navigateur(t) {
  const nav = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  t.after(() => nav.close());
  return nav;
}

/**
 * The page of `adresse` in a new tab; every script error and every message about the
 * Content-Security-Policy on its console is kept in `fautes`. The page is `taille` (CSS px) large.
 */
async function ouvrir(nav, adresse, taille = { width: 1280, height: 1100 }) {
  const page = await nav.newPage();
  await page.setViewport(taille);
  const fautes = [];
  page.on('pageerror', (e) => fautes.push(`error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) fautes.push(`console: ${m.text()}`);
  });
  await page.goto(adresse);
  return { page, fautes };
}

// Texts of the elements matching `selecteur` on `page`.
function textes(page, selecteur) {
  return page.$$eval(selecteur, (elements) => elements.map((e) => e.textContent));
}

// Waits until some element matching `selecteur` has exactly the text `texte` (or one that
// begins with it, with `debut`); a time-out says what the page showed instead.
async function attendreTexte(page, selecteur, texte, delai = ARRIVEE_ZONE, debut = false) {
  try {
    await page.waitForFunction((s, x, d) => [...document.querySelectorAll(s)]
      .some((e) => (d ? e.textContent.startsWith(x) : e.textContent === x)),
    { timeout: delai, polling: 100 }, selecteur, texte, debut);
  } catch (e) {
    const vus = (await textes(page, selecteur)).map((x) => JSON.stringify(x.slice(0, 200)));
    throw new Error(`${e.message}: no ${selecteur} with ${JSON.stringify(texte.slice(0, 200))}; shown: ${vus.join(', ')}`);
  }
}

const TRACES = () => ({
  pirate: window.pirate ?? null,
  elements: document.querySelectorAll('[id^="pirate-"], img, script:not([src]), b, i').length,
});

test('texts of tarmilo\'s lines and window names from a fake tarmilo show as text, nothing of them runs',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const [a, b, c, d] = TEXTES_HOSTILES;
    const { binaire } = fauxTarmilo([
      { type: 'etat', confiance: true, version: '1' },
      { type: 'zones', pid: 99, zones: [{ titre: a, url: b, chemin: c }], passe: { noeuds: 12, ms: 3, tronque: true } },
      { type: 'diagnostic', noeuds: 8, ms: 2, tronque: false, fenetres: 1,
        arbre: [{ niv: 1, role: d, libelle: a, enfants: 1 }, { niv: 2, role: 'AXGroup', libelle: b, enfants: 0 }] },
      { type: 'info', message: c },
      { type: 'erreur', message: d },
    ]);
    const { adresse } = await demarrerVueServie(t, [], binaire);
    const nav = await navigateur(t);
    const { page, fautes } = await ouvrir(nav, adresse);
    await attendreTexte(page, '#zones td.titre', a, 10000);
    assert.deepEqual(await textes(page, '#zones td'), [a, b, c]);
    assert.deepEqual(await textes(page, '#cible'), ['pid 99']);
    assert.deepEqual(await textes(page, '#confiance'), [CONFIANCE.oui]);
    // The pass's figures: those of the later line, the diagnostic.
    const passe = await textes(page, '#passe dd');
    assert.match(passe[0], /^« diagnostic » à /);
    assert.deepEqual(passe.slice(1), ['8', '2 ms', 'non', '1']);
    // The outline nested: the level-2 entry inside the level-1 one.
    assert.deepEqual(await textes(page, '#diagnostic > li > .role'), [d]);
    assert.deepEqual(await textes(page, '#diagnostic > li > ul > li'), [`AXGroup « ${b} », 0 enfant(s)`]);
    assert.deepEqual((await textes(page, '#journal li .type')).sort(), ['erreur', 'info']);
    assert.ok((await textes(page, '#journal li')).some((x) => x.endsWith(c)));
    await attendreTexte(page, '#carte .fenetre-nom', b, 10000);
    assert.deepEqual(await page.evaluate(TRACES), { pirate: null, elements: 0 });
    assert.deepEqual(fautes, []);
  });

test('an "absent" line after a "zones" one: the page says "absent" and shows no zone', { skip: sansNavigateur, timeout: 60000 },
  async (t) => {
    const { binaire } = fauxTarmilo([
      { type: 'etat', confiance: false, version: '1' },
      { type: 'zones', pid: 99, zones: [{ titre: 'un', url: 'file:///un', chemin: 'AXWindow' }], passe: { noeuds: 1, ms: 0, tronque: false } },
      { type: 'absent' },
    ]);
    const { adresse } = await demarrerVueServie(t, [], binaire);
    const nav = await navigateur(t);
    const { page, fautes } = await ouvrir(nav, adresse);
    await attendreTexte(page, '#cible', 'absent', 10000);
    assert.deepEqual(await textes(page, '#zones tbody tr'), []);
    assert.deepEqual(await textes(page, '#confiance'), [CONFIANCE.non]);
    assert.deepEqual(fautes, []);
  });

// The numbers the browser gives the items of an ordered list: each its `value`, else the one
// before it plus one (minus one in a reversed list), from `start`; each with its message.
function numerosDuJournal(page) {
  return page.$eval('#journal', (ol) => {
    let n = ol.hasAttribute('start') ? ol.start : ol.reversed ? ol.children.length : 1;
    return [...ol.children].map((li) => {
      if (li.hasAttribute('value')) n = li.value;
      const numero = n;
      n += ol.reversed ? -1 : 1;
      return `${numero}. ${li.lastChild.textContent}`;
    });
  });
}

// Waits until the journal holds an entry of `message`.
function attendreEntree(page, message) {
  return page.waitForFunction((m) => [...document.querySelectorAll('#journal li')].some((li) => li.lastChild.textContent === m),
    { timeout: 10000, polling: 100 }, message);
}

test('the journal numbered forward, oldest first: each entry keeps its number past the 200 shown; the newest in view',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const entree = (n) => ({ type: n % 2 ? 'info' : 'erreur', message: `entrée ${n}` });
    const avant = Array.from({ length: 205 }, (_, i) => entree(i + 1));
    // Lines of other kinds between them: they are not in the journal, nor in its numbers.
    avant.splice(100, 0, { type: 'zones', pid: 9, zones: [], passe: { noeuds: 1, ms: 0, tronque: false } });
    const ensuite = [
      'd=$(dirname "$0")',
      'while [ ! -e "$d/vas-y" ]; do sleep 0.05; done',
      ...[206, 207, 208].map((n) => `printf '%s\\n' ${citer(entree(n))}`),
    ].join('\n');
    const { binaire, dossier } = fauxTarmilo([{ type: 'etat', confiance: true, version: '1' }, ...avant], { ensuite });
    const { adresse } = await demarrerVueServie(t, [], binaire);
    const nav = await navigateur(t);
    const { page, fautes } = await ouvrir(nav, adresse);
    const attendus = (premier, dernier) => Array.from({ length: dernier - premier + 1 },
      (_, i) => `${premier + i}. entrée ${premier + i}`);
    // The server keeps the last 200: the page opened later gets those, under their numbers.
    await attendreEntree(page, 'entrée 205');
    assert.deepEqual(await numerosDuJournal(page), attendus(6, 205));
    // Lines coming while the page is open go at the end, the oldest leave.
    writeFileSync(join(dossier, 'vas-y'), '');
    await attendreEntree(page, 'entrée 208');
    assert.deepEqual(await numerosDuJournal(page), attendus(9, 208));
    const defilement = await page.$eval('#journal', (ol) => ({ haut: ol.scrollTop, vu: ol.clientHeight, tout: ol.scrollHeight }));
    assert.ok(defilement.tout > defilement.vu, 'the journal holds in its box: the test shows nothing');
    assert.ok(defilement.haut + defilement.vu >= defilement.tout - 1, `the newest entry is not in view: ${JSON.stringify(defilement)}`);
    assert.deepEqual(fautes, []);
  });

test('the map from a fake tarmilo: windows and panel to scale, in front or not and covered or not in colour and words',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const nav = await navigateur(t);
    const barre = { x: 16, y: 26, w: 200, h: 30 };
    const fenetre = { x: 10, y: 20, w: 300, h: 200 };
    const cas = [
      { premierPlan: true, occulte: false, plan: ['premier-plan', 'panneau au premier plan'], barre: ['degagee', 'barre dégagée'] },
      { premierPlan: true, occulte: true, plan: ['premier-plan', 'panneau au premier plan'], barre: ['occultee', 'barre occultée'] },
      { premierPlan: false, occulte: false, plan: ['arriere-plan', 'panneau en arrière-plan'], barre: ['degagee', 'barre dégagée'] },
      { premierPlan: false, occulte: true, plan: ['arriere-plan', 'panneau en arrière-plan'], barre: ['occultee', 'barre occultée'] },
    ];
    for (const c of cas) {
      const { binaire } = fauxTarmilo([{ type: 'panneau', present: true, premierPlan: c.premierPlan, occulte: c.occulte, barre, fenetre, pid: 4242 }]);
      const { adresse } = await demarrerVueServie(t, [], binaire);
      const { page, fautes } = await ouvrir(nav, adresse);
      await page.waitForSelector('#carte rect.fenetre', { timeout: 10000 });
      await page.waitForSelector('#carte rect.barre', { timeout: 10000 });
      const dessin = await page.evaluate(() => {
        const rect = (e) => ['x', 'y', 'width', 'height'].map((n) => Number(e.getAttribute(n)));
        const classes = (s) => [...document.querySelector(s).classList].sort();
        return {
          fenetres: [...document.querySelectorAll('#carte rect.fenetre')].map(rect),
          panneau: rect(document.querySelector('#carte rect.panneau-fenetre')),
          barre: rect(document.querySelector('#carte rect.barre')),
          classesPanneau: classes('#carte rect.panneau-fenetre'),
          classesBarre: classes('#carte rect.barre'),
          mots: [...document.querySelectorAll('#carte .etiquette')].map((e) => e.textContent),
          resume: [...document.querySelectorAll('#resume-panneau .pastille')].map((e) => e.textContent),
        };
      });
      const r = (o) => [o.x, o.y, o.w, o.h];
      assert.deepEqual(dessin, {
        fenetres: [r(FENETRES_FAUSSES.fenetres[0])],
        panneau: r(fenetre),
        barre: r(barre),
        classesPanneau: ['panneau-fenetre', c.plan[0]].sort(),
        classesBarre: ['barre', c.barre[0]].sort(),
        mots: [c.plan[1], c.barre[1]],
        resume: [c.plan[1].replace('panneau ', ''), c.barre[1]],
      }, JSON.stringify(c));
      assert.deepEqual(fautes, []);
      await page.close();
    }
  });

// The demo's window and its dialog as the window listing gives them, the panel's line while
// the dialog covers the bar, and a window of another application.
const PRINCIPALE = { pid: 4242, app: 'principale', numero: 1, couche: 0, alpha: 1, x: 0, y: 0, w: 1000, h: 700 };
const DIALOGUE = { pid: 4242, app: 'dialogue', numero: 2, couche: 0, alpha: 1, x: 275, y: -37, w: 260, h: 120 };
const AUTRE = { pid: 5151, app: 'autre', numero: 3, couche: 0, alpha: 1, x: 100, y: 0, w: 400, h: 300 };
const PANNEAU_OCCULTE = { type: 'panneau', present: true, premierPlan: true, occulte: true,
  barre: { x: 6, y: 6, w: 799, h: 34 }, fenetre: { x: 0, y: 0, w: 1000, h: 700 }, pid: 4242 };
const listage = (...fenetres) => ({ type: 'fenetres', version: '1', ms: 1, fenetres });

// The environment of a tarmilo-vue on a screen of w × h: xwininfo answering for its root window
// as the X server does.
function ecranFaux({ w, h }) {
  const outils = dossierTemporaire();
  script(outils, 'xwininfo', `printf 'xwininfo: Window id: 0x3c7 (the root window)\\n  Width: ${w}\\n  Height: ${h}\\n'`);
  return { DISPLAY: ':4242', PATH: `${outils}:${process.env.PATH}` };
}

// What the map draws, back to front: the screen's edge, each window under its name, the panel's
// window and bar, the words; with the map's box and where each window's name is.
function dessinDeLaCarte(page) {
  return page.evaluate(() => [...document.querySelector('#carte').children].map((e) => {
    if (e.matches('g.groupe-fenetre')) {
      const nom = e.querySelector('.fenetre-nom');
      return { quoi: nom.textContent, nomY: Number(nom.getAttribute('y')) };
    }
    return { quoi: e.matches('rect.panneau-fenetre') ? 'panneau' : e.matches('rect.barre') ? 'barre' : e.getAttribute('class') };
  }));
}

const boiteDeLaCarte = (page) => page.$eval('#carte', (e) => e.getAttribute('viewBox'));

test('the map follows the stacking: a window over the bar is drawn over it, one behind under it; an unlisted panel over all',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const nav = await navigateur(t);
    const etiquettes = [{ quoi: 'etiquette etiquette-plan premier-plan' }, { quoi: 'etiquette etiquette-barre occultee' }];
    const cas = [
      { liste: [DIALOGUE, PRINCIPALE], ordre: ['principale', 'panneau', 'barre', 'dialogue'] },
      { liste: [PRINCIPALE, AUTRE], ordre: ['autre', 'principale', 'panneau', 'barre'] },
      { liste: [AUTRE], ordre: ['autre', 'panneau', 'barre'] },
    ];
    for (const c of cas) {
      const { binaire } = fauxTarmilo([PANNEAU_OCCULTE], { listes: [listage(...c.liste)] });
      const { adresse } = await demarrerVueServie(t, [], binaire, ecranFaux({ w: 1280, h: 1024 }));
      const { page, fautes } = await ouvrir(nav, adresse);
      await attendreTexte(page, '#resume-fenetres', `${c.liste.length} fenêtre(s) à l'écran`, 10000, true);
      await page.waitForSelector('#carte rect.barre.occultee', { timeout: 10000 });
      const dessin = await dessinDeLaCarte(page);
      assert.deepEqual(dessin.map((d) => d.quoi), ['ecran', ...c.ordre, ...etiquettes.map((e) => e.quoi)], c.ordre.join(' '));
      // Each name lies in the part of its window on the map: the dialog's top is off the screen.
      const [, y0] = (await boiteDeLaCarte(page)).split(' ').map(Number);
      for (const d of dessin.filter((x) => x.nomY !== undefined)) {
        const f = c.liste.find((x) => x.app === d.quoi);
        assert.equal(d.nomY, Math.max(f.y, y0) + 30, d.quoi);
      }
      assert.deepEqual(fautes, []);
      await page.close();
    }
  });

// Where the map and what it draws are on the page, in CSS px (their geometry, strokes left out;
// the windows by their number), and the room the map has: its section's content width and the
// viewport's height.
function placesSurLaPage(page) {
  return page.evaluate(() => {
    const place = (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left, y: r.top, droite: r.right, bas: r.bottom, w: r.width, h: r.height };
    };
    const section = document.querySelector('#ecran');
    const style = getComputedStyle(section);
    const bord = document.querySelector('#carte rect.ecran');
    return {
      carte: place(document.querySelector('#carte')),
      fenetres: Object.fromEntries([...document.querySelectorAll('#carte rect.fenetre')].map((e) => [e.dataset.numero, place(e)])),
      bord: bord && { ...place(bord), rectangle: ['x', 'y', 'width', 'height'].map((n) => Number(bord.getAttribute(n))) },
      section: place(section),
      largeur: section.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
      hauteur: document.documentElement.clientHeight,
    };
  });
}

test('the screen\'s edge is drawn at every size of the page, the map at the largest scale that fits its width and the window\'s height',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const nav = await navigateur(t);
    const proche = (a, b, quoi) => assert.ok(Math.abs(a - b) <= 1.5, `${quoi}: ${a} and ${b}`);
    // A screen as high as it is wide or nearly, the window's height sets the scale; one much
    // wider (two monitors side by side), the page's width does.
    for (const ecran of [{ w: 1280, h: 1024 }, { w: 3840, h: 1080 }]) {
      const coin = { pid: 5151, app: 'coin', numero: 4, couche: 0, alpha: 1, x: ecran.w - 400, y: ecran.h - 300, w: 400, h: 300 };
      const { binaire } = fauxTarmilo(undefined, { listes: [listage(PRINCIPALE, coin)] });
      const { adresse } = await demarrerVueServie(t, [], binaire, ecranFaux(ecran));
      const { page, fautes } = await ouvrir(nav, adresse, { width: 1280, height: 900 });
      await attendreTexte(page, '#resume-fenetres', '2 fenêtre(s) à l\'écran', 10000, true);
      for (const taille of [{ width: 1280, height: 900 }, { width: 1920, height: 1080 }]) {
        if (taille.width !== page.viewport().width) {
          const redimensionnee = page.evaluate(() => new Promise((r) => { window.addEventListener('resize', r, { once: true }); }));
          await page.setViewport(taille);
          await redimensionnee;
        }
        const quoi = `screen ${ecran.w} × ${ecran.h}, page ${taille.width} × ${taille.height}`;
        const places = await placesSurLaPage(page);
        const { carte, bord, section, largeur, hauteur } = places;
        const [principale, autre] = [places.fenetres[PRINCIPALE.numero], places.fenetres[coin.numero]];
        // The window at (0, 0) at the map's top left corner, the one at the screen's bottom right
        // corner at the map's: nothing around the screen.
        proche(principale.x, carte.x, `${quoi}, left of the window at x = 0`);
        proche(principale.y, carte.y, `${quoi}, top of the window at y = 0`);
        proche(autre.droite, carte.droite, `${quoi}, right of the window at the screen's right`);
        proche(autre.bas, carte.bas, `${quoi}, bottom of the window at the screen's bottom`);
        assert.ok(bord, `${quoi}: no edge of the screen on the map`);
        assert.deepEqual(bord.rectangle, [0, 0, ecran.w, ecran.h], quoi);
        for (const cote of ['x', 'y', 'droite', 'bas']) proche(bord[cote], carte[cote], `${quoi}, the edge's ${cote}`);
        // One scale for both axes, the largest at which the map fits: as wide as its section,
        // or its section as high as the window.
        const echelle = bord.w / ecran.w;
        proche(bord.h, ecran.h * echelle, `${quoi}, the height at the scale of the width`);
        const vu = JSON.stringify({ bord, section, largeur, hauteur });
        assert.ok(bord.w <= largeur + 1.5 && section.h <= hauteur + 1.5, `${quoi}: the map does not fit (${vu})`);
        assert.ok(Math.abs(bord.w - largeur) <= 1.5 || Math.abs(section.h - hauteur) <= 1.5, `${quoi}: the map could be larger (${vu})`);
      }
      assert.deepEqual(fautes, []);
      await page.close();
    }
  });

// The map's box, read every 100 ms for `duree` ms.
async function boitesPendant(page, duree) {
  const vues = new Set();
  for (const fin = Date.now() + duree; Date.now() < fin; await pause(100)) vues.add(await boiteDeLaCarte(page));
  return [...vues];
}

test('the map\'s scale is the screen\'s, and holds while a dialog opens and closes; without the screen it never shrinks',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const nav = await navigateur(t);
    const cas = [
      { env: ecranFaux({ w: 1600, h: 900 }), boites: ['0 0 1600 900'] },
      // No display: the box of every rectangle seen, the dialog's top included, with a margin.
      { env: { DISPLAY: '' }, boites: ['-20 -57 1040 777'] },
    ];
    for (const c of cas) {
      const { binaire, dossier } = fauxTarmilo([PANNEAU_OCCULTE], { listes: [listage(DIALOGUE, PRINCIPALE), listage(PRINCIPALE)] });
      const { adresse } = await demarrerVueServie(t, [], binaire, c.env);
      const { page, fautes } = await ouvrir(nav, adresse);
      await attendreTexte(page, '#resume-fenetres', '2 fenêtre(s) à l\'écran', 10000, true);
      const avant = listages(dossier);
      assert.deepEqual(await boitesPendant(page, 3500), c.boites, JSON.stringify(c.env));
      assert.ok(listages(dossier) >= avant + 2, 'the dialog did not come and go');
      assert.deepEqual(fautes, []);
      await page.close();
    }
  });

test('the listing\'s time is that of the last listing, changed or not; an empty map says why',
  { skip: sansNavigateur, timeout: 60000 }, async (t) => {
    const nav = await navigateur(t);
    const { adresse } = await demarrerVueServie(t, [], fauxTarmilo().binaire);
    const { page } = await ouvrir(nav, adresse);
    await attendreTexte(page, '#resume-fenetres', '1 fenêtre(s) à l\'écran', 10000, true);
    const premiere = (await textes(page, '#resume-fenetres'))[0];
    assert.match(premiere, /^1 fenêtre\(s\) à l'écran, listées à \d\d:\d\d:\d\d$/);
    await page.waitForFunction((x) => document.querySelector('#resume-fenetres').textContent !== x,
      { timeout: 5000, polling: 100 }, premiere);
    await page.close();

    const cas = [
      { listes: ['pas de session graphique (essai)'], raison: 'pas de bureau à lister : pas de session graphique (essai)' },
      { listes: [listage()], raison: 'aucune fenêtre à l\'écran' },
    ];
    for (const c of cas) {
      const { adresse: autre } = await demarrerVueServie(t, [], fauxTarmilo(undefined, { listes: c.listes }).binaire);
      const vide = await ouvrir(nav, autre);
      await attendreTexte(vide.page, '#carte .carte-vide', c.raison, 10000);
      assert.deepEqual(await textes(vide.page, '#carte > :not(rect.ecran)'), [c.raison]);
      assert.deepEqual(vide.fautes, []);
      await vide.page.close();
    }
  });

test('an address breaks at its separators, never inside a word', { skip: sansNavigateur, timeout: 60000 }, async (t) => {
  const url = 'file:///tmp/tarmiloNodeXsvC6/Essai.app/Contents/Resources/catalogueDuPrintemps.html?rubrique=jardin&page=12#haut';
  const { binaire } = fauxTarmilo([{ type: 'zones', pid: 9, zones: [{ titre: 't', url, chemin: 'AXWindow' }], passe: { noeuds: 1, ms: 0, tronque: false } }]);
  const { adresse } = await demarrerVueServie(t, [], binaire);
  const nav = await navigateur(t);
  const { page } = await ouvrir(nav, adresse);
  await attendreTexte(page, '#zones td.adresse', url, 10000);
  // Where each line of the cell starts, in characters of the address.
  const debuts = await page.$eval('#zones td.adresse .texte', (div) => {
    const trouves = [];
    let index = 0;
    let haut = null;
    const marcheur = document.createTreeWalker(div, NodeFilter.SHOW_TEXT);
    for (let n; (n = marcheur.nextNode());) {
      for (let i = 0; i < n.length; i += 1, index += 1) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 1);
        const y = r.getBoundingClientRect().top;
        if (haut !== null && y > haut + 1) trouves.push(index);
        haut = y;
      }
    }
    return trouves;
  });
  assert.ok(debuts.length >= 1, 'the address fits on one line: the test shows nothing');
  for (const d of debuts) assert.match(url[d - 1], /[/?&=#]/, `a line starts with ${url.slice(d, d + 12)}`);
});

// The demo from a bundle of its own (its home page replaced by `accueil` when given), and
// tarmilo-vue watching it with `options`; the page open in Chromium.
async function demoVue(t, argsDemo, options = [], accueil = undefined) {
  const identifiant = identifiantUnique('vue');
  const { executable, ressources } = bundleDeLaDemo(DEMO, dossierTemporaire(), identifiant);
  if (accueil !== undefined) writeFileSync(join(ressources, 'accueil.html'), accueil);
  const app = demarrerGroupe(t, executable, argsDemo);
  const { adresse } = await demarrerVueServie(t, ['--bundle', identifiant, ...options], BINAIRE);
  const nav = await navigateur(t);
  const { page, fautes } = await ouvrir(nav, adresse);
  const adresseDe = (nom) => pathToFileURL(join(ressources, nom)).href;
  return { app, page, fautes, adresseDe };
}

test('the demo watched: its zone, trust and pid; a page change arrives without reload; a screenshot',
  { skip: sansBureau, timeout: 150000 }, async (t) => {
    const { app, page, fautes, adresseDe } = await demoVue(t, ['--periode-ms', '4000'], ['--suivre-panneau']);
    await attendreTexte(page, '#zones td.titre', 'Accueil — démo tarmilo', ARRIVEE_ZONE + 15000);
    assert.deepEqual(await textes(page, '#zones td.adresse'), [adresseDe('accueil.html')]);
    assert.match((await textes(page, '#zones td.chemin'))[0], /^AXWindow « Démo tarmilo » › /);
    assert.deepEqual(await textes(page, '#confiance'), [CONFIANCE.oui]);
    assert.deepEqual(await textes(page, '#cible'), [`pid ${app.pid}`]);
    assert.match((await textes(page, '#passe dd'))[0], /^« zones » à /);
    // The page is the same document all along: a mark left on it stays.
    await page.evaluate(() => { window.memeDocument = true; });
    await attendreTexte(page, '#zones td.titre', 'Catalogue « printemps »', 30000);
    assert.deepEqual(await textes(page, '#zones td.adresse'), [adresseDe('catalogue.html')]);
    assert.equal(await page.evaluate(() => window.memeDocument), true);
    // The map: the demo's window under its name, the panel's bar over it.
    await page.waitForSelector(`#carte rect.fenetre[data-pid="${app.pid}"]`, { timeout: 20000 });
    await page.waitForSelector('#carte rect.barre', { timeout: 20000 });
    await attendreTexte(page, '#carte .fenetre-nom', 'tarmilo-demo', 10000);
    await page.screenshot({ path: CAPTURE, fullPage: true });
    assert.ok(readFileSync(CAPTURE).subarray(1, 4).toString() === 'PNG', `no PNG at ${CAPTURE}`);
    assert.deepEqual(fautes, []);
  });

test('the demo\'s hostile titles show as text and run nothing', { skip: sansBureau, timeout: 150000 }, async (t) => {
  const titres = [...TEXTES_HOSTILES, `${'L'.repeat(300000)}fin`];
  // The page goes round the titles, one every 1.5 s; "<" written \u003c so that no title ends
  // its script element.
  const accueil = '<!doctype html><html><head><meta charset="utf-8"><title>départ</title></head><body><p>essai</p>'
    + `<script>var T = ${JSON.stringify(titres).replaceAll('<', '\\u003c')}; var i = 0;\n`
    + 'setInterval(function () { document.title = T[i]; i = (i + 1) % T.length; }, 1500);</script></body></html>\n';
  const { page, fautes } = await demoVue(t, ['--sans-navigation'], [], accueil);
  for (const titre of titres) {
    await attendreTexte(page, '#zones td.titre', titre, ARRIVEE_ZONE + 15000);
    assert.deepEqual(await page.evaluate(TRACES), { pirate: null, elements: 0 }, titre.slice(0, 80));
  }
  assert.deepEqual(fautes, []);
});

// The window of `pid` named `nom` (xdotool, in decimal as the window listing gives it).
function fenetreX(pid, nom) {
  return execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid), '--name', nom],
    { encoding: 'utf8', timeout: 15000 }).trim().split('\n')[0];
}

function attributsDe(page, selecteur) {
  return page.$eval(selecteur, (e) => Object.fromEntries(['x', 'y', 'width', 'height'].map((n) => [n, Number(e.getAttribute(n))])));
}

// Whether the map draws a window of `pid` other than `principale` over the panel's bar.
function dialogueSurLaBarre(pid, principale) {
  const dessins = [...document.querySelector('#carte').children];
  const barre = dessins.findIndex((e) => e.matches('rect.barre'));
  return barre >= 0 && dessins.slice(barre + 1)
    .some((e) => e.querySelector?.(`rect.fenetre[data-pid="${pid}"]:not([data-numero="${principale}"])`));
}

test('the map: the demo\'s dialog over the bar shows it covered, drawn over it, at the same scale; a moved window moves on the map',
  { skip: sansBureau, timeout: 150000 }, async (t) => {
    const { app, page, fautes } = await demoVue(t, ['--sans-navigation'], ['--suivre-panneau']);
    await page.waitForSelector('#carte rect.barre.degagee', { timeout: ARRIVEE_ZONE });
    assert.deepEqual(await textes(page, '#carte .etiquette-barre'), ['barre dégagée']);
    const numero = fenetreX(app.pid, 'Démo tarmilo');
    await page.waitForSelector(`#carte rect.fenetre[data-numero="${numero}"]`, { timeout: 15000 });
    const boite = await boiteDeLaCarte(page);

    process.kill(app.pid, 'SIGUSR1');
    await page.waitForSelector('#carte rect.barre.occultee', { timeout: 15000 });
    assert.deepEqual(await textes(page, '#carte .etiquette-barre'), ['barre occultée']);
    assert.match(await page.$eval('#resume-panneau', (e) => e.textContent), /barre occultée/);
    await page.waitForFunction(dialogueSurLaBarre, { timeout: 15000, polling: 100 }, app.pid, numero);
    assert.equal(await boiteDeLaCarte(page), boite);
    process.kill(app.pid, 'SIGUSR1');
    await page.waitForSelector('#carte rect.barre.degagee', { timeout: 15000 });
    await page.waitForFunction((pid, n) => !document.querySelector(`#carte rect.fenetre[data-pid="${pid}"]:not([data-numero="${n}"])`),
      { timeout: 15000, polling: 100 }, app.pid, numero);
    assert.equal(await boiteDeLaCarte(page), boite);

    const selecteur = `#carte rect.fenetre[data-numero="${numero}"]`;
    await page.waitForSelector(selecteur, { timeout: 15000 });
    const avant = await attributsDe(page, selecteur);
    const barreAvant = await attributsDe(page, '#carte rect.barre');
    const cible = { x: avant.x + 140, y: avant.y + 90 };
    execFileSync('xdotool', ['windowmove', numero, String(cible.x), String(cible.y)]);
    await page.waitForFunction((s, x, y) => {
      const e = document.querySelector(s);
      return e && Number(e.getAttribute('x')) === x && Number(e.getAttribute('y')) === y;
    }, { timeout: 15000, polling: 100 }, selecteur, cible.x, cible.y);
    assert.deepEqual(await attributsDe(page, selecteur), { ...avant, ...cible });
    // The panel's bar follows its window.
    await page.waitForFunction((x) => Number(document.querySelector('#carte rect.barre')?.getAttribute('x')) === x,
      { timeout: 15000, polling: 100 }, barreAvant.x + 140);
    assert.deepEqual(fautes, []);
  });
