// The client from both module systems: `import` and `require` of the package's names (the
// package refers to itself through its "exports") give the very same objects, so that a
// TarmiloErreur or a Tarmilo is one class whichever way a program loads it.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const require = createRequire(import.meta.url);

// A Node before 20.19 and 22.12 cannot require() an ES module; a newer one is made to behave so.
const SANS_REQUIRE_ESM = process.allowedNodeEnvironmentFlags.has('--no-experimental-require-module')
  ? ['--no-experimental-require-module'] : [];

for (const nom of ['tarmilo', 'tarmilo/schema']) {
  test(`import('${nom}') and require('${nom}') give the same objects`, async () => {
    const { default: parDefaut, ...importes } = await import(nom);
    const { default: requisParDefaut, ...requis } = require(nom);
    assert.ok(Object.keys(requis).length > 0, `require('${nom}') gives nothing`);
    assert.deepEqual(Object.keys(importes).sort(), Object.keys(requis).sort());
    for (const [cle, valeur] of Object.entries(requis)) assert.equal(importes[cle], valeur, cle);
    assert.equal(parDefaut, requisParDefaut);
  });
}

test('the default export is the Tarmilo class, from both', async () => {
  const { default: parDefaut, Tarmilo } = await import('tarmilo');
  assert.equal(typeof Tarmilo, 'function');
  assert.equal(parDefaut, Tarmilo);
  assert.equal(require('tarmilo').default, Tarmilo);
});

test('require() loads the client and its schema module in a Node that cannot require() ES modules', async () => {
  const lire = "console.log(JSON.stringify(['tarmilo', 'tarmilo/schema'].map((n) => Object.keys(require(n)).sort())))";
  const { stdout } = await promisify(execFile)(process.execPath, [...SANS_REQUIRE_ESM, '-e', lire],
    { cwd: fileURLToPath(new URL('.', import.meta.url)), timeout: 20000 });
  const importes = [await import('tarmilo'), await import('tarmilo/schema')].map((m) => Object.keys(m).sort());
  assert.deepEqual(JSON.parse(stdout), importes);
});
