// What the client's tests share: bounded waits on events, fake tarmilo binaries, and copies of
// the demo application's bundle under identifiers of their own.
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, cpSync, linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export const SCHEMA = new URL('../../../protocol/tarmilo.schema.json', import.meta.url);

/**
 * The first `nom` event of `emetteur` for which `accepte` holds, within `delai` ms. Rejects on
 * time-out, or when the emitter reports its end ("fin") first, listing the events seen.
 */
export function attendre(emetteur, nom, accepte = () => true, delai = 30000) {
  const vus = [];
  return new Promise((resoudre, rejeter) => {
    const noter = (ligne) => vus.push(JSON.stringify(ligne).slice(0, 300));
    const surEvenement = (valeur) => {
      if (!accepte(valeur)) return;
      nettoyer();
      resoudre(valeur);
    };
    const surFin = (fin) => {
      nettoyer();
      rejeter(new Error(`ended (${JSON.stringify(fin)}) before a "${nom}" event; seen: ${vus.join('\n')}`));
    };
    const minuteur = setTimeout(() => {
      nettoyer();
      rejeter(new Error(`no accepted "${nom}" event within ${delai} ms; seen:\n${vus.join('\n')}`));
    }, delai);
    function nettoyer() {
      clearTimeout(minuteur);
      emetteur.off(nom, surEvenement);
      emetteur.off('ligne', noter);
      if (nom !== 'fin') emetteur.off('fin', surFin);
    }
    emetteur.on('ligne', noter);
    emetteur.on(nom, surEvenement);
    if (nom !== 'fin') emetteur.on('fin', surFin);
  });
}

const aRetirer = [];
process.on('exit', () => aRetirer.forEach((d) => rmSync(d, { recursive: true, force: true })));

/**
 * A folder under the temporary directory, removed when the test process ends: the programs a
 * test starts (a fake tarmilo listing windows) may write there until the test's own `t.after`
 * hooks have ended them, whatever their order.
 */
export function dossierTemporaire() {
  const dossier = mkdtempSync(join(tmpdir(), 'tarmilo-node-'));
  aRetirer.push(dossier);
  return dossier;
}

/** An executable shell script `nom` in `dossier` with the given body; returns its path. */
export function script(dossier, nom, corps) {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, `#!/bin/sh\n${corps}\n`);
  chmodSync(chemin, 0o755);
  return chemin;
}

let compteur = 0;

/** A bundle identifier of this test process alone: tarmilo searches the whole process list. */
export function identifiantUnique(nom) {
  compteur += 1;
  return `org.tarmilo.essai.node.${nom}.${process.pid}.${compteur}`;
}

/**
 * A copy of the demo application's bundle (`demo` is its executable) in `dossier`, under the
 * bundle identifier `identifiant`. Returns the executable and the folder of its pages.
 */
export function bundleDeLaDemo(demo, dossier, identifiant) {
  const app = join(dossier, 'Essai.app');
  const executable = join(app, 'Contents', 'MacOS', 'tarmilo-demo');
  mkdirSync(dirname(executable), { recursive: true });
  try {
    linkSync(demo, executable);
  } catch {
    copyFileSync(demo, executable);
  }
  writeFileSync(join(app, 'Contents', 'Info.plist'),
    '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>\n'
    + `<key>CFBundleIdentifier</key><string>${identifiant}</string>\n`
    + '<key>CFBundleExecutable</key><string>tarmilo-demo</string>\n</dict></plist>\n');
  const ressources = join(app, 'Contents', 'Resources');
  cpSync(join(dirname(dirname(demo)), 'Resources'), ressources, { recursive: true });
  return { executable, ressources };
}

/**
 * Starts `executable` in a process group of its own (a web engine's helpers go with it); the
 * whole group is ended by `t.after`. Returns the child process.
 */
export function demarrerGroupe(t, executable, args = []) {
  const enfant = spawn(executable, args, { detached: true, stdio: ['ignore', 'ignore', 'ignore'] });
  const fin = new Promise((resoudre) => enfant.once('close', resoudre));
  enfant.on('error', () => {});
  t.after(async () => {
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      try {
        process.kill(-enfant.pid, signal);
      } catch {
        return; // the group is gone
      }
      if (signal === 'SIGTERM') await Promise.race([fin, new Promise((r) => setTimeout(r, 3000))]);
    }
  });
  return enfant;
}
