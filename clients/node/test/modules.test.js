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

// The names of a module's exports, its ES module's default export left out.
const noms = (module) => Object.keys(module).filter((n) => n !== 'default').sort();

for (const nom of ['tarmilo', 'tarmilo/schema']) {
  test(`import('${nom}') and require('${nom}') give the same objects`, async () => {
    const importe = await import(nom);
    const requis = require(nom);
    assert.ok(noms(requis).length > 0, `require('${nom}') gives nothing`);
    assert.deepEqual(noms(importe), noms(requis));
    for (const cle of noms(requis)) assert.equal(importe[cle], requis[cle], cle);
  });
}

test('the default export of the ES module is the Tarmilo class', async () => {
  const { default: parDefaut, Tarmilo } = await import('tarmilo');
  assert.equal(typeof Tarmilo, 'function');
  assert.equal(parDefaut, Tarmilo);
});

test('require() loads the client and its schema module in a Node that cannot require() ES modules', async () => {
  const lire = "console.log(JSON.stringify(['tarmilo', 'tarmilo/schema'].map((n) => Object.keys(require(n)).sort())))";
  const { stdout } = await promisify(execFile)(process.execPath, [...SANS_REQUIRE_ESM, '-e', lire],
    { cwd: fileURLToPath(new URL('.', import.meta.url)), timeout: 20000 });
  const importes = [await import('tarmilo'), await import('tarmilo/schema')].map(noms);
  assert.deepEqual(JSON.parse(stdout), importes);
});
