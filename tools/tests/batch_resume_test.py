#!/usr/bin/env python3
"""korvante-tiles batch run again after one of a cell's inputs changed: each row of the
table starts from a converted batch of two cells (the demo cell on one real tile, a
bench cell on four synthetic ones), changes one thing, runs the same batch again and
wants each cell kept or converted again with the line's reason, the record naming
what the new output was made from, and every output byte for byte as a single run of
korvante on the new inputs gives it.

    batch_resume_test.py --tool TOOL --program KORVANTE --examples DIR --bench DIR --work DIR

Exit code 0 when every row passed, 1 when one failed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

from batch_test import Failed, Setup, crc, expect, read

DEMO = "cells/WHITEMTN.ASM"
BENCH = "cells/BENCH.ASM"
KEPT = "kept    out/%s/OUTPUT.ASM (done before)"
AGAIN = "again   out/%s/OUTPUT.ASM (%s)"
DONE = "done    out/%s/OUTPUT.ASM"


def needed_tiles(setup, source):
    out = subprocess.run([setup.tool, "needs", os.path.join(setup.work, source)], check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    return [line.split()[1] for line in out.split("\n") if line.startswith("DEM")]


def change_byte(path, at):
    with open(path, "r+b") as f:
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([byte[0] ^ 0x01]))


def replace_once(path, old, new):
    data = read(path)
    expect(data.count(old) >= 1 and len(old) == len(new), "%s holds no %r" % (path, old))
    with open(path, "wb") as f:
        f.write(data.replace(old, new, 1))


def strip_inputs(path):
    """The record as an older batch wrote it: no inputs in its lines."""
    lines = []
    for line in read(path).decode().split("\n"):
        if line:
            fields = json.loads(line)
            lines.append(json.dumps({k: v for k, v in fields.items() if k in OLD_FIELDS}))
    with open(path, "w") as f:
        f.write("".join(l + "\n" for l in lines))


OLD_FIELDS = ("source", "size", "crc32", "folder", "state", "exit", "reason", "output", "output_size",
              "output_crc32", "seconds")


def single_run(setup, program, source, answers, name):
    """korvante run by hand once in a fresh folder: its exit code, output and console."""
    folder = os.path.join(setup.work, "single", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copyfile(source, os.path.join(folder, "SOURCE.ASM"))
    result = subprocess.run([program], cwd=folder, input=answers, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    return result.returncode, read(os.path.join(folder, "OUTPUT.ASM")), result.stdout


def expect_as_single(setup, program, row, cell, source):
    folder = os.path.join(setup.work, "out", cell)
    code, output, console = single_run(setup, program, os.path.join(setup.work, source),
                                       read(os.path.join(folder, "ANSWERS.TXT")), row + "-" + cell)
    expect(code == 0, "%s %s: the single run ended with %d" % (row, cell, code))
    expect(read(os.path.join(folder, "OUTPUT.ASM")) == output, "%s %s: output differs from a single run" % (row, cell))
    expect(read(os.path.join(folder, "korvante.log")) == console, "%s %s: log differs from a single run" % (row, cell))


def expect_record(setup, row, line, program, tiles_dir, nodem, source):
    """The record line names the inputs as they now are."""
    expect(line["mode"] == ("nodem" if nodem else "readdem"), "%s: mode %r" % (row, line["mode"]))
    expect(line["korvante_size"] == os.path.getsize(program) and line["korvante_crc32"] == crc(program),
           "%s: korvante's sum in %r" % (row, line))
    if nodem:
        expect(line["tiles_from"] == "" and "dem1" not in line, "%s: tiles in a --nodem line %r" % (row, line))
        return
    expect(line["tiles_from"] == tiles_dir, "%s: tiles_from %r, want %r" % (row, line["tiles_from"], tiles_dir))
    names = needed_tiles(setup, source)
    for number, name in enumerate(names, 1):
        tile = os.path.join(tiles_dir, name)
        got = (line.get("dem%d" % number), line.get("dem%d_size" % number), line.get("dem%d_crc32" % number))
        expect(got == (name, os.path.getsize(tile), crc(tile)), "%s: DEM%d %r" % (row, number, got))
    expect("dem%d" % (len(names) + 1) not in line, "%s: a tile more than the cell reads: %r" % (row, line))


def main():
    parser = argparse.ArgumentParser()
    for name in ("tool", "program", "examples", "bench", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    args.emulator = ""
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "cells"))
    setup = Setup(args)
    work = setup.work
    setup.make_tiles()
    pristine = os.path.join(work, "tiles-pristine")
    shutil.copytree(os.path.join(work, "tiles"), pristine)
    setup.demo_source(DEMO)
    setup.make_source(BENCH, 3000, 7)
    for source in (DEMO, BENCH):
        shutil.copyfile(os.path.join(work, source), os.path.join(work, source + ".pristine"))
    demo_tile = needed_tiles(setup, DEMO)[0]
    bench_tiles = needed_tiles(setup, BENCH)
    expect(len(bench_tiles) == 4 and demo_tile not in bench_tiles, "the cells' tiles %r %r" % (demo_tile, bench_tiles))
    tiles = os.path.join(work, "tiles")
    other_tiles = os.path.join(work, "tiles-2")
    other_program = os.path.join(work, "korvante-copy")
    cell_out = lambda cell, name="OUTPUT.ASM": os.path.join(work, "out", cell, name)

    def lose_record():
        os.remove(os.path.join(work, "out", "batch-record.jsonl"))

    def appended_program():
        shutil.copyfile(setup.program, other_program)
        with open(other_program, "ab") as f:
            f.write(b"\0")
        os.chmod(other_program, 0o755)

    # Each row: what is changed after the first batch, the second batch's options, and the
    # line each cell then gets.
    rows = [
        ("nothing changed", lambda: None, {}, KEPT % "WHITEMTN", KEPT % "BENCH"),
        ("one sample of DEM1 changed", lambda: change_byte(os.path.join(tiles, demo_tile), 1201 * 1201 + 1), {},
         AGAIN % ("WHITEMTN", demo_tile + " changed since"), KEPT % "BENCH"),
        ("one sample of DEM4 changed", lambda: change_byte(os.path.join(tiles, bench_tiles[3]), 2402 * 600 + 800), {},
         KEPT % "WHITEMTN", AGAIN % ("BENCH", bench_tiles[3] + " changed since")),
        ("tile folder changed", lambda: shutil.copytree(tiles, other_tiles, dirs_exist_ok=True), {"tiles": other_tiles},
         AGAIN % ("WHITEMTN", "tiles now from " + other_tiles), AGAIN % ("BENCH", "tiles now from " + other_tiles)),
        ("now --nodem", lambda: None, {"nodem": True},
         AGAIN % ("WHITEMTN", "now --nodem"), AGAIN % ("BENCH", "now --nodem")),
        ("korvante replaced", appended_program, {"program": other_program},
         AGAIN % ("WHITEMTN", "another korvante"), AGAIN % ("BENCH", "another korvante")),
        ("source grown", lambda: open(os.path.join(work, BENCH), "ab").write(b"; changed\r\n"), {},
         KEPT % "WHITEMTN", AGAIN % ("BENCH", "the source changed since")),
        ("source of the same size", lambda: replace_once(os.path.join(work, DEMO), b"LWMPoint  218, 128",
                                                         b"LWMPoint  219, 128"), {},
         AGAIN % ("WHITEMTN", "the source changed since"), KEPT % "BENCH"),
        ("output changed", lambda: change_byte(cell_out("WHITEMTN"), 200), {},
         AGAIN % ("WHITEMTN", "OUTPUT.ASM changed since"), KEPT % "BENCH"),
        ("output deleted", lambda: os.remove(cell_out("BENCH")), {},
         KEPT % "WHITEMTN", AGAIN % ("BENCH", "OUTPUT.ASM is missing")),
        ("record of an older batch", lambda: strip_inputs(os.path.join(work, "out", "batch-record.jsonl")), {},
         AGAIN % ("WHITEMTN", "recorded by an older batch, without its inputs"),
         AGAIN % ("BENCH", "recorded by an older batch, without its inputs")),
        # Runs that ended after their batch was killed, before it wrote their lines: taken
        # as done only with this batch's answers and no input written since they started.
        ("record lost", lose_record, {}, DONE % "WHITEMTN", DONE % "BENCH"),
        ("record lost, DEM1 changed", lambda: (lose_record(), change_byte(os.path.join(tiles, demo_tile), 9)), {},
         DONE % "WHITEMTN", DONE % "BENCH", {"WHITEMTN"}),
        ("record lost, now --nodem", lose_record, {"nodem": True}, DONE % "WHITEMTN", DONE % "BENCH",
         {"WHITEMTN", "BENCH"}),
    ]
    failures = []
    for row, change, options, demo_line, bench_line, *rerun in rows:
        rerun = rerun[0] if rerun else set()
        for path in ("out", "tiles", "tiles-2", "single"):
            shutil.rmtree(os.path.join(work, path), ignore_errors=True)
        shutil.copytree(pristine, tiles)
        for source in (DEMO, BENCH):
            shutil.copyfile(os.path.join(work, source + ".pristine"), os.path.join(work, source))
        try:
            first = ["--korvante", setup.program, "--tiles", tiles, "-o", "out", DEMO, BENCH]
            setup.run_tool(*first, check=0)
            before = {cell: read(cell_out(cell)) for cell in ("WHITEMTN", "BENCH")}
            change()
            program = options.get("program", setup.program)
            again = ["--korvante", program] + (["--nodem"] if options.get("nodem") else
                                               ["--tiles", options.get("tiles", tiles)]) + ["-o", "out", DEMO, BENCH]
            code, out, err = setup.run_tool(*again, check=0)
            lines = [l for l in out.split("\n") if l.startswith(("kept", "again", "done", "failed"))]
            expect(sorted(lines) == sorted([demo_line, bench_line]),
                   "%s: lines %r, want %r" % (row, lines, [demo_line, bench_line]))
            record = {l["source"]: l for l in setup.record("out")}
            for cell, source, want in (("WHITEMTN", DEMO, demo_line), ("BENCH", BENCH, bench_line)):
                expect_as_single(setup, program, row, cell, source)
                expect_record(setup, row, record[source], program, options.get("tiles", tiles),
                              options.get("nodem", False), source)
                if want.startswith("again") or cell in rerun:
                    # The earlier run's files are set aside, whatever became of its output.
                    aside = cell_out(cell, os.path.join("earlier", "1", "OUTPUT.ASM"))
                    if row != "output deleted":
                        expect(os.path.isfile(aside), "%s %s: nothing set aside" % (row, cell))
                    if row not in ("output deleted", "output changed"):
                        expect(read(aside) == before[cell], "%s %s: the earlier output is not set aside" % (row, cell))
                else:
                    expect(read(cell_out(cell)) == before[cell] and
                           not os.path.exists(cell_out(cell, "earlier")), "%s %s: a kept cell was touched" % (row, cell))
            # Run once more: every cell is kept now.
            code, out, err = setup.run_tool(*again, check=0)
            expect(sorted(l for l in out.split("\n") if l.startswith(("kept", "again", "done"))) ==
                   sorted([KEPT % "WHITEMTN", KEPT % "BENCH"]), "%s: not kept the next time:\n%s" % (row, out))
            print("passed  %s" % row)
        except Failed as failure:
            print("FAILED  %s" % failure)
            failures.append(row)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
