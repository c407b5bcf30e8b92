#!/usr/bin/env python3
"""A single NoDem run against the I/O floor, by turns: the median of each round's ratio and
its spread, and the run's user and system time, for one build or several side by side.

    bench/floor_turns.py BUILD_DIR [BUILD_DIR ...] [--points 1400000] [--rounds 21]

The first BUILD_DIR's korvante_bench gives the I/O floor (io_floor: the run's reads and
writes in blocks of the program's size, nothing else). Each round runs the floor and then
every build's korvante on bench's source, one after the other, so that a slow spell of a
shared machine falls on all of them; a round's ratio is its korvante time over its floor
time. User and system time are the run's own (getrusage of the children).
"""

import argparse
import glob
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command, cwd, answers=None):
    for name in glob.glob(os.path.join(cwd, "OUTPUT*.ASM")) + [os.path.join(cwd, n) for n in ("TEMP1.TMP", "f1", "f2")]:
        if os.path.exists(name):
            os.remove(name)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, input=answers, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def spread(values):
    quarters = statistics.quantiles(values, n=4)
    return statistics.median(values), quarters[0], quarters[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--points", type=int, default=1400000)
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    subprocess.run(["cmake", "--build", builds[0], "--target", "korvante_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    for build in builds:
        subprocess.run(["cmake", "--build", build, "--target", "korvante"], check=True, stdout=subprocess.DEVNULL)
    floor = os.path.join(builds[0], "bench", "io_floor")
    folder = tempfile.mkdtemp(prefix="korvante-floor-")
    try:
        subprocess.run([sys.executable, os.path.join(HERE, "make_source.py"), "source",
                        os.path.join(folder, "S.ASM"), "--points", str(args.points)], check=True)
        floors = []
        runs = {build: [] for build in builds}
        for _ in range(args.rounds):
            floors.append(timed([floor, "S.ASM", "f1", "f2"], folder)[0])
            for build in builds:
                runs[build].append(timed([os.path.join(build, "korvante")], folder, b"2\nS.ASM\n"))
        median, low, high = spread(floors)
        print(f"NoDem, {args.points} points, {args.rounds} rounds by turns (median, and the middle half)")
        print(f"  I/O floor  {median * 1000:.1f} ms ({low * 1000:.1f} to {high * 1000:.1f})")
        for build in builds:
            walls = [r[0] for r in runs[build]]
            ratios = [r[0] / f for r, f in zip(runs[build], floors)]
            m, lo, hi = spread(ratios)
            print(f"  {build}/korvante  {statistics.median(walls) * 1000:.1f} ms, "
                  f"{m:.2f}x the floor ({lo:.2f} to {hi:.2f}), "
                  f"user {statistics.median(r[1] for r in runs[build]) * 1000:.1f} ms, "
                  f"system {statistics.median(r[2] for r in runs[build]) * 1000:.1f} ms")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
