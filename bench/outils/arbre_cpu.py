#!/usr/bin/python3
"""The processes of a program and the CPU time they use, read from /proc.

    arbre_cpu.py lister GROUPE...
    arbre_cpu.py mesurer SECONDES NOM=GROUPE... [NOM=fils:PID[,PID...]]...

GROUPE is PID[,PID...][@FOLDER]: those processes, all their descendants and, with FOLDER, every
process whose executable lies in FOLDER (the helpers that detach themselves from their parent, as
Chromium's crash handler does).

`lister` prints the groups' pids on one line. `mesurer` lists every group at the end of a window
of SECONDES, adds the processes of the start that are still alive, and prints one JSON line: the
seconds measured and, per NOM, the CPU time (user + system) used during the window in percent of
one core. A process's own time is read from its CPU-time clock (nanoseconds, its ended threads
included), so that a window of a few seconds resolves a light load; /proc's counts are in clock
ticks (10 ms). A process that appears during the window counts from its start; one that ends and
is reaped by a member of its group counts through its parent's children times (in ticks).

`mesurer` also takes groups of threads, `fils:PID[,PID...]`: the main thread of each of those
processes (the thread whose id is the pid), its time on a CPU read in nanoseconds from the first
field of /proc/PID/task/PID/schedstat. A thread counts when it runs at both ends of the window."""
import json
import os
import sys
import time

TICKS_PAR_SECONDE = os.sysconf("SC_CLK_TCK")
PREFIXE_FILS = "fils:"


def horloge_cpu(pid):
    """The CPU time of process `pid` in seconds, all its threads included (clock_getcpuclockid's
    clock: CPUCLOCK_SCHED of the whole process), or None when it has ended."""
    try:
        return time.clock_gettime(((~pid) << 3) | 2)
    except OSError:
        return None


def processus():
    """(pid, start time) -> (parent pid, CPU seconds used by the process and its reaped children)."""
    tous = {}
    for nom in os.listdir("/proc"):
        if not nom.isdigit():
            continue
        try:
            with open(f"/proc/{nom}/stat") as f:
                champs = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # champs[i] is field i + 3 of proc(5): ppid 4, utime 14, stime 15, cutime 16,
        # cstime 17, starttime 22.
        propre = horloge_cpu(int(nom))
        if propre is None:
            continue
        enfants = sum(int(c) for c in champs[13:15]) / TICKS_PAR_SECONDE
        tous[(int(nom), int(champs[19]))] = (int(champs[1]), propre + enfants)
    return tous


def membres(groupe, tous):
    """The (pid, start time) keys of the group's processes."""
    pids, _, dossier = groupe.partition("@")
    graines = {int(p) for p in pids.split(",") if p}
    if dossier:
        dossier = os.path.realpath(dossier) + "/"
        for pid, _ in tous:
            try:
                if os.readlink(f"/proc/{pid}/exe").startswith(dossier):
                    graines.add(pid)
            except OSError:
                pass
    enfants, cles = {}, {}
    for cle, (parent, _) in tous.items():
        enfants.setdefault(parent, []).append(cle[0])
        cles[cle[0]] = cle
    vus, pile = set(), [p for p in graines if p in cles]
    while pile:
        pid = pile.pop()
        if pid not in vus:
            vus.add(pid)
            pile.extend(enfants.get(pid, []))
    return {cles[p] for p in vus}


def fils_principaux(groupe):
    """(pid, start time) -> seconds on a CPU of the main thread, for every process of the thread
    group "fils:PID[,PID...]" still running."""
    temps = {}
    for pid in groupe.removeprefix(PREFIXE_FILS).split(","):
        try:
            with open(f"/proc/{pid}/task/{pid}/stat") as f:
                debut = int(f.read().rsplit(")", 1)[1].split()[19])
            with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
                temps[(int(pid), debut)] = int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    return temps


def mesurer(secondes, groupes):
    fils = {nom: g for nom, g in groupes.items() if g.startswith(PREFIXE_FILS)}
    debut, avant = time.monotonic(), processus()
    fils_avant = {nom: fils_principaux(g) for nom, g in fils.items()}
    au_debut = {nom: membres(g, avant) for nom, g in groupes.items() if nom not in fils}
    time.sleep(secondes)
    fils_apres = {nom: fils_principaux(g) for nom, g in fils.items()}
    apres, fin = processus(), time.monotonic()
    resultat = {"secondes": round(fin - debut, 2)}
    for nom, groupe in groupes.items():
        if nom in fils:
            cpu = sum(fils_apres[nom][c] - t for c, t in fils_avant[nom].items() if c in fils_apres[nom])
        else:
            cles = (membres(groupe, apres) | au_debut[nom]) & apres.keys()
            cpu = sum(apres[c][1] - avant.get(c, (0, 0))[1] for c in cles)
        resultat[nom] = round(100 * cpu / (fin - debut), 4)
    return resultat


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "lister":
        tous = processus()
        print(" ".join(sorted({str(pid) for g in sys.argv[2:] for pid, _ in membres(g, tous)})))
    elif len(sys.argv) >= 4 and sys.argv[1] == "mesurer":
        groupes = dict(a.split("=", 1) for a in sys.argv[3:])
        print(json.dumps(mesurer(float(sys.argv[2]), groupes)))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
