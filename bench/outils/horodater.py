#!/usr/bin/python3
"""Copies the lines of FILE (a FIFO that a program writes its output to) to standard output as
they arrive, each one prefixed with the wall-clock time it was read at (time.time(), seconds)
and a tab, until FILE ends.

    horodater.py FILE"""
import sys
import time


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as entree:  # a line is handed over as soon as it is whole
        for ligne in entree:
            t = time.time()
            sys.stdout.buffer.write(b"%.6f\t%s" % (t, ligne))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
