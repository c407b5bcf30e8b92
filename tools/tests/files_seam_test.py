#!/usr/bin/env python3
"""korvante-tiles convert and fill-voids with each of their file calls failed in turn
through the fault seam of the test build: opens, creates, reads, writes, closes and the
entry calls (the folder made, the link or rename that gives a tile its name, the removal
of the temporary file and of a folder made for nothing).

    files_seam_test.py --tool SEAM_TOOL --work DIR [--emulator=EMULATOR]

Each faulted run ends with exit code 0 or 1, never by a signal; a failure is told on
standard error in one line of the command, in the error's own words; no temporary file is
left, a target is either the clean run's bytes or as it was before (absent, or the old
file under --force), and a folder made for a tile that failed is taken away again.
Exit code 0 when every fault passed, 1 otherwise.
"""

import argparse
import errno
import os
import shlex
import shutil
import subprocess
import sys

SIDE = 1201
VOID = -32768
ERRORS = ["ENOSPC", "EIO", "EFBIG", "EACCES", "ENOMEM"]
KINDS = ["open", "create", "read", "write", "close", "entry"]


def hgt_bytes():
    # Big-endian, as the public tiles are; a slope so that every row differs.
    return b"".join((row * 3 - col).to_bytes(2, "big", signed=True)
                    for row in range(SIDE) for col in range(SIDE))


def dem_bytes():
    # Low byte first, with a few voids for fill-voids to fill.
    def height(row, col):
        return VOID if (row % 97 == 5 and col % 89 == 7) else row + col
    return b"".join(height(row, col).to_bytes(2, "little", signed=True)
                    for row in range(SIDE) for col in range(SIDE))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def chosen(count):
    """Every call of a kind that makes few; the first, a middle and the last ones of many."""
    if count <= 8:
        return list(range(1, count + 1))
    return sorted({1, 2, 3, count // 2, count - 1, count})


def leftovers(folder):
    found = []
    for top, _, files in os.walk(folder):
        found += [os.path.join(top, f) for f in files if f.endswith(".tmp")]
    return found


class Command:
    """One command, the files it starts from, and the one file it makes."""

    def __init__(self, name, words, before, target, made_folder=None):
        self.name = name
        self.words = words
        self.before = before  # name -> bytes, laid out afresh for every run
        self.target = target
        self.made_folder = made_folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    # CMake hands a list of words joined by ";".
    prefix = shlex.split(args.emulator.replace(";", " ")) if args.emulator else []
    work = os.path.abspath(args.work)

    hgt = hgt_bytes()
    dem = dem_bytes()
    old = b"an older tile"
    commands = [
        Command("convert", ["convert", "-o", "out", "N47E011.hgt"], {"N47E011.hgt": hgt},
                "out/N47E011B.DEM", made_folder="out"),
        Command("convert", ["convert", "--force", "-o", "out", "N47E011.hgt"],
                {"N47E011.hgt": hgt, "out/N47E011B.DEM": old}, "out/N47E011B.DEM"),
        Command("fill-voids", ["fill-voids", "IN.DEM", "OUT.DEM"], {"IN.DEM": dem}, "OUT.DEM"),
        Command("fill-voids", ["fill-voids", "--force", "IN.DEM", "OUT.DEM"],
                {"IN.DEM": dem, "OUT.DEM": old}, "OUT.DEM"),
    ]

    def run(command, fault=None, counts=None):
        shutil.rmtree(work, ignore_errors=True)
        for name, data in command.before.items():
            os.makedirs(os.path.dirname(os.path.join(work, name)), exist_ok=True)
            write(os.path.join(work, name), data)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KORVANTE_FAULT")}
        if fault:
            env["KORVANTE_FAULT"] = fault
        if counts:
            env["KORVANTE_FAULT_COUNTS"] = counts
        result = subprocess.run(prefix + [tool] + command.words, cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=120)
        return result.returncode, result.stderr.decode("utf-8", "replace")

    problems = []
    tried = 0
    entries = 0
    for command in commands:
        what = " ".join(command.words)
        counts_path = os.path.join(os.path.dirname(work), "files_seam_counts")
        code, err = run(command, counts=counts_path)
        if code != 0 or err:
            problems.append("%s without a fault: exit %d %r" % (what, code, err))
            continue
        clean = read(os.path.join(work, command.target))
        with open(counts_path) as f:
            counts = {line.split()[0]: int(line.split()[1]) for line in f if line.strip()}
        os.remove(counts_path)
        if counts.get("entry", 0) == 0:
            problems.append("%s made no entry call through the seam: %r" % (what, counts))
        for kind in KINDS:
            for n in chosen(counts.get(kind, 0)):
                error = ERRORS[(n - 1 + KINDS.index(kind)) % len(ERRORS)]
                fault = "%s:%d:%s" % (kind, n, error)
                code, err = run(command, fault)
                tried += 1
                entries += kind == "entry"
                target = os.path.join(work, command.target)
                now = read(target) if os.path.isfile(target) else None
                problem = None
                if code not in (0, 1):
                    problem = "exit %d (a signal when negative)" % code
                elif leftovers(work):
                    problem = "temporary files left: %r" % leftovers(work)
                elif code == 0 and (err or now != clean):
                    problem = "exit 0, but not the clean run's tile"
                elif code == 1:
                    lines = err.split("\n")
                    words = os.strerror(getattr(errno, error))
                    before = command.before.get(command.target)
                    if len(lines) != 2 or lines[1] or not lines[0].startswith("korvante-tiles %s: " % command.name):
                        problem = "standard error is not one line of the command"
                    elif "std::" in err or "filesystem" in err:
                        problem = "words of the library, not plain ones"
                    elif not args.emulator and not err.rstrip("\n").endswith(": " + words):
                        # Under an emulator the host's C library has words of its own.
                        problem = "not told in the words of %s (%s)" % (error, words)
                    elif now != before:
                        problem = "the target is neither the clean tile nor as it was"
                    elif command.made_folder and os.path.exists(os.path.join(work, command.made_folder)):
                        # A fault of the removal itself may leave the empty folder.
                        if kind != "entry" or os.listdir(os.path.join(work, command.made_folder)):
                            problem = "the folder made for the failed tile is left"
                if problem:
                    problems.append("%s with %s: %s\n    %s" % (what, fault, problem, err.strip()))
    print("%d faults, %d of them entry calls" % (tried, entries))
    if tried == 0 or entries == 0:
        problems.append("no entry call was failed")
    if problems:
        print("%d problems:\n%s" % (len(problems), "\n".join(problems[:30])))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
