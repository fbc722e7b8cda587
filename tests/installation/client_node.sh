#!/usr/bin/env bash
# The Node client as a user gets it: `npm pack` in clients/node, the tarball installed with npm
# into two fresh projects outside the repository (`npm init -y`, its dependency from the
# registry), one CommonJS and one of ES modules; in each, require('tarmilo') or import
# 'tarmilo' works, checks its options and checks lines against the schema the package ships,
# and TypeScript checks a consumer with the package's declarations alone (no @types/node), and
# one with @types/node too; the tarmilo-vue command serves its page.
#   client_node.sh CLIENT_DIR
set -euo pipefail
client=$1
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
echec() { echo "$*" >&2; exit 1; }

(cd "$client" && npm pack --silent --pack-destination "$dossier" >/dev/null)
paquets=("$dossier"/tarmilo-*.tgz)
[ ${#paquets[@]} -eq 1 ] && [ -f "${paquets[0]}" ] || echec "npm pack made no single tarball: ${paquets[*]}"

# A fresh project of npm init -y in $dossier/NAME, of module type TYPE, the package installed.
nouveau_projet() {
  mkdir "$dossier/$1"
  (cd "$dossier/$1" && npm init -y >/dev/null && npm pkg set type="$2" \
    && npm install --silent --no-audit --no-fund "${paquets[0]}") || echec "npm install of ${paquets[0]} into a $2 project failed"
}
nouveau_projet commonjs commonjs
nouveau_projet module module
projet="$dossier/module"
installe="$projet/node_modules/tarmilo"
[ -f "$installe/tarmilo.schema.json" ] || echec "the installed package ships no schema"
[ ! -e "$installe/vue.png" ] || echec "the package ships vue.png, which only the source tree's READMEs show"
# Every picture and file its README links to by a relative path is in the package.
liens=$(grep -oE '\]\([^)#:]+\)' "$installe/README.md" | sed 's/^](//; s/)$//')
[ -n "$liens" ] || echec "the installed README links to no file: this check sees nothing"
for lien in $liens; do
  [ -f "$installe/$lien" ] || echec "the installed README links to $lien, which the package does not hold"
done

# A tarmilo that writes a line the schema refuses and a valid one, then waits for the end of
# its standard input as the real one does.
cat >"$dossier/tarmilo" <<'FIN'
#!/bin/sh
printf '%s\n' '{"type":"absent","pid":1}' '{"type":"absent"}'
cat >/dev/null
FIN
chmod +x "$dossier/tarmilo"

# The checks of the installed client, given what a project's module system loaded.
cat >"$dossier/controles.cjs" <<'FIN'
const assert = require('node:assert/strict');

module.exports = async function controler(tarmilo, schemaDuPaquet, cheminSchema, binaire) {
  const { Tarmilo, TarmiloErreur, lireSchema, valider } = tarmilo;
  const schema = lireSchema(cheminSchema);
  assert.deepEqual(valider(schema, { type: 'etat', confiance: true, version: '1' }), []);
  assert.deepEqual(schemaDuPaquet.creerValidateur(schema)({ type: 'etat', confiance: 'oui', version: '1' }),
    ['/confiance : string au lieu de boolean']);

  // A mistake in the call throws at once (a client that started anyway finds no binary).
  for (const options of [{ frobnicate: true }, { suivrePanneau: 'yes' }, { delaiArret: 'x' }, { bundles: [] }]) {
    assert.throws(() => tarmilo.lancer({ binaire: '/nonexistent/tarmilo', ...options }), TypeError, JSON.stringify(options));
  }

  // The client's own search for the schema finds the package's copy.
  const client = new Tarmilo({ binaire });
  const erreurs = [];
  client.on('error', (e) => erreurs.push(e));
  const absent = await new Promise((resoudre) => client.once('absent', resoudre));
  assert.deepEqual(absent, { type: 'absent' });
  assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
  assert.ok(erreurs.every((e) => e instanceof TarmiloErreur));
  assert.deepEqual(erreurs.map((e) => [e.code, e.erreurs]), [['LIGNE_INVALIDE', ['/pid : membre non prévu']]]);
};
FIN
cat >"$dossier/commonjs/essai.js" <<'FIN'
require('../controles.cjs')(require('tarmilo'), require('tarmilo/schema'), require.resolve('tarmilo/tarmilo.schema.json'),
  process.argv[2]).catch((e) => { console.error(e); process.exitCode = 1; });
FIN
cat >"$dossier/module/essai.js" <<'FIN'
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import Tarmilo, * as tarmilo from 'tarmilo';
import * as schema from 'tarmilo/schema';
import controler from '../controles.cjs';

assert.equal(Tarmilo, tarmilo.Tarmilo);
await controler(tarmilo, schema, createRequire(import.meta.url).resolve('tarmilo/tarmilo.schema.json'), process.argv[2]);
FIN
# A Node before 20.19 and 22.12 cannot require() an ES module: a newer one is made to behave so.
sans_require_esm=()
node --no-experimental-require-module -e '' 2>/dev/null && sans_require_esm=(--no-experimental-require-module)
(cd "$dossier/commonjs" && node "${sans_require_esm[@]}" essai.js "$dossier/tarmilo") \
  || echec "the installed client fails its checks in a CommonJS project"
(cd "$dossier/module" && node essai.js "$dossier/tarmilo") || echec "the installed client fails its checks in an ES module project"

# A TypeScript consumer in each project, with the declarations of the package alone: the
# project has no @types/node and its settings name no "types". What the declarations refuse
# is marked, so that declarations that take anything fail too.
corps_ts="
const client: tarmilo.Tarmilo = tarmilo.lancer({ bundles: ['org.exemple'], intervalle: 250, env: { LANG: 'C' } });
client.on('zones', (l: tarmilo.LigneZones) => l.zones.map((z) => z.url.length));
client.on('error', (e) => e.code === 'FIN_INATTENDUE' && e.signal?.startsWith('SIG'));
export const fin: Promise<tarmilo.Fin> = client.arreter();
export const erreurs: string[] = schema.valider(true, 1);
// @ts-expect-error an option of the wrong name
tarmilo.lancer({ frobnicate: true });
// @ts-expect-error an option of the wrong type
tarmilo.lancer({ suivrePanneau: 'yes' });
"
printf '%s\n' "import tarmilo = require('tarmilo');" "import schema = require('tarmilo/schema');" "$corps_ts" \
  >"$dossier/commonjs/consommateur.ts"
printf '%s\n' "import Tarmilo, * as tarmilo from 'tarmilo';" "import * as schema from 'tarmilo/schema';" "$corps_ts" \
  "export const parDefaut: tarmilo.Tarmilo = new Tarmilo();" >"$dossier/module/consommateur.ts"
for type in commonjs module; do
  [ ! -e "$dossier/$type/node_modules/@types/node" ] || echec "the $type project has @types/node: this check proves nothing"
  echo '{ "compilerOptions": { "module": "nodenext", "lib": ["es2022"], "strict": true, "noEmit": true }, "files": ["consommateur.ts"] }' \
    >"$dossier/$type/tsconfig.json"
  (cd "$dossier/$type" && npx --yes --package typescript@7 tsc -p .) || echec "TypeScript refuses the package's declarations in a $type project"
done

# With @types/node as well, a Tarmilo is an EventEmitter of Node's to the compiler, as it is at
# run time: events.once() takes it.
cat >"$dossier/module/emetteur.ts" <<'FIN'
import { EventEmitter, once } from 'node:events';
import { lancer } from 'tarmilo';

const client = lancer({ env: process.env, schema: new URL('file:///tarmilo.schema.json') });
export const emetteur: EventEmitter = client;
export const fin: Promise<unknown[]> = once(client, 'fin');
FIN
echo '{ "compilerOptions": { "module": "nodenext", "strict": true, "noEmit": true, "types": ["node"] }, "files": ["emetteur.ts"] }' \
  >"$dossier/module/tsconfig.node.json"
(cd "$dossier/module" && npm install --silent --no-audit --no-fund @types/node@20 \
  && npx --yes --package typescript@7 tsc -p tsconfig.node.json) || echec "TypeScript with @types/node refuses a Tarmilo as an EventEmitter"

# tarmilo-vue from the package's bin: its address first, its page with the token and a 403
# without, and its end with its standard input.
cat >"$projet/vue.mjs" <<'FIN'
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

const vue = spawn('node_modules/.bin/tarmilo-vue', [], {
  env: { ...process.env, TARMILO_BINAIRE: process.argv[2] }, stdio: ['pipe', 'pipe', 'inherit'],
});
const [adresse] = await once(createInterface({ input: vue.stdout }), 'line');
assert.match(adresse, /^http:\/\/127\.0\.0\.1:\d+\/\?jeton=[0-9a-f]+$/);
assert.equal((await fetch(adresse)).status, 200);
assert.equal((await fetch(new URL('/', adresse))).status, 403);
vue.stdin.end();
const [statut] = await once(vue, 'exit');
assert.equal(statut, 0);
FIN
(cd "$projet" && node vue.mjs "$dossier/tarmilo") || echec "the installed tarmilo-vue fails its checks"
