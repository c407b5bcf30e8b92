#!/usr/bin/env python3
"""Runs every session and every command that docs/guide.md shows and fails where the
guide's text and the real output differ, so that the guide cannot drift from the
programs. It runs them as a user would, with the installed package only: the .deb
unpacked (dpkg-deb -x), its usr/bin first on the PATH, its examples taken from its
share/doc/korvante/examples, and no file of the build tree or the sources.

- The sessions of korvante (docs/transcripts.py runs them on a terminal) against the
  block under each session's heading.
- The lines it quotes from the files of a run (the demo source, TEMP1.TMP, OUTPUT.ASM,
  also on a tile with a void under the first point) against those files.
- Every block of "$ COMMAND" lines: each command runs in a shell, its output (stdout and
  stderr) against the lines behind it in the guide; a line "..." stands for any lines;
  a "cd" takes the commands after it into that folder. "Before you start" runs in an
  empty folder and makes the work folder; every other section (## heading) runs in a
  copy of that work folder, those after "Getting the tiles" once its conversion of the
  demo tile has run there. Only what the user cannot make with the guide's commands is
  put in beforehand: the GeoTIFF that the user downloads.

usage: docs/check_guide.py --deb PACKAGE.deb [--guide GUIDE]
       docs/check_guide.py --cpack CPACK --build BUILD [--guide GUIDE]   (makes the .deb)
       docs/check_guide.py --root ROOT [--guide GUIDE]                   (already unpacked)
Exit code 0 when the guide matches, 1 when it does not, 77 when a tool that the guide's
commands use is missing (GDAL's gdal-bin, dpkg-deb)."""
import difflib
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transcripts  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TILE = "N44W072B.DEM"
GEOTIFF = "Copernicus_DSM_COG_10_N44_00_W072_00_DEM.tif"


class Block:
    """A fenced block of the guide: the ## and ### headings above it and its lines."""

    def __init__(self, section, heading, lines, line_number):
        self.section, self.heading, self.lines, self.line_number = section, heading, lines, line_number


def read_blocks(guide):
    blocks, section, heading = [], "", ""
    lines = guide.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            section, heading = line[3:], line
        elif line.startswith("### "):
            heading = line
        fence = re.match(r"^( *)```", line)
        if fence:
            indent, start, body = fence[1], i + 1, []
            i += 1
            while i < len(lines) and lines[i].strip() != "```":
                body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
                i += 1
            blocks.append(Block(section, heading, body, start))
        i += 1
    return blocks


def matches(got, want):
    """True when the lines `got` are the lines `want`, a "..." there standing for any lines."""
    if not want:
        return not got
    if want[0] == "...":
        return any(matches(got[k:], want[1:]) for k in range(len(got) + 1))
    return bool(got) and got[0] == want[0] and matches(got[1:], want[1:])


class Guide:
    def __init__(self, root, guide):
        self.root = os.path.abspath(root)
        self.docs = os.path.join(self.root, "usr", "share", "doc", "korvante")
        self.korvante = os.path.join(self.root, "usr", "bin", "korvante")
        self.tiles_tool = os.path.join(self.root, "usr", "bin", "korvante-tiles")
        self.guide_path = guide
        self.examples = os.path.join(self.docs, "examples")
        self.blocks = read_blocks(open(guide, encoding="utf-8").read())
        self.failures = 0
        self.scratch = tempfile.mkdtemp(prefix="korvante-guide-")
        self.work = None  # the work folder that "Before you start" makes
        self.batch_checked = False  # check --batch held against the guide's batch
        # The commands find the programs by their names, as a user's shell does.
        self.env = dict(os.environ, PATH=os.pathsep.join([os.path.dirname(self.korvante), os.environ["PATH"]]))

    def fail(self, where, text):
        self.failures += 1
        print(f"{self.guide_path}:{where}: {text}", file=sys.stderr)

    # --- folders the sections start from -----------------------------------------

    def converted_tile(self):
        folder = os.path.join(self.scratch, "converted")
        if not os.path.exists(folder):
            os.makedirs(folder)
            with gzip.open(os.path.join(self.examples, "N44W072.hgt.gz")) as packed:
                open(os.path.join(folder, "N44W072.hgt"), "wb").write(packed.read())
            subprocess.run([self.tiles_tool, "convert", "N44W072.hgt"], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)
        return os.path.join(folder, TILE)

    def guide_command(self, section, start):
        """The first command of `section` that starts with `start`, as the guide prints it."""
        for block in self.blocks:
            if block.section == section:
                for line in block.lines:
                    if line.startswith("$ " + start):
                        return line[2:]
        raise RuntimeError(f"the guide's section '{section}' has no command '{start}...'")

    def prepare(self, section):
        if section == "Before you start":
            folder = os.path.join(self.scratch, "empty")
            os.makedirs(folder)
            return folder
        if self.work is None:
            raise RuntimeError("the guide's commands of 'Before you start' come first")
        folder = os.path.join(self.scratch, re.sub(r"[^A-Za-z0-9]+", "-", section).strip("-"))
        shutil.copytree(self.work, folder)
        if section != "Getting the tiles":
            # Step 3 of "Getting the tiles", as the guide prints it.
            command = self.guide_command("Getting the tiles", "korvante-tiles convert")
            subprocess.run(command, shell=True, cwd=folder, env=self.env, check=True, stdout=subprocess.DEVNULL)
        if section == "Tiles from a GeoTIFF":
            # Like a Copernicus DEM tile that the user downloads: Float32 heights at 1",
            # each of the demo's 3" samples spread over the one-second samples around it.
            hgt = os.path.join(os.path.dirname(self.converted_tile()), "N44W072.hgt")
            subprocess.run(["gdalwarp", "-q", "-r", "near", "-ot", "Float32", "-tr", repr(1 / 3600), repr(1 / 3600),
                            hgt, GEOTIFF], cwd=folder, check=True)
        return folder

    def after(self, section, folder, where):
        """What a section's commands must have made, beyond their output."""
        if section == "Tiles from a GeoTIFF":
            made = os.path.join(folder, "from-tif", TILE)
            if not os.path.exists(made) or open(made, "rb").read() != open(self.converted_tile(), "rb").read():
                self.fail(where, f"the recipe's from-tif/{TILE} is not the direct conversion of N44W072.hgt")

        if section == "Converting many cells" and not self.batch_checked:
            record = os.path.join(folder, "out", "batch-record.jsonl")
            if os.path.exists(record):
                self.batch_checked = True
                self.check_agrees_with_batch(folder, record, where)

    def check_agrees_with_batch(self, folder, record, where):
        """Every source of the guide's batch as `check --batch` sees it: a done cell's passes,
        a cell the batch's check refused is refused with the same finding; and a source of
        a long name, which the batch converts under SOURCE.ASM, passes as well."""
        def check(source, tiles, mode):
            done = subprocess.run([self.tiles_tool, "check", "--batch", "--tiles", tiles, "--mode", mode, source],
                                  cwd=folder, env=self.env, capture_output=True, text=True)
            return done.returncode, done.stdout
        for line in open(record, encoding="utf-8"):
            cell = json.loads(line)
            code, out = check(cell["source"], cell.get("tiles_from", "tiles"), cell.get("mode", "readdem"))
            if cell["state"] == "done" and (code != 0 or " error: " in out):
                self.fail(where, f"the batch converted {cell['source']}, check --batch refuses it (exit {code}):\n{out}")
            found = cell["reason"].startswith("the check found")
            if cell["state"] == "failed" and found and (code != 1 or cell["reason"].split(": ", 1)[1] not in out):
                self.fail(where, f"the batch's check refused {cell['source']} ({cell['reason']}), "
                                 f"check --batch says (exit {code}):\n{out}")
        long_name = os.path.join("long", "LONGNAME_231_129.ASM")
        os.makedirs(os.path.join(folder, "long"))
        shutil.copy(os.path.join(folder, "cells", "WHITEMTN.ASM"), os.path.join(folder, long_name))
        batch = subprocess.run([self.tiles_tool, "batch", "--tiles", "tiles", "-o", "long-out", long_name], cwd=folder,
                               env=self.env, capture_output=True, text=True)
        code, out = check(long_name, "tiles", "readdem")
        if batch.returncode != 0 or code != 0:
            self.fail(where, f"{long_name}: batch exit {batch.returncode}, check --batch exit {code}:\n"
                             f"{batch.stdout}{batch.stderr}{out}")

    # --- the checks ----------------------------------------------------------------

    def sessions(self):
        folder = transcripts.demo_folder(self.tiles_tool, self.examples)
        try:
            for title, heading, text, _ in transcripts.run_sessions(self.korvante, folder):
                block = next((b for b in self.blocks if b.heading == heading), None)
                if block is None:
                    self.fail(0, f"no transcript under '{heading}' for the session {title}")
                    continue
                got, want = text.rstrip("\n").split("\n"), block.lines
                if got != want:
                    diff = "\n".join(difflib.unified_diff(want, got, "guide", "session", lineterm=""))
                    self.fail(block.line_number, f"session {title} differs:\n{diff}")
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def excerpts(self):
        """The files the guide quotes: the demo source, and TEMP1.TMP and OUTPUT.ASM of a
        ReadDem run, on the demo tile and on copies with a void under the first point,
        before and after fill-voids. Each quoted block (notes behind "<-" left out) must
        stand, line by line, in one of the files of its section."""
        runs = {"The files it reads and writes": [None], "Why voids matter": ["void", "filled"]}
        files = {}
        for section, tiles in runs.items():
            files[section] = []
            for kind in tiles:
                folder = os.path.join(self.scratch, "excerpt-" + (kind or "plain"))
                os.makedirs(os.path.join(folder, "tiles"))
                shutil.copy(os.path.join(self.examples, "WHITEMTN.ASM"), folder)
                tile = os.path.join(folder, "tiles", TILE)
                shutil.copy(self.converted_tile(), tile)
                if kind:
                    self.void_under_first_point(folder, tile, kind == "filled")
                subprocess.run([self.korvante], cwd=folder, input=b"\nWHITEMTN.ASM\ntiles\n", check=True,
                               stdout=subprocess.DEVNULL)
                for name in ["WHITEMTN.ASM", "TEMP1.TMP", "OUTPUT.ASM"]:
                    files[section].append(open(os.path.join(folder, name), "rb").read().decode("latin-1").split("\r\n"))
        for block in self.blocks:
            if block.section not in files or any(line.startswith("$ ") for line in block.lines):
                continue
            quoted = [re.sub(r"\s*<- .*$", "", line) for line in block.lines]
            found = any(quoted == lines[k:k + len(quoted)] for lines in files[block.section]
                        for k in range(len(lines)))
            if not found:
                self.fail(block.line_number, f"no file of the section holds these lines:\n" + "\n".join(quoted))

    def void_under_first_point(self, folder, tile, fill):
        """A void at the sample that the source's first point reads, found by export."""
        subprocess.run([self.tiles_tool, "export", "--samples", "--tiles", "tiles", "WHITEMTN.ASM", "-o", "s.json"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL)
        first = next(f for f in json.load(open(os.path.join(folder, "s.json")))["features"]
                     if f["properties"]["kind"] == "sample")["properties"]
        at = (first["row"] * 1201 + first["column"]) * 2
        samples = bytearray(open(tile, "rb").read())
        samples[at:at + 2] = b"\x00\x80"
        open(tile, "wb").write(samples)
        if fill:
            subprocess.run([self.tiles_tool, "fill-voids", "--force", tile, tile + ".filled"], check=True,
                           stdout=subprocess.DEVNULL)
            os.replace(tile + ".filled", tile)

    def commands(self):
        folders = {}
        for block in self.blocks:
            if not any(line.startswith("$ ") for line in block.lines):
                continue
            if block.section not in folders:
                folders[block.section] = self.prepare(block.section)
            folder = folders[block.section]
            steps, where = [], 0
            for n, line in enumerate(block.lines):
                if line.startswith("$ "):
                    steps.append((block.line_number + n + 1, line[2:], []))
                elif steps:
                    steps[-1][2].append(line)
            for line_number, command, want in steps:
                # The package's files where the guide names the installed ones.
                command = command.replace("/usr/share/doc/korvante", self.docs)
                if command.startswith("cd "):
                    # As in the user's shell: the commands after it run there.
                    folder = os.path.join(folder, command[3:].strip())
                    folders[block.section] = folder
                    if not os.path.isdir(folder):
                        self.fail(line_number, f"$ {command}: no such folder")
                        return
                    continue
                done = subprocess.run(command, shell=True, cwd=folder, env=self.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
                got = done.stdout.decode("utf-8", "replace").split("\n")
                if got and got[-1] == "":
                    got.pop()
                if not matches(got, want):
                    diff = "\n".join(difflib.unified_diff(want, got, "guide", "output", lineterm=""))
                    self.fail(line_number, f"$ {command}\n{diff}")
                where = line_number
            self.after(block.section, folder, where)
            if block.section == "Before you start":
                self.work = folder

    def check(self):
        try:
            self.sessions()
            self.excerpts()
            self.commands()
        finally:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return self.failures


def unpacked_package(args, scratch):
    """The root of the unpacked .deb: given, or unpacked from the given or a new .deb."""
    if args.root:
        return args.root
    package = args.deb
    if not package:
        out = os.path.join(scratch, "package")
        made = subprocess.run([args.cpack, "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError(f"cpack: exit {made.returncode}\n{made.stdout}{made.stderr}")
        made = [name for name in os.listdir(out) if name.endswith(".deb")]
        if len(made) != 1:
            raise RuntimeError(f"CPack made {made or 'nothing'}, want one .deb")
        package = os.path.join(out, made[0])
    root = os.path.join(scratch, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    return root


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--deb")
    parser.add_argument("--root")
    parser.add_argument("--cpack")
    parser.add_argument("--build")
    parser.add_argument("--guide", default=os.path.join(HERE, "guide.md"))
    args = parser.parse_args()
    if not (args.deb or args.root or (args.cpack and args.build)):
        print(__doc__, file=sys.stderr)
        return 2
    missing = [tool for tool in ["gdalinfo", "gdallocationinfo", "ogrinfo", "gdalwarp", "gdal_translate",
                                 "gdalbuildvrt"] if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {' '.join(missing)} missing (scripts/install-deps.sh installs gdal-bin)")
        return 77
    if not args.root and shutil.which("dpkg-deb") is None:
        print("skipped: dpkg-deb missing: the guide runs from the unpacked .deb")
        return 77
    scratch = tempfile.mkdtemp(prefix="korvante-guide-package-")
    try:
        root = unpacked_package(args, scratch)
        failures = Guide(root, args.guide).check()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{failures} places where the guide and the programs differ", file=sys.stderr)
        return 1
    print("the guide's sessions and commands match the programs of the package")
    return 0


sys.exit(main())
