#!/usr/bin/env python3
"""korvante-tiles batch against xargs -P running korvante itself in the same kind of
folders, by turns in one run, with the same number of jobs; beside them a program that
does only a NoDem run's unavoidable I/O (cell_io), in the same harness; and --jobs 1
against --jobs = cores.

    bench/batch.py BUILD_DIR [--cells 90] [--points 140000] [--turns 3] [--jobs N]

BUILD_DIR is a configured Release build; korvante_bench is built in it first. Every
cell is NoDem on a copy of one generated source (the same bytes: CPU time per cell is
what is measured, not the sources' variety). The machine may be shared: the figures
are from turns run one after the other, each method once a turn, and the medians.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ANSWERS = b"2\nSOURCE.ASM\n"


CPU = {}  # the CPU seconds (user and system, every process of the run) of each timed run, by its wall time


def timed(command, **kwargs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU[wall] = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall


def clean(folders):
    for folder in folders:
        for name in ("TEMP1.TMP", "OUTPUT.ASM", "korvante.log"):
            try:
                os.remove(os.path.join(folder, name))
            except FileNotFoundError:
                pass


def xargs(folders, jobs, program, with_answers, copy_from=None):
    """xargs -P: each folder's run started by a shell that enters it (and, with
    `copy_from`, first copies the source in, as a script that makes the folders does)."""
    script = 'cd "$1" && exec "$0" < ANSWERS.TXT > korvante.log 2>&1' if with_answers else 'cd "$1" && exec "$0"'
    if copy_from:
        script = script.replace('cd "$1" && ', 'cd "$1" && cp "%s" SOURCE.ASM && ' % copy_from)
    clean(folders)
    return timed(["xargs", "-0", "-n", "1", "-P", str(jobs), "sh", "-c", script, program],
                 input=b"".join(f.encode() + b"\0" for f in folders))


def batch(tool, program, listing, out, jobs, extra):
    shutil.rmtree(out, ignore_errors=True)
    return timed([tool, "batch", "--nodem", "--korvante", program, "--jobs", str(jobs), "--list", listing,
                  "-o", out] + extra)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cells", type=int, default=90)
    parser.add_argument("--points", type=int, default=140000)
    parser.add_argument("--turns", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    subprocess.run(["cmake", "--build", build, "--target", "korvante_bench"], check=True, stdout=subprocess.DEVNULL)
    korvante, tool = os.path.join(build, "korvante"), os.path.join(build, "tools", "korvante-tiles")
    cell_io = os.path.join(build, "bench", "cell_io")

    scratch = tempfile.mkdtemp(prefix="korvante-batch-bench-")
    try:
        source = os.path.join(scratch, "source.asm")
        subprocess.run([sys.executable, os.path.join(HERE, "make_source.py"), "source", source,
                        "--points", str(args.points)], check=True, stdout=subprocess.DEVNULL)
        names, folders = [], []
        for n in range(args.cells):
            name = os.path.join(scratch, "sources", "C%03d.ASM" % n)
            os.makedirs(os.path.dirname(name), exist_ok=True)
            shutil.copyfile(source, name)
            names.append(name)
            folder = os.path.join(scratch, "xargs", "C%03d" % n)
            os.makedirs(folder)
            shutil.copyfile(source, os.path.join(folder, "SOURCE.ASM"))
            with open(os.path.join(folder, "ANSWERS.TXT"), "wb") as f:
                f.write(ANSWERS)
            folders.append(folder)
        listing = os.path.join(scratch, "list.txt")
        with open(listing, "w") as f:
            f.write("\n".join(names) + "\n")
        out = os.path.join(scratch, "batch")

        methods = {
            "xargs -P korvante": lambda j: xargs(folders, j, korvante, True),
            "xargs -P cp+korvante": lambda j: xargs(folders, j, korvante, True, source),
            "batch": lambda j: batch(tool, korvante, listing, out, j, []),
            "batch --no-check": lambda j: batch(tool, korvante, listing, out, j, ["--no-check"]),
            "xargs -P cell_io": lambda j: xargs(folders, j, cell_io, False),
        }
        times = {name: [] for name in methods}
        for turn in range(args.turns):
            for name, run in methods.items():
                times[name].append(run(args.jobs))
        # The outputs are the program's: the batch's as the direct runs'.
        batch(tool, korvante, listing, out, args.jobs, [])
        xargs(folders, args.jobs, korvante, True)
        for n in (0, args.cells - 1):
            a = open(os.path.join(out, "C%03d" % n, "OUTPUT.ASM"), "rb").read()
            b = open(os.path.join(folders[n], "OUTPUT.ASM"), "rb").read()
            if a != b:
                sys.exit("batch.py: the batch's output of C%03d differs from korvante's own" % n)
        single = {name: [] for name in ("xargs -P korvante", "batch", "xargs -P cell_io")}
        for turn in range(max(1, args.turns - 1)):
            for name in single:
                single[name].append(methods[name](1))

        print("%d cells of %d points (NoDem), --jobs %d, %d turns (medians; each turn's figures in brackets;"
              " CPU: user and system seconds of all the run's processes, which a busy machine moves less)"
              % (args.cells, args.points, args.jobs, args.turns))
        base = statistics.median(times["xargs -P korvante"])
        base_cpu = statistics.median(CPU[t] for t in times["xargs -P korvante"])
        for name, got in times.items():
            median = statistics.median(got)
            cpu = statistics.median(CPU[t] for t in got)
            print("  %-20s %6.2f s  %6.1f cells/s  %5.2fx xargs   CPU %5.2f s %5.2fx   [%s]" % (
                name, median, args.cells / median, median / base, cpu, cpu / base_cpu,
                ", ".join("%.2f" % t for t in got)))
        print("--jobs 1 against --jobs %d:" % args.jobs)
        for name, got in single.items():
            median = statistics.median(got)
            print("  %-20s %6.2f s  %6.1f cells/s  speed-up %.1fx   [%s]" % (
                name, median, args.cells / median, median / statistics.median(times[name]),
                ", ".join("%.2f" % t for t in got)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
