#!/usr/bin/env python3
"""Runs one command several times and prints its best wall time and peak memory.

  measure.py [--runs N] [--cwd DIR] [--stdin FILE] [--stdout FILE] [--clean NAME ...] -- CMD ...

Prints "SECONDS KB": the shortest wall time of the runs, in seconds, and the smallest
peak resident set size, in KiB. The names given to --clean are removed from DIR
before every run, outside the timing. Exits 1 when a run exits with anything but 0.

--stdin and --stdout may be given several times, as pairs: the command then runs with
each pair in turn, round after round, and one line is printed per pair, in order. Two
runs whose times are compared (ReadDem and NoDem of one source) are then measured side
by side, so that a slower spell of a shared machine falls on both and not on one.

The peak comes from GNU time (%M), which forks the command from its own small image.
A child spawned straight from this script would count this script's pages in its
peak: the kernel keeps the high-water mark of the image it had before exec.
"""

import argparse
import glob
import os
import sys
import tempfile
import time

GNU_TIME = '/usr/bin/time'


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--runs', type=int, default=3)
    p.add_argument('--cwd', default='.')
    p.add_argument('--stdin', action='append')
    p.add_argument('--stdout', action='append')
    p.add_argument('--clean', nargs='*', default=[])
    p.add_argument('cmd', nargs=argparse.REMAINDER)
    args = p.parse_args()
    cmd = args.cmd[1:] if args.cmd[:1] == ['--'] else args.cmd
    if not cmd:
        p.error('no command')
    stdins = args.stdin or [os.devnull]
    stdouts = args.stdout or [os.devnull] * len(stdins)
    if len(stdouts) != len(stdins):
        p.error('--stdin and --stdout must come in pairs')
    # The redirections are named from where this script was started, not from DIR.
    variants = [(os.path.abspath(i), os.path.abspath(o)) for i, o in zip(stdins, stdouts)]
    os.chdir(args.cwd)
    fd, peak_file = tempfile.mkstemp(prefix='measure-peak.')
    os.close(fd)
    timed = [GNU_TIME, '-f', '%M', '-o', peak_file] + cmd
    best = [(None, None) for _ in variants]
    for _ in range(args.runs):
        for k, (stdin, stdout) in enumerate(variants):
            for pattern in args.clean:
                for name in glob.glob(pattern):
                    os.remove(name)
            actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
                       (os.POSIX_SPAWN_OPEN, 1, stdout,
                        os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
            start = time.perf_counter()
            pid = os.posix_spawn(GNU_TIME, timed, os.environ, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            seconds = time.perf_counter() - start
            code = os.waitstatus_to_exitcode(status)
            if code != 0:
                print('measure: %s exited with %d' % (' '.join(cmd), code), file=sys.stderr)
                sys.exit(1)
            with open(peak_file) as f:
                kb = int(f.read().split()[-1])
            best_s, best_kb = best[k]
            best[k] = (seconds if best_s is None else min(best_s, seconds),
                       kb if best_kb is None else min(best_kb, kb))
    os.remove(peak_file)
    for best_s, best_kb in best:
        print('%.6f %d' % (best_s, best_kb))


if __name__ == '__main__':
    main()
