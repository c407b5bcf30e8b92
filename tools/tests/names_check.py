#!/usr/bin/env python3
"""Runs every subcommand of korvante-tiles twice, in folders of its own: once with ASCII
names, once with an input folder, an output folder and output files whose names hold
ä, ö, ü, ß, é, å and a blank. Each command must give the same exit code, the same lines
(with the names put back) and the same bytes in every file, and leave no other file.
Against korvante-tiles.exe under Wine this is what a user on Windows types.

usage: names_check.py --tool T --examples DIR --work DIR [--emulator CMD]
Exit code 0 when both runs agree, 1 otherwise."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

ASCII = {"IN": "InFolder", "OUT": "OutFolder", "FILE": "TheFile"}
WIDE = {"IN": "Quelle äöü ßéå", "OUT": "Ziel åéß üöä", "FILE": "Größe é å"}

# Each step in order, later ones reading what earlier ones wrote; {IN}, {OUT} and {FILE}
# are the names above. The input folder holds the demo source and the demo .hgt.gz.
STEPS = [
    ["convert", "-o", "{OUT}", "{IN}/N44W072.hgt.gz"],
    ["synth", "--base", "7", "--set", "3,4=-32768", "{OUT}/{FILE}.DEM"],
    ["info", "{OUT}/N44W072B.DEM", "{OUT}/{FILE}.DEM"],
    ["fill-voids", "{OUT}/{FILE}.DEM", "{OUT}/{FILE} filled.DEM"],
    ["needs", "{IN}/WHITEMTN.ASM", "{OUT}"],
    ["preview", "-o", "{OUT}/{FILE}.png", "{OUT}/N44W072B.DEM", "--source", "{IN}/WHITEMTN.ASM"],
    ["preview", "--cell", "--scale", "1", "-o", "{OUT}/{FILE} cell.png", "{OUT}/N44W072B.DEM",
     "--source", "{IN}/WHITEMTN.ASM"],
    ["georef", "{OUT}/N44W072B.DEM"],
    ["export", "--samples", "--tiles", "{OUT}", "{IN}/WHITEMTN.ASM", "-o", "{OUT}/{FILE}.geojson"],
    # Failing ones: an existing output is kept, a missing input named.
    ["synth", "{OUT}/{FILE}.DEM"],
    ["info", "{IN}/{FILE}.DEM"],
]


def put(text, names):
    for key, name in names.items():
        text = text.replace("{" + key + "}", name)
    return text


def back(text, names):
    for key, name in names.items():
        text = text.replace(name, "{" + key + "}")
    return text


def tree(root, names):
    """Every file under `root` with its bytes, its path written with the placeholders."""
    files = {}
    for folder, _, entries in os.walk(root):
        for entry in entries:
            path = os.path.join(folder, entry)
            with open(path, "rb") as f:
                files[back(os.path.relpath(path, root), names)] = f.read()
    return files


def run_all(tool, examples, root, names):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, names["IN"]))
    for name in ("N44W072.hgt.gz", "WHITEMTN.ASM"):
        shutil.copy(os.path.join(examples, name), os.path.join(root, names["IN"], name))
    env = dict(os.environ, LC_ALL="C.UTF-8", WINEDEBUG="-all")
    results = []
    for step in STEPS:
        args = [put(arg, names) for arg in step]
        done = subprocess.run([*tool, *args], cwd=root, capture_output=True, env=env)
        text = (done.stdout + b"|" + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
        # A path put together by the tool has the host's separator.
        results.append((done.returncode, back(text, names).replace("\\", "/")))
    return results, tree(root, names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    emulator = shlex.split(args.emulator.replace(";", " ")) if args.emulator else []
    tool = [*emulator, os.path.abspath(args.tool)]
    work = os.path.abspath(args.work)

    plain, plain_files = run_all(tool, args.examples, os.path.join(work, "ascii"), ASCII)
    wide, wide_files = run_all(tool, args.examples, os.path.join(work, "wide"), WIDE)
    failures = []
    for step, (a, b) in zip(STEPS, zip(plain, wide)):
        if a != b:
            failures.append("%s:\n  ASCII names: %r\n  other names: %r" % (" ".join(step), a, b))
    if sorted(plain_files) != sorted(wide_files):
        failures.append("files differ:\n  ASCII names: %s\n  other names: %s"
                        % (sorted(plain_files), sorted(wide_files)))
    for name in sorted(set(plain_files) & set(wide_files)):
        if plain_files[name] != wide_files[name]:
            failures.append("%s: other bytes with other names" % name)
    expected = {"{IN}/N44W072.hgt.gz", "{IN}/WHITEMTN.ASM", "{OUT}/N44W072B.DEM", "{OUT}/N44W072B.hdr",
                "{OUT}/N44W072B.prj", "{OUT}/{FILE}.DEM", "{OUT}/{FILE} filled.DEM", "{OUT}/{FILE}.png",
                "{OUT}/{FILE} cell.png", "{OUT}/{FILE}.geojson"}
    for files in (plain_files, wide_files):
        found = {name.replace("\\", "/") for name in files}
        if found != expected:
            failures.append("left behind: %s; missing: %s" % (sorted(found - expected), sorted(expected - found)))
    codes = [code for code, _ in wide]
    if codes != [0] * 9 + [1, 1]:
        failures.append("exit codes %s" % codes)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    if not failures:
        print("%d commands gave the same results with names outside ASCII" % len(STEPS))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
