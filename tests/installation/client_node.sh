#!/usr/bin/env bash
# The Node client as a user gets it: `npm pack` in clients/node, the tarball installed with npm
# into a project outside the repository (its dependency from the registry); there,
# import('tarmilo') works and checks lines against the schema the package ships, and the
# tarmilo-vue command serves its page.
#   client_node.sh CLIENT_DIR
set -euo pipefail
client=$1
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
echec() { echo "$*" >&2; exit 1; }

(cd "$client" && npm pack --silent --pack-destination "$dossier" >/dev/null)
paquets=("$dossier"/tarmilo-*.tgz)
[ ${#paquets[@]} -eq 1 ] && [ -f "${paquets[0]}" ] || echec "npm pack made no single tarball: ${paquets[*]}"

projet="$dossier/projet"
mkdir "$projet"
echo '{ "name": "essai-installation", "private": true }' >"$projet/package.json"
(cd "$projet" && npm install --silent --no-audit --no-fund "${paquets[0]}") || echec "npm install of ${paquets[0]} failed"
installe="$projet/node_modules/tarmilo"
[ -f "$installe/tarmilo.schema.json" ] || echec "the installed package ships no schema"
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

cat >"$projet/essai.mjs" <<'FIN'
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { Tarmilo, lireSchema, valider } = await import('tarmilo');
const { creerValidateur } = await import('tarmilo/schema');

const schema = lireSchema(createRequire(import.meta.url).resolve('tarmilo/tarmilo.schema.json'));
assert.deepEqual(valider(schema, { type: 'etat', confiance: true, version: '1' }), []);
assert.deepEqual(creerValidateur(schema)({ type: 'etat', confiance: 'oui', version: '1' }),
  ['/confiance : string au lieu de boolean']);

// The client's own search for the schema finds the package's copy.
const client = new Tarmilo({ binaire: process.argv[2] });
const erreurs = [];
client.on('error', (e) => erreurs.push(e));
const absent = await new Promise((resoudre) => client.once('absent', resoudre));
assert.deepEqual(absent, { type: 'absent' });
assert.deepEqual(await client.arreter(), { statut: 0, signal: null });
assert.deepEqual(erreurs.map((e) => [e.code, e.erreurs]), [['LIGNE_INVALIDE', ['/pid : membre non prévu']]]);
FIN
(cd "$projet" && node essai.mjs "$dossier/tarmilo") || echec "the installed client fails its checks"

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
