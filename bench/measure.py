#!/usr/bin/env python3
"""Runs one command several times and prints its best wall time and peak memory.

  measure.py [--runs N] [--cwd DIR] [--stdin FILE] [--stdout FILE] [--clean NAME ...] -- CMD ...

Prints "SECONDS KB": the shortest wall time of the runs, in seconds, and the smallest
peak resident set size, in KiB. The names given to --clean are removed from DIR
before every run, outside the timing. Exits 1 when a run exits with anything but 0.

Several runs that are compared with each other (ReadDem and NoDem of one source, NoDem
and the I/O floor) are measured side by side, so that a slow spell of a shared machine
falls on all of them and not on one: give several commands, separated by "--and",
and/or --stdin and --stdout several times, as many as there are runs to compare (one
command goes with every pair, and no --stdin or --stdout means /dev/null for all). Each
round runs each of them once, in order; one line is printed for each, in order.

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
    words = args.cmd[1:] if args.cmd[:1] == ['--'] else args.cmd
    commands = [[]]
    for word in words:
        if word == '--and':
            commands.append([])
        else:
            commands[-1].append(word)
    if not all(commands):
        p.error('no command, or an empty one around --and')
    count = max(len(commands), len(args.stdin or []), len(args.stdout or []))
    def each(values, default):
        values = values or [default]
        if len(values) == 1:
            values = values * count
        if len(values) != count:
            p.error('the commands, --stdin and --stdout must come in the same number')
        return values
    commands = each(commands, None)
    # The redirections are named from where this script was started, not from DIR.
    stdins = [os.path.abspath(f) for f in each(args.stdin, os.devnull)]
    stdouts = [os.path.abspath(f) for f in each(args.stdout, os.devnull)]
    variants = list(zip(commands, stdins, stdouts))
    os.chdir(args.cwd)
    fd, peak_file = tempfile.mkstemp(prefix='measure-peak.')
    os.close(fd)
    best = [(None, None) for _ in variants]
    for _ in range(args.runs):
        for k, (cmd, stdin, stdout) in enumerate(variants):
            timed = [GNU_TIME, '-f', '%M', '-o', peak_file] + cmd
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
