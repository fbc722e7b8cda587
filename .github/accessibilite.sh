#!/usr/bin/env bash
# Gives the accessibility permission (the TCC service kTCCServiceAccessibility) to the programs
# named, and to the processes this script runs under (the job's shell, the runner, its agent: the
# one macOS takes as responsible for the programs the job starts is among them), in the system's
# and the user's TCC database, as an administrator allowing them in System Settings would. The
# hosted macOS runners let root write both. Each row names its program by path (client type 1)
# and fills only named columns, which every schema since macOS 11 has, the others keeping their
# defaults. A database that cannot be written is said in one line and the script still succeeds:
# the tests that need the permission then say it is missing and skip. When every database took
# the rows, TARMILO_CONFIANCE_ATTENDUE=1 goes to the job's environment ($GITHUB_ENV), and a test
# that then finds tarmilo not trusted fails instead of skipping.
#
#   .github/accessibilite.sh PROGRAM...
set -uo pipefail

programmes=("$@")
# The processes above this one, up to launchd (pid 1), by their executables' absolute paths.
pid=$$
while [ "$pid" -gt 1 ]; do
  chemin=$(ps -o comm= -p "$pid" 2>/dev/null)
  case "$chemin" in /*) programmes+=("$chemin") ;; esac
  pid=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')
  [ -n "$pid" ] || break
done

valeurs=""
for programme in "${programmes[@]}"; do
  echappe=${programme//\'/\'\'}
  valeurs+="${valeurs:+,}('kTCCServiceAccessibility','$echappe',1,2,4,1)"
done
requete="INSERT OR REPLACE INTO access (service, client, client_type, auth_value, auth_reason, auth_version)
VALUES $valeurs;"

refus=""
for base in "/Library/Application Support/com.apple.TCC/TCC.db" "$HOME/Library/Application Support/com.apple.TCC/TCC.db"; do
  erreur=$(sudo sqlite3 "$base" "$requete" 2>&1) || refus+="${refus:+; }$base: ${erreur//$'\n'/ }"
done
if [ -n "$refus" ]; then
  echo "the accessibility permission could not be written ($refus): the tests that need it will skip"
  exit 0
fi
echo "accessibility permission given to: ${programmes[*]}"
if [ -n "${GITHUB_ENV:-}" ]; then echo "TARMILO_CONFIANCE_ATTENDUE=1" >>"$GITHUB_ENV"; fi
