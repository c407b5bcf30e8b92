#!/usr/bin/env python3
"""The callgrind table of a run: instructions of the whole run and of its parts.

    callgrind_table.py KORVANTE [--points 140000] [--readdem] [--keep DIR]
    callgrind_table.py KORVANTE_TILES --batch [--points 140000] [--keep DIR]

Makes bench's source of that many points in a scratch folder, runs korvante there under
`valgrind --tool=callgrind` with the answers of a NoDem run (of a ReadDem run over bench's
four generated tiles with --readdem; with --batch, the tile tool's batch of that one cell
with a korvante that does nothing, /bin/true: the batch's own work for a cell), and prints
each part's
instructions (inclusive: with all it calls) in all and per point. A part is every
function whose name holds one of its names; parts may overlap (the block writer is in
both passes). Needs valgrind and callgrind_annotate on the PATH.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Part of the table, and the function names whose inclusive counts make it.
BATCH_PARTS = [
    ("the check's quick look", ["korvante::tiles::QuickLook::"]),
    ("start of the process", ["_dl_start"]),
]

PARTS = [
    ("first pass", ["korvante::RunFirstPass("]),
    ("final pass", ["korvante::RunFinalPass("]),
    ("first pass's point loop", ["korvante::(anonymous namespace)::MakeUsualLines<"]),
    ("final pass's point loop", ["korvante::(anonymous namespace)::MakeWrittenLines("]),
    ("block writer", ["korvante::WritePolygonBlock("]),
    ("line reader, general way", ["korvante::ReadTextLineView("]),
    ("block reads and scans (read lane)", ["korvante::(anonymous namespace)::ReadJob("]),
    ("heights from tiles", ["korvante::SampleHeight("]),
    ("start of the process", ["_dl_start"]),
]

LINE = re.compile(r"^\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(?:\*\s+)?(.*)$")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("korvante")
    parser.add_argument("--points", type=int, default=140000)
    parser.add_argument("--readdem", action="store_true", help="a ReadDem run over generated tiles")
    parser.add_argument("--batch", action="store_true", help="the tile tool's batch of one NoDem cell")
    parser.add_argument("--keep", help="run in this folder and keep what it holds")
    args = parser.parse_args()
    korvante = os.path.abspath(args.korvante)
    folder = args.keep or tempfile.mkdtemp(prefix="korvante-callgrind-")
    os.makedirs(folder, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make_source.py"), "source",
                    os.path.join(folder, "S.ASM"), "--points", str(args.points)], check=True)
    for name in os.listdir(folder):
        if name.startswith("OUTPUT") or name == "TEMP1.TMP":
            os.remove(os.path.join(folder, name))
    answers = b"2\nS.ASM\n"
    if args.readdem:
        tiles = os.path.join(folder, "tiles")
        if not os.path.isdir(tiles):
            subprocess.run([sys.executable, os.path.join(HERE, "make_source.py"), "tiles", tiles],
                           check=True, stderr=subprocess.DEVNULL)
        answers = b"\nS.ASM\n" + tiles.encode() + b"\n"
    out = os.path.join(folder, "callgrind.out")
    command = [korvante]
    parts = PARTS
    if args.batch:
        listing = os.path.join(folder, "list.txt")
        with open(listing, "w") as f:
            f.write(os.path.join(folder, "S.ASM") + "\n")
        shutil.rmtree(os.path.join(folder, "batch"), ignore_errors=True)
        command = [korvante, "batch", "--nodem", "--korvante", "/bin/true", "--jobs", "1", "--list", listing,
                   "-o", os.path.join(folder, "batch"), "--no-map"]
        parts = BATCH_PARTS
    # The batch's cell fails, for /bin/true writes no output: the batch then exits 1.
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                          cwd=folder, input=answers, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode not in ((0, 1) if args.batch else (0,)):
        sys.exit(f"{command[0]} exited {done.returncode}")
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                               capture_output=True, text=True, check=True).stdout
    total = 0
    counts = {name: 0 for name, _ in parts}
    for line in annotated.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        ir = int(m.group(1).replace(",", ""))
        what = m.group(2)
        if what.startswith("PROGRAM TOTALS"):
            total = ir
        for name, functions in parts:
            if any(f in what for f in functions):
                counts[name] += ir
    run = "the batch's own work for a NoDem cell" if args.batch else "ReadDem" if args.readdem else "NoDem"
    print(f"callgrind, {run}, {args.points} points ({korvante})")
    print(f"| part | instructions | per point |")
    print(f"|---|---|---|")
    print(f"| whole run | {total / 1e6:.2f} M | {total / args.points:.0f} |")
    for name, _ in parts:
        print(f"| {name} | {counts[name] / 1e6:.2f} M | {counts[name] / args.points:.0f} |")
    if not args.keep:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
