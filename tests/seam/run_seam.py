#!/usr/bin/env python3
"""Every call of the host failed in turn, through the fault seam of the test build.

korvante-seam is the program with the fault seam compiled in: the environment tells it to
fail the N-th call of a kind (open, create, read, positioned read, write, close, seek, the
folder hold, a thread start, a block's memory) with an error. For each run mode (NoDem,
ReadDem over four tiles, and the third mode on an earlier TEMP1.TMP) one run counts the
calls; then, for every kind and every N, the run is made once without job threads and
once with them, and each is checked:

- the run without threads ends normally, with the files and console of a run without a
  fault; or with the report of that error's message (or, where a failed open or close
  sends the dialogue round again, of the end of input), exit code 255, every input as it
  was and what it wrote the start of what a run without a fault writes; or, where the
  fault makes a neighbour tile missing, with exit code 1 and nothing written;
- the run with threads gives the same console, exit code and files, byte for byte;
- nothing else is left in the folder.

    run_seam.py [--wine WINE] [--sanitizer-allocator] KORVANTE_SEAM

A build whose allocator is the program's own must fail a block's memory through the seam
(else the program's allocation functions were not linked); a sanitizer's allocator, which
--sanitizer-allocator names, has no seam.

Exit code 0 when every run passed, 1 when one failed, 77 when the loop cannot run here.
"""

import array
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import run_faults  # noqa: E402  (its sources)

EXIT_SKIP = 77
WAIT = 60
REPORT = " in Modul KORVANTE an Adresse "
END_OF_INPUT = "Eingabe über das Ende der Datei hinaus"
NO_MEMORY = "Speicher für Zeichenfolge nicht ausreichend"
MESSAGES = {
    "ENOSPC": "Diskette/Festplatte voll",
    "EFBIG": "Diskette/Festplatte voll",
    "EIO": "Geräte-E/A-Fehler",
    "EACCES": "Zugriff verweigert",
    "ENOMEM": NO_MEMORY,
}
KINDS = ["open", "create", "read", "readat", "write", "close", "seek", "hold", "thread", "memory"]
# The errors each kind fails with, taken in turn as N grows.
ERRORS = {kind: ["ENOSPC", "EIO", "EFBIG", "EACCES", "ENOMEM"] for kind in KINDS}
ERRORS["memory"] = ["ENOMEM"]
# A failed open or close of a file being looked for is "not found": the dialogue asks again.
AFTER_DIALOGUE = {"open", "close"}
# The kinds a run may survive: a name probed, a tile looked for, the folder's hold, a job
# thread, a spare block or the held part of a tile (its points are then read one by one).
# A failed read, write or create always ends the run with its report.
SURVIVABLE = {"open", "close", "readat", "hold", "thread", "memory"}

TILE_DIR = "dem"
TILES = [("N47E007B.DEM", 100), ("N47E008B.DEM", 1100), ("N46E007B.DEM", 2100), ("N46E008B.DEM", 3100)]


class Failed(Exception):
    pass


def tile(base):
    row = array.array("h", [base + (col * 7) % 900 for col in range(1201)])
    if sys.byteorder == "big":
        row.byteswap()
    rows = [row.tobytes()]
    return b"".join(rows) * 1201


def four_tile_source():
    """Points all over a cell whose north-west corner needs its east and south neighbours:
    four tiles, most points from the held part of each, some read one by one."""
    lines = [b"        LWMFileHeader 513, 1", b"        LWMCellID  LWMCELL0, 401, 122"]
    for area in range(400):
        ax, ay = (area * 5) % 32, (area * 3) % 32
        lines.append(b"        LWMDataAreaDrawPolygons  0, 0, 1, %d, %d" % (ax, ay))
        lines.append(b"        LWMPoly2Ex  40, 1, 0, 0")
        for i in range(40):
            lines.append(b"        LWMPoint  %d, %d" % ((i * 37 + area * 11) % 257, (i * 53 + area * 7) % 257))
        lines.append(b"        LWMDataAreaEnd")
    return b"\r\n".join(lines) + b"\r\n"


class Program:
    def __init__(self, argv, wine):
        self.argv = argv
        self.wine = wine

    def host_path(self, path):
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def run(self, folder, answers, fault=None, no_threads=False, counts=None):
        env = dict(os.environ)
        for name in ("KORVANTE_FAULT", "KORVANTE_FAULT_NO_THREADS", "KORVANTE_FAULT_COUNTS"):
            env.pop(name, None)
        if fault:
            env["KORVANTE_FAULT"] = fault
        if no_threads:
            env["KORVANTE_FAULT_NO_THREADS"] = "1"
        if counts:
            env["KORVANTE_FAULT_COUNTS"] = self.host_path(counts)
        for _ in range(3):
            result = subprocess.run(self.argv, cwd=folder, input=answers, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=WAIT)
            # The program writes its banner before anything can fail; a run under Wine
            # that wrote nothing at all was never started (Wine's own failure, now and
            # then under load), and is made again.
            if not (self.wine and result.stdout == b"" and result.returncode not in (0, 255)):
                break
        console = result.stdout.decode("utf-8", "replace")
        if self.wine:
            console = console.replace("\r\n", "\n")
        return result.returncode, console


class Mode:
    def __init__(self, name, answers, inputs, outputs):
        self.name = name
        self.answers = answers
        self.inputs = inputs      # name -> bytes, put into the folder before each run
        self.outputs = outputs    # the names a run writes


def files_of(folder):
    result = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


class Loop:
    def __init__(self, program, scratch, own_allocator):
        self.program = program
        self.scratch = scratch
        self.own_allocator = own_allocator
        self.runs = 0

    def run(self, mode, fault=None, no_threads=False, counts=False):
        self.runs += 1
        folder = os.path.join(self.scratch, "w")
        if os.path.exists(folder):
            shutil.rmtree(folder)
        os.mkdir(folder)
        for name, data in mode.inputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        counts_path = os.path.join(self.scratch, "counts") if counts else None
        code, console = self.program.run(folder, mode.answers, fault, no_threads, counts_path)
        files = files_of(folder)
        if counts_path is None:
            return code, console, files
        with open(counts_path) as f:
            called = {line.split()[0]: int(line.split()[1]) for line in f if line.strip()}
        os.remove(counts_path)
        return code, console, files, called

    def check_alone(self, mode, kind, error, got, clean):
        """The run without threads, judged on its own."""
        code, console, files = got
        clean_code, clean_console, clean_files = clean
        if code == 0:
            if kind not in SURVIVABLE:
                return "exit 0: a failed %s went unreported" % kind
            if console != clean_console or files != clean_files:
                return "exit 0, but its console or files are not a clean run's"
            return ""
        for name, data in mode.inputs.items():
            if files.get(name) != data:
                return "input %s was changed or removed" % name
        extra = set(files) - set(mode.inputs) - set(mode.outputs)
        if extra:
            return "left in the folder: %s" % sorted(extra)
        if code == 1:
            if mode.name != "ReadDem" or kind not in AFTER_DIALOGUE or " - not found !!!" not in console:
                return "exit 1 without a missing tile"
            if set(files) != set(mode.inputs):
                return "exit 1, but files were written: %s" % sorted(set(files) - set(mode.inputs))
            return ""
        if code != 255:
            return "exit %d (a signal when negative)" % code
        lines = console.split("\n")
        if len(lines) < 2 or lines[-1] != "" or REPORT not in lines[-2]:
            return "exit 255 without the report as its last line: %r" % lines[-3:]
        message = lines[-2].split(REPORT)[0]
        allowed = {NO_MEMORY if kind == "memory" else MESSAGES[error]}
        if kind in AFTER_DIALOGUE:
            allowed.add(END_OF_INPUT)
        if message not in allowed:
            return "the report %r, expected one of %s" % (lines[-2], sorted(allowed))
        for name in mode.outputs:
            if name in files and not clean_files[name].startswith(files[name]):
                return "%s is not the start of what a clean run writes" % name
        return ""

    def loop(self, mode):
        clean = self.run(mode, counts=True)
        clean_alone = self.run(mode, no_threads=True, counts=True)
        if clean[0] != 0 or clean[:3] != clean_alone[:3]:
            raise Failed("%s: the runs without a fault differ or do not end normally (exit %d, %d)\n%s"
                         % (mode.name, clean[0], clean_alone[0], clean[1][-500:]))
        if set(clean[2]) != set(mode.inputs) | set(mode.outputs):
            raise Failed("%s: a clean run leaves %s" % (mode.name, sorted(clean[2])))
        counts, counts_alone = clean[3], clean_alone[3]
        problems = []
        if self.own_allocator and counts["memory"] == 0:
            problems.append("%s: no block's memory went through the seam: the program's allocation "
                            "functions are not linked" % mode.name)
        tried = 0
        ends = {}
        for kind in KINDS:
            if kind != "thread" and counts[kind] != counts_alone[kind]:
                problems.append("%s: %d calls of %s with threads, %d without"
                                % (mode.name, counts[kind], kind, counts_alone[kind]))
                continue
            for n in range(1, counts[kind] + 1):
                error = ERRORS[kind][(n - 1) % len(ERRORS[kind])]
                fault = "%s:%d:%s" % (kind, n, error)
                where = "%s, %s" % (mode.name, fault)
                # A thread start fails only where there are threads: the run without them
                # is the clean one.
                alone = clean_alone[:3] if kind == "thread" else self.run(mode, fault, no_threads=True)
                threaded = self.run(mode, fault)
                tried += 1
                ends[alone[0]] = ends.get(alone[0], 0) + 1
                problem = self.check_alone(mode, kind, error, alone, clean_alone[:3])
                if problem:
                    problems.append("%s without threads: %s\n    console ends %r"
                                    % (where, problem, alone[1][-300:]))
                elif threaded != alone:
                    what = [part for part, a, b in zip(("exit code", "console", "files"), threaded, alone) if a != b]
                    problems.append("%s: with threads the %s differ from the run without\n    %r\n    %r"
                                    % (where, " and ".join(what), threaded[1][-200:], alone[1][-200:]))
        # A loop that failed nothing (no counts written, a seam not compiled in) passes
        # without testing anything.
        if tried == 0:
            problems.append("%s: no call was failed: the seam counted none" % mode.name)
        called = ", ".join("%s %d" % (kind, counts[kind]) for kind in KINDS)
        print("%s: %d faults (%s); exit codes %s" % (mode.name, tried, called, dict(sorted(ends.items()))))
        return problems


def main(argv):
    args = argv[1:]
    wine = []
    if args[:1] == ["--wine"]:
        wine = shlex.split(args[1])
        args = args[2:]
    own_allocator = True
    if args[:1] == ["--sanitizer-allocator"]:
        own_allocator = False
        args = args[1:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if not wine and os.name == "nt":
        print("SKIP: the loop drives the program from a POSIX host")
        return EXIT_SKIP
    if run_faults.default_tiles_present():
        print("SKIP: a /mapdata directory exists here, so the default tile directory may answer")
        return EXIT_SKIP
    program = Program(wine + [os.path.abspath(args[0])], bool(wine))
    scratch = tempfile.mkdtemp(prefix="korvante-seam-")
    start = time.monotonic()
    try:
        loop = Loop(program, scratch, own_allocator)
        dem = os.path.join(scratch, TILE_DIR)
        os.mkdir(dem)
        for name, base in TILES:
            with open(os.path.join(dem, name), "wb") as f:
                f.write(tile(base))
        nodem_source = run_faults.big_source(300)  # three blocks and a part
        earlier = Mode("NoDem-small", b"2\nA.ASM\n", {"A.ASM": run_faults.big_source(120)},
                       ["TEMP1.TMP", "OUTPUT.ASM"])
        code, _, files = loop.run(earlier)
        if code != 0:
            raise Failed("the run that makes the third mode's source failed")
        modes = [
            Mode("NoDem", b"2\nA.ASM\n", {"A.ASM": nodem_source}, ["TEMP1.TMP", "OUTPUT.ASM"]),
            # The tiles lie beside the folder: the dialogue is answered with their directory.
            Mode("ReadDem", b"\nA.ASM\n..\\%s\n" % TILE_DIR.encode(), {"A.ASM": four_tile_source()},
                 ["TEMP1.TMP", "OUTPUT.ASM"]),
            Mode("StartFromTmp", b"t\nPREV.TMP\n", {"PREV.TMP": files["TEMP1.TMP"]}, ["OUTPUT.ASM"]),
        ]
        problems = []
        for mode in modes:
            problems += loop.loop(mode)
    except Failed as failure:
        problems = [str(failure)]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d runs in %.1f s" % (loop.runs, time.monotonic() - start))
    for problem in problems[:40]:
        print("FAIL " + problem)
    if len(problems) > 40:
        print("... and %d more" % (len(problems) - 40))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
