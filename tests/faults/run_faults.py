#!/usr/bin/env python3
"""Fault rows for korvante: full disks, refused access, odd names and the temporary file
named as the source.

Each row builds a scratch directory, answers the dialogue on standard input (not a
terminal, so there is no key wait), and checks the console lines, the exit code and that
every file that was there before the run still has its bytes; only TEMP1.TMP in the
working directory may change, in the modes that write it, unless the row says otherwise.

    run_faults.py KORVANTE [ROW ...]     run all rows, or the rows named
    run_faults.py --list                 print the row names

Exit code 0 when every row run passed, 1 when one failed, 77 when every row asked for
was skipped (rows that mount a file system need root; rows that need permissions to
apply run the program as nobody when started as root).
"""

import array
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from typing import Callable

EXIT_SKIP = 77
RUN_TIMEOUT = 60
HANG_TIMEOUT = 10  # rows that only ask the run to end, whatever its result

SAMPLE = (
    b"        LWMFileHeader 513, 1\r\n"
    b"        LWMCellID  0001, 0002, 400, 120\r\n"
    b"        LWMDataAreaDrawPolygons  1, 2, 3, 4, 5\r\n"
    b"        LWMPoly2Ex  3, 1, 2, 99 ; comment\r\n"
    b"        LWMPoint  0, 20\r\n"
    b"        LWMPoint  30, 40\r\n"
    b"        LWMPoint  50, 0\r\n"
)

# The single tile that the sample's cell needs, and where the rows keep it.
TILE_NAME = "N47E007B.DEM"
TILE_DIR = "dem"

REPORT = " in Modul KORVANTE an Adresse "
TILE_QUESTION = "Give disk and dirctory of your BSQ-DEM-files ? "
SOURCE_QUESTION = "Name of the LWM-File  ? "


def report(message, place):
    """The error report's line for a message and a place "SSSS:OOOO"."""
    return message + REPORT + place


def report_in(message, segment):
    """The error report's line for a message at any place of one part of the program."""
    return re.compile(re.escape(message + REPORT + segment + ":") + "[0-9A-F]{4}")


END_OF_INPUT = report("Eingabe über das Ende der Datei hinaus", "5100:0010")
DONE = "           OUTPUT is to file  :OUTPUT.ASM"


def big_source(polygons=80, short_by=0):
    """Polygons of 100 points, about 2.5 KB each: 80 of them make 200 KB; 700 make a
    temporary file of more than four blocks. `short_by` points are missing at the end of
    the last polygon, so that the source ends inside it."""
    lines = [
        b"        LWMFileHeader 513, 1",
        b"        LWMCellID  0001, 0002, 400, 120",
        b"        LWMDataAreaDrawPolygons  1, 2, 3, 4, 5",
    ]
    for poly in range(polygons):
        lines.append(b"        LWMPoly2Ex  100, 1, 2, 99")
        for i in range(100):
            lines.append(b"        LWMPoint  %d, %d" % ((i * 37 + poly) % 256, (i * 53 + poly) % 256))
    if short_by:
        del lines[-short_by:]
    return b"\r\n".join(lines) + b"\r\n"


BLOCK = 256 * 1024  # what the program writes at once


_tile_cache = []


def tile_bytes():
    """1201 rows of 1201 little-endian int16 heights, 100 to 199 from west to east."""
    if not _tile_cache:
        row = array.array("h", [100 + col % 100 for col in range(1201)])
        if sys.byteorder == "big":
            row.byteswap()
        _tile_cache.append(row.tobytes() * 1201)
    return _tile_cache[0]


# --- the scratch directory of one row ------------------------------------------------------


class Scratch:
    """A row's scratch tree: `work` is the program's working directory inside it, and
    `korvante` the program that the row runs."""

    def __init__(self, root, korvante):
        self.root = root
        self.korvante = korvante
        self.work = os.path.join(root, "w")
        os.mkdir(self.work)
        self.mounts = []
        self.full_temp = None  # what a roomy run writes into TEMP1.TMP, where a row needs it
        self.full_output = None

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data, mode=0o644):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def tile(self, mode=0o644):
        return self.write(os.path.join(TILE_DIR, TILE_NAME), tile_bytes(), mode)

    def mount_tmpfs(self, size_bytes):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % size_bytes,
                        "korvante-faults", self.work], check=True)
        self.mounts.append(self.work)

    def remount_read_only(self):
        subprocess.run(["mount", "-o", "remount,ro", self.work], check=True)

    def cleanup(self):
        for mount in reversed(self.mounts):
            subprocess.run(["umount", mount], check=False)
        self.mounts.clear()
        for top, dirs, _ in os.walk(self.root):
            for d in dirs:
                p = os.path.join(top, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


def snapshot(root):
    """Every entry under root: its kind and, for files, the digest of its bytes."""
    entries = {}
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(top, name)
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                entries[p] = ("link", os.readlink(p))
            elif stat.S_ISDIR(st.st_mode):
                entries[p] = ("dir",)
            elif stat.S_ISREG(st.st_mode):
                entries[p] = ("file", digest(p, st))
            else:
                entries[p] = ("special", stat.S_IFMT(st.st_mode))  # a FIFO is never opened
    return entries


def digest(path, st):
    """The file's bytes' digest; a file that its owner made unreadable is opened up for it."""
    if not os.access(path, os.R_OK) and os.geteuid() == st.st_uid:
        os.chmod(path, stat.S_IMODE(st.st_mode) | stat.S_IRUSR)
        try:
            return digest(path, os.lstat(path))
        finally:
            os.chmod(path, stat.S_IMODE(st.st_mode))
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# --- the rows -----------------------------------------------------------------------------


@dataclass
class Row:
    name: str
    setup: Callable[[Scratch], None]
    answers: list
    expect: list          # console lines: a text matches a whole line, a pattern must fullmatch one
    code: object          # the exit code; None: any, as long as the run ends
    needs: tuple = ()     # "root": mounts a file system; "tiles": no tile at the default place;
                          # "proc": /proc/self/mem
    unprivileged: bool = False  # permissions must apply: root runs the program as nobody
    keep_temp: bool = False   # TEMP1.TMP must keep its bytes too
    absent: tuple = ()    # names in the working directory that must not exist afterwards
    counts: dict = field(default_factory=dict)  # line -> how often it must appear
    temp: bytes = None    # what TEMP1.TMP must hold afterwards
    tail: list = None     # the console's last lines, exactly
    after: Callable[[Scratch], str] = None  # a last check of the files: "" when they are right
    no_threads: bool = False  # the program cannot start a thread (its user may start no task)


def sample(s, mode=0o644):
    s.write("A.ASM", SAMPLE, mode)


def sample_and_tile(s):
    sample(s)
    s.tile()


_sizes = {}


def pass_sizes(korvante):
    """Sizes of TEMP1.TMP and OUTPUT.ASM for the big source, from one run on a roomy disk."""
    if not _sizes:
        root = tempfile.mkdtemp(prefix="korvante-sizes-")
        try:
            with open(os.path.join(root, "A.ASM"), "wb") as f:
                f.write(big_source())
            subprocess.run([korvante], input=b"2\nA.ASM\n", cwd=root, stdout=subprocess.DEVNULL,
                           timeout=RUN_TIMEOUT, check=True)
            _sizes["temp"] = os.path.getsize(os.path.join(root, "TEMP1.TMP"))
            _sizes["output"] = os.path.getsize(os.path.join(root, "OUTPUT.ASM"))
        finally:
            shutil.rmtree(root)
    return _sizes["temp"], _sizes["output"]


def pages(size):
    page = os.sysconf("SC_PAGE_SIZE")
    return (size + page - 1) // page * page


_roomy = {}


def roomy_run(korvante, src):
    """TEMP1.TMP and OUTPUT.ASM (None where there is none) of a NoDem run of `src` on a
    roomy disk, whatever its end."""
    key = hashlib.sha256(src).hexdigest()
    if key not in _roomy:
        root = tempfile.mkdtemp(prefix="korvante-roomy-")
        try:
            with open(os.path.join(root, "A.ASM"), "wb") as f:
                f.write(src)
            subprocess.run([korvante], input=b"2\nA.ASM\n", cwd=root, stdout=subprocess.DEVNULL,
                           timeout=RUN_TIMEOUT)
            files = []
            for name in ("TEMP1.TMP", "OUTPUT.ASM"):
                try:
                    with open(os.path.join(root, name), "rb") as f:
                        files.append(f.read())
                except FileNotFoundError:
                    files.append(None)
            _roomy[key] = tuple(files)
        finally:
            shutil.rmtree(root)
    return _roomy[key]


def disk_full_in_block(pass_name, src):
    """A tmpfs that holds the source and fills up in the middle of the last whole block
    that the named pass writes: the blocks before it are all in the file."""
    def setup(s):
        temp, output = roomy_run(s.korvante, src)
        written = temp if pass_name == "first" else output
        last_block = (len(written) // BLOCK - 1) * BLOCK
        assert last_block > 0, "the pass must write more than one whole block"
        room = pages(len(src)) + (0 if pass_name == "first" else pages(len(temp)))
        s.mount_tmpfs(room + pages(last_block + BLOCK // 2))
        s.write("A.ASM", src)
        s.full_temp = temp
    return setup


def temp_is_a_prefix(s):
    """TEMP1.TMP holds the start of what a roomy run writes, more than a block of it."""
    with open(s.path("TEMP1.TMP"), "rb") as f:
        temp = f.read()
    if len(temp) <= BLOCK or not s.full_temp.startswith(temp):
        return "TEMP1.TMP (%d bytes) is not the start of the roomy run's" % len(temp)
    return ""


def disk_full_in(pass_name):
    """A tmpfs that holds the source and fills up halfway through the named pass."""
    def setup(s):
        temp, output = pass_sizes(s.korvante)
        src = big_source()
        room = pages(len(src)) + (pages(temp) // 2 if pass_name == "first"
                                  else pages(temp) + pages(output) // 2)
        s.mount_tmpfs(room)
        s.write("A.ASM", src)
    return setup


def read_only_mount(s):
    s.mount_tmpfs(1 << 20)
    sample(s)
    s.remount_read_only()


def read_only_dir(s):
    sample(s)
    os.chmod(s.work, 0o555)


def read_only_dir_writable_temp(s):
    sample(s)
    s.write("TEMP1.TMP", b"old temp\r\n", 0o666)
    os.chmod(s.work, 0o555)


def writable_dir(s):
    os.chmod(s.work, 0o777)


def blocks_in_writable_dir(s):
    """The source of nine blocks, and what a run on a roomy disk makes of it."""
    src = big_source(700)
    s.write("A.ASM", src)
    writable_dir(s)
    s.full_temp, s.full_output = roomy_run(s.korvante, src)


def files_as_roomy_run(s):
    """TEMP1.TMP and OUTPUT.ASM hold what a run with its threads made."""
    for name, want in (("TEMP1.TMP", s.full_temp), ("OUTPUT.ASM", s.full_output)):
        try:
            with open(s.path(name), "rb") as f:
                if f.read() != want:
                    return "%s is not what a run with threads writes" % name
        except OSError as e:
            return "%s: %s" % (name, e)
    return ""


def no_new_thread():
    """In the child before the program starts: its user may not start another task."""
    import resource  # POSIX only, like the rows that need it
    resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))


def temp_read_only(s):
    sample(s)
    s.write("TEMP1.TMP", b"old temp\r\n", 0o444)
    writable_dir(s)


def output_unreadable(s):
    sample(s)
    s.write("OUTPUT.ASM", b"old output\r\n", 0o000)
    writable_dir(s)


def unreadable_source(s):
    sample(s, 0o000)


def unreadable_tile(s):
    sample(s)
    s.tile(0o000)


# A tile whose bytes cannot be read: the process's own memory file fails at offset 0.
TILE_FAILS_SOURCE = SAMPLE.replace(b"        LWMPoint  0, 20\r\n",
                                   b"; before the first point\r\n"
                                   b"        LWMPoint  0, 20\r\n"
                                   b"; behind the first point\r\n")


def tile_reads_fail(s):
    s.write("A.ASM", TILE_FAILS_SOURCE)
    os.makedirs(s.path(TILE_DIR))
    os.symlink("/proc/self/mem", s.path(os.path.join(TILE_DIR, TILE_NAME)))


def tile_is_directory(s):
    sample(s)
    os.makedirs(s.path(os.path.join(TILE_DIR, TILE_NAME)))


def directory_named(name):
    def setup(s):
        sample(s)
        os.mkdir(s.path(name))
    return setup


def temp_is_source(s):
    s.write("TEMP1.TMP", SAMPLE)


def temp_is_source_with_tile(s):
    temp_is_source(s)
    s.tile()


def temp_hard_link_to_source(s):
    sample(s)
    os.link(s.path("A.ASM"), s.path("TEMP1.TMP"))


def temp_symlink_to_source(s):
    sample(s)
    os.symlink("A.ASM", s.path("TEMP1.TMP"))


def temp_hard_link_to_output(s):
    sample(s)
    s.write("OUTPUT.ASM", b"an earlier output\r\n")
    os.link(s.path("OUTPUT.ASM"), s.path("TEMP1.TMP"))


def temp_symlink_to_output(s):
    sample(s)
    s.write("OUTPUT.ASM", b"an earlier output\r\n")
    os.symlink("OUTPUT.ASM", s.path("TEMP1.TMP"))


def output_is_fifo(s):
    sample(s)
    os.mkfifo(s.path("OUTPUT.ASM"))


def long_component_dir(s):
    sample(s)
    os.mkdir(s.path("x.d"))


LONG_COMPONENT = "y" * 300
LONG_ANSWER = "d" * 5000


def not_found(tile_path):
    return "   File  - " + tile_path + "\\" + TILE_NAME + " - not found !!!"


DEFAULT_MISSING = "   File  - C:\\mapdata\\DEMs\\" + TILE_NAME + " - not found !!!"
FOUND_IN_TILE_DIR = 'asuming BSQ-files are in directory: "' + TILE_DIR + '\\"'

ROWS = [
    # A full disk: the source stays as it was, the pass that runs out says so.
    Row("disk_full_first_pass", disk_full_in("first"), ["2", "A.ASM"],
        [report_in("Diskette/Festplatte voll", "4100")], 255,
        needs=("root",), absent=("OUTPUT.ASM",)),
    Row("disk_full_final_pass", disk_full_in("final"), ["2", "A.ASM"],
        [report_in("Diskette/Festplatte voll", "4300")], 255, needs=("root",)),
    # Whole blocks are written while the pass goes on; the failure of one is reported
    # where the line that filled it was written, before anything the run does after it.
    Row("disk_full_first_pass_block", disk_full_in_block("first", big_source(700)), ["2", "A.ASM"],
        [], 255, needs=("root",), absent=("OUTPUT.ASM",),
        tail=[SOURCE_QUESTION, "", report("Diskette/Festplatte voll", "4100:0030"), ""], after=temp_is_a_prefix),
    # The source ends inside its last polygon, after the block that fails: the full disk
    # came first, and is what the run reports.
    Row("disk_full_then_source_ends", disk_full_in_block("first", big_source(700, short_by=10)),
        ["2", "A.ASM"], [], 255, needs=("root",), absent=("OUTPUT.ASM",),
        tail=[SOURCE_QUESTION, "", report("Diskette/Festplatte voll", "4100:0030"), ""], after=temp_is_a_prefix),
    # The pass's last lines on the console come after its last block: they are not shown.
    Row("disk_full_final_pass_last_block", disk_full_in_block("final", big_source(700)),
        ["2", "A.ASM"], [], 255, needs=("root",),
        tail=[SOURCE_QUESTION, "", report("Diskette/Festplatte voll", "4300:0090"), ""]),

    # Access refused by the system.
    # Where no thread can be started, the blocks are read and written where the run is.
    Row("no_threads", blocks_in_writable_dir, ["2", "A.ASM"],
        ["           OUTPUT is to file  :OUTPUT.ASM"], 0,
        unprivileged=True, no_threads=True, after=files_as_roomy_run),

    Row("read_only_mount", read_only_mount, ["2", "A.ASM"],
        [report("Zugriff verweigert", "4100:0010")], 255,
        needs=("root",), absent=("TEMP1.TMP", "OUTPUT.ASM")),
    Row("read_only_dir", read_only_dir, ["2", "A.ASM"],
        [report("Zugriff verweigert", "4100:0010")], 255,
        unprivileged=True, absent=("TEMP1.TMP", "OUTPUT.ASM")),
    # TEMP1.TMP is replaced by name, which a read-only directory refuses: it stays as it was.
    Row("read_only_dir_writable_temp", read_only_dir_writable_temp, ["2", "A.ASM"],
        [report("Zugriff verweigert", "4100:0010")], 255,
        unprivileged=True, keep_temp=True, absent=("OUTPUT.ASM",)),
    Row("read_only_temp", temp_read_only, ["2", "A.ASM"],
        [report("Zugriff verweigert", "4100:0010")], 255,
        unprivileged=True, keep_temp=True, absent=("OUTPUT.ASM",)),
    # The probe cannot read it, so the name counts as free; creating it must still fail.
    Row("output_unreadable", output_unreadable, ["2", "A.ASM"],
        [report("Pfad/Datei-Zugriffsfehler", "1000:0040")], 255,
        unprivileged=True, absent=("OUTPUT1.ASM",)),
    Row("unreadable_source", unreadable_source, ["2", "A.ASM"],
        ["File - A.ASM - not found!!", END_OF_INPUT], 255,
        unprivileged=True, absent=("TEMP1.TMP",)),
    Row("unreadable_tile", unreadable_tile, ["", "A.ASM", TILE_DIR],
        [DEFAULT_MISSING, FOUND_IN_TILE_DIR, not_found(TILE_DIR), END_OF_INPUT], 255,
        needs=("tiles",), unprivileged=True, absent=("TEMP1.TMP",),
        counts={TILE_QUESTION: 2}),
    # The same answers reach the tile when it can be read: the row above fails for the
    # right reason.
    Row("readable_tile", sample_and_tile, ["", "A.ASM", TILE_DIR],
        [DEFAULT_MISSING, FOUND_IN_TILE_DIR, DONE], 0,
        needs=("tiles",), counts={TILE_QUESTION: 1}),

    # Directories and names that the system refuses.
    Row("output_is_directory", directory_named("OUTPUT.ASM"), ["2", "A.ASM"],
        [report("Pfad/Datei-Zugriffsfehler", "1000:0040")], 255, absent=("OUTPUT1.ASM",)),
    # Not a file either; the probe must not wait for a writer that never comes. Whether
    # the name then counts as taken or as free (and creating fails) is left open here.
    Row("output_is_fifo", output_is_fifo, ["2", "A.ASM"], [], None),
    Row("temp_is_directory", directory_named("TEMP1.TMP"), ["2", "A.ASM"],
        [report("Pfad/Datei-Zugriffsfehler", "4100:0010")], 255, absent=("OUTPUT.ASM",)),
    Row("source_is_directory", directory_named("D.ASM"), ["2", "D.ASM"],
        ["File - D.ASM - not found!!", END_OF_INPUT], 255, absent=("TEMP1.TMP",)),
    Row("source_component_too_long", long_component_dir,
        ["2", "x.d\\" + LONG_COMPONENT + "\\A.ASM", "", "A.ASM"],
        ["File - x.d\\" + LONG_COMPONENT + "\\A.ASM - not found!!", DONE], 0),
    Row("tile_is_directory", tile_is_directory, ["", "A.ASM", TILE_DIR],
        [not_found(TILE_DIR), END_OF_INPUT], 255,
        needs=("tiles",), absent=("TEMP1.TMP",), counts={TILE_QUESTION: 2}),
    # A tile whose reads would fail, and that the system says holds no byte, is not a
    # tile: the run ends before it writes anything.
    Row("tile_reads_fail", tile_reads_fail, ["", "A.ASM", TILE_DIR],
        ["   File  - " + TILE_DIR + "\\" + TILE_NAME + " - has 0 bytes, a tile has 2884802 !!!"], 1,
        needs=("tiles", "proc"), absent=("TEMP1.TMP", "OUTPUT.ASM")),
    Row("tile_dir_is_file", sample_and_tile, ["", "A.ASM", "A.ASM", TILE_DIR],
        [not_found("A.ASM"), DONE], 0, needs=("tiles",), counts={TILE_QUESTION: 2}),
    Row("tile_dir_too_long", sample_and_tile, ["", "A.ASM", LONG_ANSWER, TILE_DIR],
        [not_found(LONG_ANSWER), DONE], 0, needs=("tiles",), counts={TILE_QUESTION: 2}),
    Row("tile_dir_component_too_long", sample_and_tile,
        ["", "A.ASM", TILE_DIR + "\\" + LONG_COMPONENT, TILE_DIR],
        [not_found(TILE_DIR + "\\" + LONG_COMPONENT), DONE], 0,
        needs=("tiles",), counts={TILE_QUESTION: 2}),

    # TEMP1.TMP named as the source: it is open, so it cannot be created; nothing is emptied.
    Row("temp_as_source", temp_is_source, ["2", "TEMP1.TMP"],
        [report("Datei bereits geöffnet", "4100:0010")], 255,
        keep_temp=True, absent=("OUTPUT.ASM",)),
    Row("temp_as_source_other_case", temp_is_source, ["2", "temp1.tmp"],
        [report("Datei bereits geöffnet", "4100:0010")], 255,
        keep_temp=True, absent=("OUTPUT.ASM",)),
    Row("temp_as_source_with_tiles", temp_is_source_with_tile, ["", "TEMP1.TMP", TILE_DIR],
        [report("Datei bereits geöffnet", "4100:0010")], 255,
        needs=("tiles",), keep_temp=True, absent=("OUTPUT.ASM",)),
    Row("temp_hard_link_to_source", temp_hard_link_to_source, ["2", "A.ASM"],
        [report("Datei bereits geöffnet", "4100:0010")], 255,
        keep_temp=True, absent=("OUTPUT.ASM",)),
    Row("temp_symlink_to_source", temp_symlink_to_source, ["2", "A.ASM"],
        [report("Datei bereits geöffnet", "4100:0010")], 255,
        keep_temp=True, absent=("OUTPUT.ASM",)),
    # TEMP1.TMP is another name of an earlier output: replacing TEMP1.TMP must not
    # change that output.
    Row("temp_hard_link_to_output", temp_hard_link_to_output, ["2", "A.ASM"],
        ["           OUTPUT is to file  :OUTPUT1.ASM"], 0),
    Row("temp_symlink_to_output", temp_symlink_to_output, ["2", "A.ASM"],
        ["           OUTPUT is to file  :OUTPUT1.ASM"], 0),
]


# --- running a row --------------------------------------------------------------------


def default_tiles_present():
    """True when something could be the default tile directory (C:\\mapdata, any case)."""
    try:
        return any(name.lower() == "mapdata" for name in os.listdir("/"))
    except OSError:
        return False


_can_mount = []


def can_mount():
    """Whether a tmpfs can be mounted here: root in a container may still lack the right."""
    if not _can_mount:
        probe = tempfile.mkdtemp(prefix="korvante-mount-")
        try:
            ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "korvante-faults", probe],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
            if ok:
                subprocess.run(["umount", probe], check=True)
            _can_mount.append(ok)
        finally:
            os.rmdir(probe)
    return _can_mount[0]


def skip_reason(row):
    if "root" in row.needs and os.geteuid() != 0:
        return "needs root to mount a file system"
    if "root" in row.needs and not can_mount():
        return "mounting a tmpfs is not permitted here"
    if row.unprivileged and os.geteuid() == 0 and not (shutil.which("setpriv") or shutil.which("runuser")):
        return "needs setpriv or runuser to run the program as nobody"
    if "tiles" in row.needs and default_tiles_present():
        return "a /mapdata directory exists here, so the default tile directory may answer"
    if "proc" in row.needs and not os.path.exists("/proc/self/mem"):
        return "needs /proc/self/mem, a file whose reads fail"
    return ""


def unprivileged(command, alone=False):
    """The command as nobody when we are root, who is refused nothing; as it is otherwise.

    `alone`: as a user id of this test's own, which no other process has. A run that may
    start no task (RLIMIT_NPROC of 1) counts every process of its user, and tests that run
    side by side as nobody would make its start fail with EAGAIN."""
    if os.geteuid() != 0:
        return command
    import pwd  # POSIX only, like the rows that need it
    entry = pwd.getpwnam("nobody")
    if shutil.which("setpriv"):
        uid, gid = (1000000 + os.getpid(),) * 2 if alone else (entry.pw_uid, entry.pw_gid)
        return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"] + command
    return ["runuser", "-u", "nobody", "--"] + command


def mode_of(answers):
    first = answers[0][:1].lower() if answers else ""
    return {"n": "NothingAtAll", "t": "StartFromTmp", "2": "NoDem"}.get(first, "ReadDem")


def check(row, scratch, before, result):
    problems = []
    if row.code is not None and result.returncode != row.code:
        problems.append("exit code %d, expected %d" % (result.returncode, row.code))
    lines = result.stdout.decode("utf-8", "surrogateescape").split("\n")
    for want in row.expect:
        if isinstance(want, str):
            found = want in lines
        else:
            found = any(want.fullmatch(line) for line in lines)
        if not found:
            problems.append("no console line %r" % (want if isinstance(want, str) else want.pattern))
    for want, count in row.counts.items():
        got = lines.count(want)
        if got != count:
            problems.append("console line %r %d times, expected %d" % (want, got, count))

    may_change = set()
    if mode_of(row.answers) in ("ReadDem", "NoDem") and not row.keep_temp:
        may_change.add(scratch.path("TEMP1.TMP"))
    after = snapshot(scratch.root)
    for path, entry in before.items():
        if path in may_change:
            continue
        rel = os.path.relpath(path, scratch.work)
        if path not in after:
            problems.append("%s was removed" % rel)
        elif after[path] != entry:
            problems.append("%s was changed (%s, before %s)" % (rel, after[path][0], entry[0]))
    for name in row.absent:
        if os.path.lexists(scratch.path(name)):
            problems.append("%s exists" % name)
    if row.temp is not None:
        try:
            with open(scratch.path("TEMP1.TMP"), "rb") as f:
                temp = f.read()
        except OSError as e:
            temp = "unreadable: %s" % e
        if temp != row.temp:
            problems.append("TEMP1.TMP holds %r, expected %r" % (temp, row.temp))
    if row.tail is not None and lines[-len(row.tail):] != row.tail:
        problems.append("the console ends %r, expected %r" % (lines[-len(row.tail):], row.tail))
    if row.after is not None:
        problem = row.after(scratch)
        if problem:
            problems.append(problem)
    if problems:
        problems.append("console output:\n" + result.stdout.decode("utf-8", "replace")[-3000:])
    return problems


def run_row(row, korvante):
    """Runs one row; returns "" when it passed, else what went wrong."""
    scratch = Scratch(tempfile.mkdtemp(prefix="korvante-faults-"), korvante)
    os.chmod(scratch.root, 0o755)
    try:
        row.setup(scratch)
        before = snapshot(scratch.root)
        stdin = "".join(answer + "\n" for answer in row.answers).encode("utf-8")
        command = unprivileged([korvante], alone=row.no_threads) if row.unprivileged else [korvante]
        try:
            result = subprocess.run(command, input=stdin, cwd=scratch.work,
                                    preexec_fn=no_new_thread if row.no_threads else None,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    timeout=HANG_TIMEOUT if row.code is None else RUN_TIMEOUT)
        except subprocess.TimeoutExpired as hung:
            return "the program did not end; console output:\n" + (
                (hung.stdout or b"").decode("utf-8", "replace")[-3000:])
        return "\n  ".join(check(row, scratch, before, result))
    finally:
        scratch.cleanup()


def main(argv):
    if argv[1:] == ["--list"]:
        for row in ROWS:
            print(row.name)
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    korvante = os.path.abspath(argv[1])
    wanted = argv[2:]
    unknown = [name for name in wanted if name not in {row.name for row in ROWS}]
    if unknown:
        print("unknown rows: " + ", ".join(unknown), file=sys.stderr)
        return 2
    rows = [row for row in ROWS if not wanted or row.name in wanted]

    # The program runs from a copy that any user may execute: the build tree may lie
    # under a directory that the unprivileged rows cannot enter.
    bindir = tempfile.mkdtemp(prefix="korvante-bin-")
    try:
        os.chmod(bindir, 0o755)
        program = os.path.join(bindir, "korvante")
        shutil.copy2(korvante, program)
        os.chmod(program, 0o755)
        failed = skipped = 0
        for row in rows:
            reason = skip_reason(row)
            if reason:
                print("SKIP %s: %s" % (row.name, reason))
                skipped += 1
                continue
            try:
                problems = run_row(row, program)
            except Exception as error:  # a setup that broke is a failed row, not a crash
                problems = "%s: %s" % (type(error).__name__, error)
            if problems:
                print("FAIL %s:\n  %s" % (row.name, problems))
                failed += 1
            else:
                print("ok   %s" % row.name)
    finally:
        shutil.rmtree(bindir, ignore_errors=True)
    if failed:
        return 1
    return EXIT_SKIP if skipped == len(rows) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
