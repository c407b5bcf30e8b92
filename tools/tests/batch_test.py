#!/usr/bin/env python3
"""korvante-tiles batch, run as a user runs it: real and synthetic tiles, failures of every
kind, a batch killed half way and run again, shards in two processes, and the status line
in a real terminal (tmux).

    batch_test.py --tool TOOL --program KORVANTE --examples DIR --bench DIR --work DIR
                  [--emulator WINE] MODE

MODE: convert, failures, resume, child_killed, shards, names, terminal. With --emulator
the tool and korvante are the Windows build and run under it. Exit code 0 when the mode
passed, 1 when it failed, 77 when it cannot run here (said why).
"""

import argparse
import json
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import time
import zlib

EXIT_SKIP = 77
WAIT = 60.0


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def crc(path):
    return "%08x" % (zlib.crc32(read(path)) & 0xFFFFFFFF)


class Setup:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.emulator = [w for w in (args.emulator or "").split(";") if w]
        self.tool = os.path.abspath(args.tool)
        self.program = os.path.abspath(args.program)
        args.examples = os.path.abspath(args.examples)
        args.bench = os.path.abspath(args.bench)

    def shown(self, *parts):
        """A name under the output folder as the tool shows it: the host's separator."""
        return ("\\" if self.emulator else "/").join(parts)

    def run_tool(self, *words, check=None, env=None, **kw):
        result = subprocess.run(self.emulator + [self.tool, "batch"] + list(words), cwd=self.work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env, **kw)
        out = result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")
        err = result.stderr.decode("utf-8", errors="replace").replace("\r\n", "\n")
        if check is not None and result.returncode != check:
            raise Failed("batch %s: exit %d, want %d\nstdout:\n%s\nstderr:\n%s" %
                         (" ".join(words), result.returncode, check, out, err))
        return result.returncode, out, err

    def start_tool(self, *words):
        return subprocess.Popen(self.emulator + [self.tool, "batch"] + list(words), cwd=self.work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def tiles_tool(self, *words):
        subprocess.run(self.emulator + [self.tool] + list(words), cwd=self.work, check=True,
                       stdout=subprocess.DEVNULL)

    def single_run(self, source, answers, name):
        """korvante run once by hand on a copy of `source`: its output and console."""
        folder = os.path.join(self.work, "single", name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        shutil.copyfile(source, os.path.join(folder, "SOURCE.ASM"))
        result = subprocess.run(self.emulator + [self.program], cwd=folder, input=answers,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return result.returncode, read(os.path.join(folder, "OUTPUT.ASM")), result.stdout

    def make_tiles(self):
        """The demo's real tile and the four synthetic tiles of the bench's cell, in one folder."""
        tiles = os.path.join(self.work, "tiles")
        os.makedirs(tiles, exist_ok=True)
        shutil.copy(os.path.join(self.args.examples, "N44W072.hgt.gz"), self.work)
        self.tiles_tool("convert", "-o", "tiles", "N44W072.hgt.gz")
        subprocess.run([sys.executable, os.path.join(self.args.bench, "make_source.py"), "tiles", tiles],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return "tiles"

    def make_source(self, path, points, seed):
        os.makedirs(os.path.dirname(os.path.join(self.work, path)), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(self.args.bench, "make_source.py"), "source",
                        os.path.join(self.work, path), "--points", str(points), "--seed", str(seed)],
                       check=True, stdout=subprocess.DEVNULL)
        return path

    def demo_source(self, path):
        full = os.path.join(self.work, path)
        os.makedirs(os.path.dirname(full) or ".", exist_ok=True)
        shutil.copyfile(os.path.join(self.args.examples, "WHITEMTN.ASM"), full)
        return path

    def record(self, out, name="batch-record.jsonl"):
        lines = []
        with open(os.path.join(self.work, out, name), "rb") as f:
            for line in f.read().decode("utf-8").split("\n"):
                if line:
                    lines.append(json.loads(line))
        return lines

    def slow_program(self, seconds):
        """A korvante that waits first, so that a batch can be stopped while cells run."""
        path = os.path.join(self.work, "slow-korvante")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nsleep %s\nexec '%s'\n" % (seconds, self.program))
        os.chmod(path, 0o755)
        return path


def summary_counts(out):
    """The summary's last line with its time taken off."""
    lines = [l for l in out.split("\n") if l]
    return re.sub(r", in ([0-9.:]+( s)?|under a second)$", ", in T", lines[-1])


def expect_same_as_single(setup, out, cells):
    """Every done cell's output (and console) byte for byte as korvante's own run gives."""
    for source, folder in cells:
        cell = os.path.join(setup.work, out, folder)
        answers = read(os.path.join(cell, "ANSWERS.TXT"))
        code, output, console = setup.single_run(os.path.join(setup.work, source), answers,
                                                 out + "-" + folder)
        expect(code == 0, "%s: the single run ended with %d" % (source, code))
        expect(read(os.path.join(cell, "OUTPUT.ASM")) == output, "%s: output differs from a single run" % source)
        expect(read(os.path.join(cell, "korvante.log")) == console, "%s: log differs from a single run's console" % source)
        expect(read(os.path.join(cell, "SOURCE.ASM")) == read(os.path.join(setup.work, source)),
               "%s: the copy is not the source" % source)


def expect_record_done(setup, line, source, folder):
    src = os.path.join(setup.work, source)
    want = {"source": source, "size": os.path.getsize(src), "crc32": crc(src), "folder": folder,
            "state": "done", "exit": 0, "reason": "", "output": "OUTPUT.ASM"}
    got = {k: line[k] for k in want}
    expect(got == want, "record line %r, want %r" % (got, want))
    output = os.path.join(setup.work, "out" if "/" not in folder else "", folder, "OUTPUT.ASM")


def case_convert(setup):
    tiles = setup.make_tiles()
    sources = [setup.demo_source("cells/WHITEMTN.ASM"), setup.make_source("cells/FOUR.ASM", 4000, 1),
               setup.make_source("cells/FOURB.ASM", 2500, 2), setup.make_source("more/FOUR.ASM", 1500, 3)]
    # A source named twice, once in a list and once on the command line, is one cell.
    with open(os.path.join(setup.work, "twice.txt"), "wb") as f:
        f.write(b"cells/FOURB.ASM\n")
    code, out, err = setup.run_tool("--korvante", setup.program, "--tiles", tiles, "--jobs", "3",
                                    "-o", "out", *sources, "--list", "twice.txt", check=0)
    expect(err == "", "stderr: " + err)
    folders = {"cells/FOUR.ASM": "FOUR", "cells/FOURB.ASM": "FOURB", "cells/WHITEMTN.ASM": "WHITEMTN",
               "more/FOUR.ASM": "FOUR-2"}
    lines = [l for l in out.split("\n") if l]
    want_done = sorted("done    " + setup.shown("out", f, "OUTPUT.ASM") for f in folders.values())
    expect(sorted(lines[:4]) == want_done, "cell lines %r" % lines[:4])
    expect(lines[4:6] == ["note    cells/FOURB.ASM given twice: converted once",
                          "note    2 sources named like cells/FOUR.ASM are kept apart: %s %s" % (
                              setup.shown("out", "FOUR", ""), setup.shown("out", "FOUR-2", ""))],
           "note lines %r" % lines[4:6])
    expect(summary_counts(out) == "4 cells: 4 done, 0 failed, in T", "summary %r" % lines[-1])
    record = setup.record("out")
    expect(len(record) == 4, "%d record lines" % len(record))
    for line in record:
        expect_record_done(setup, line, line["source"], folders[line["source"]])
        out_file = os.path.join(setup.work, "out", line["folder"], "OUTPUT.ASM")
        expect(line["output_crc32"] == crc(out_file) and line["output_size"] == os.path.getsize(out_file),
               "record's output checksum for " + line["source"])
    if not setup.emulator:
        answers = read(os.path.join(setup.work, "out", "FOUR", "ANSWERS.TXT"))
        expect(answers == b'\nSOURCE.ASM\n"' + os.path.join(setup.work, "tiles").encode() + b'"\n',
               "answers %r" % answers)
    expect_same_as_single(setup, "out", [(s, folders[s]) for s in sources])

    # NoDem: the answers of the menu's "2", and the same outputs as a NoDem run by hand.
    setup.run_tool("--korvante", setup.program, "--nodem", "-o", "nodem", sources[1], check=0)
    expect(read(os.path.join(setup.work, "nodem", "FOUR", "ANSWERS.TXT")) == b"2\nSOURCE.ASM\n", "nodem answers")
    expect_same_as_single(setup, "nodem", [(sources[1], "FOUR")])

    # Wrong calls: exit 2 with one line; a program that is not there: exit 1.
    for words, want in [
        ((), "no output folder given (-o OUTDIR)"),
        (("-o", "x"), "no source given"),
        (("-o", "x", "--jobs", "0", "a.ASM"), "option --jobs takes a whole number from 1 to 1024, not '0'"),
        (("-o", "x", "--shard", "3/2", "a.ASM"), "option --shard takes a whole number from 1 to 2, not '3'"),
    ]:
        code, out, err = setup.run_tool(*words)
        expect(code == 2 and err == "korvante-tiles batch: %s (see 'korvante-tiles batch --help')\n" % want,
               "%r: exit %d, stderr %r" % (words, code, err))
    # The help says where korvante is looked for, in FindProgram's order.
    code, out, err = setup.run_tool("--help", check=0)
    expect("\n\nkorvante is looked for in this tool's own folder, then in the folder above it\n"
           "when that holds CMakeCache.txt (a build tree), then on the PATH; --korvante\n"
           "names another.\n\n" in out, "help:\n" + out)
    code, out, err = setup.run_tool("--korvante", "nowhere/korvante", "-o", "x", "a.ASM")
    expect(code == 1 and "korvante not found at " in err and err.endswith("; name it with --korvante PATH\n"),
           "missing program: exit %d, %r" % (code, err))
    # Run from the build tree with no korvante on the PATH: the build's own, in the folder above the tool's.
    if not setup.emulator and os.path.dirname(os.path.dirname(setup.tool)) == os.path.dirname(setup.program):
        empty = os.path.join(setup.work, "empty-path")
        os.makedirs(empty, exist_ok=True)
        setup.run_tool("--nodem", "-o", "build-tree", sources[1], check=0, env=dict(os.environ, PATH=empty))
        expect_same_as_single(setup, "build-tree", [(sources[1], "FOUR")])


def case_failures(setup):
    """Each kind of failed cell with the summary's words, and the other cells still done."""
    tiles = setup.make_tiles()
    good = setup.demo_source("cells/GOOD.ASM")
    text = read(os.path.join(setup.work, good))
    cell_files = {
        # A cell whose tile is not in the tile folder.
        "cells/NOTILE.ASM": text.replace(b"LWMCELL0, 231, 129", b"LWMCELL0, 400, 120"),
        # A polygon cut short: the run ends with the error report.
        "cells/SHORT.ASM": text + b"        LWMPoly2Ex  3, 1, 2, 99\r\n        LWMPoint  0, 20\r\n",
        # A number too large: the run's report "Überlauf".
        "cells/BAD.ASM": text.replace(b"LWMPoint  ", b"LWMPoint  1E999", 1),
        # LF alone: korvante sees one long line and converts nothing, exit 0; the check tells.
        "cells/LFONLY.ASM": text.replace(b"\r\n", b"\n"),
        "cells/BLOCKED.ASM": text,
    }
    for name, data in cell_files.items():
        with open(os.path.join(setup.work, name), "wb") as f:
            f.write(data)
    other = setup.demo_source("other/GOOD.ASM")
    # Sources that cannot be read: nothing is made for them, so the summary points nowhere.
    os.makedirs(os.path.join(setup.work, "cells", "AFOLDER.ASM"))
    unreadable = {"cells/GONE.ASM": "the source cannot be read: no such file",
                  "cells/AFOLDER.ASM": "the source cannot be read: not a file"}
    sources = [good, other] + list(cell_files) + list(unreadable)
    # korvante is told the tile folder's full name.
    tiles_shown = os.path.join(setup.work, "tiles")
    if setup.emulator:
        tiles_shown = "Z:" + tiles_shown.replace("/", "\\")

    for out, words in [("checked", []), ("unchecked", ["--no-check"])]:
        os.makedirs(os.path.join(setup.work, out))
        with open(os.path.join(setup.work, out, "BLOCKED"), "wb") as f:
            f.write(b"a file where the cell's folder would go\n")
        code, text_out, err = setup.run_tool("--korvante", setup.program, "--tiles", tiles, "-o", out, *words, *sources)
        expect(code == 1, "%s: exit %d\n%s%s" % (out, code, text_out, err))
        lines = [l for l in text_out.split("\n") if l]
        # The summary: after the one line a cell, its failed cells, the note, the counts.
        summary = lines[len(sources):]
        failed = {}
        for line in summary:
            if line.startswith("failed  ") and not line.endswith("missing: 1 cell (cells/NOTILE.ASM)"):
                source, reason = line[8:].split(": ", 1)
                failed[source] = reason
        # A missing tile is told as the cause its cells share, by the check or the run alike.
        expect("failed  N47E007B.DEM missing: 1 cell (cells/NOTILE.ASM)" in summary, "%s: %r" % (out, summary))
        record = {l["source"]: l for l in setup.record(out)}
        for source in (good, other):
            expect(record[source]["state"] == "done", "%s: %s not done" % (out, source))
        expect(record[good]["folder"] == "GOOD" and record[other]["folder"] == "GOOD-2", "namesakes' folders")
        expect("note    2 sources named like cells/GOOD.ASM are kept apart: %s %s" % (
            setup.shown(out, "GOOD", ""), setup.shown(out, "GOOD-2", "")) in summary,
               "%s: no note on the namesakes" % out)
        blocked = failed.pop("cells/BLOCKED.ASM", "")
        expect(re.match(r"^the folder .*BLOCKED cannot be made: .+ \(see %s\)$" % re.escape(setup.shown(out, "BLOCKED", "")),
                        blocked), out + ": " + blocked)
        for source, reason in unreadable.items():
            expect(failed.pop(source, "") == reason and record[source]["reason"] == reason,
                   "%s: %r" % (source, record.get(source)))
            expect(not os.path.exists(os.path.join(setup.work, out, record[source]["folder"])),
                   "%s: a folder was made for it" % source)
        for source, reason in failed.items():
            expect(record[source]["state"] == "failed" and reason == "%s (see %s)" % (
                record[source]["reason"], setup.shown(out, record[source]["folder"], "")),
                   "%s: record %r" % (source, record[source]))
        if out == "checked":
            expect(summary_counts(text_out) == "9 cells: 2 done, 7 failed, in T", "%s: summary %r" % (out, lines[-1]))
            want = {
                "cells/NOTILE.ASM": "the check found on line 6: DEM1 N47E007B.DEM is missing in tiles: korvante asks for "
                                    "the tile directory",
                "cells/SHORT.ASM": "the check found on line 80: the polygon's header announces 3 points, the file "
                                   "ends after 1: korvante's run ends with \"Eingabe über das Ende der Datei hinaus\"",
                # The cause, not what it leads to (no polygon).
                "cells/LFONLY.ASM": "the check found on line 1: the lines end in LF alone, which korvante does not split "
                                    "on: the file has 79 lines, korvante reads 1",
                "cells/BAD.ASM": "the check found on line 11: korvante ends its run with \"Überlauf in Modul KORVANTE an "
                                 "Adresse 2300:00A1\" (a number too large for the program)",
            }
            expect(record["cells/NOTILE.ASM"]["reason"] == want.pop("cells/NOTILE.ASM"), "NOTILE's record")
            for source, reason in want.items():
                expect(failed[source] == "%s (see %s)" % (reason, setup.shown(out, record[source]["folder"], "")),
                       "%s: %r, want %r" % (source, failed[source], reason))
                expect(record[source]["exit"] is None, "a cell with a finding is not run")
                expect(not os.path.exists(os.path.join(setup.work, out, record[source]["folder"], "korvante.log")),
                       "no run for a finding")
        else:
            expect(summary_counts(text_out) == "9 cells: 3 done, 6 failed, in T", "%s: summary %r" % (out, lines[-1]))
            want = {
                "cells/NOTILE.ASM": ("the tile N47E007B.DEM was not found in %s" % tiles_shown, 255),
                "cells/SHORT.ASM": ('the run stopped with "Eingabe über das Ende der Datei hinaus": the file ends '
                                    "inside a polygon: fewer points than its header announces", 255),
                "cells/BAD.ASM": ('the run stopped with "Überlauf": a number too large for the program', 255),
            }
            for source, (reason, exit_code) in want.items():
                expect(record[source]["reason"] == reason and record[source]["exit"] == exit_code,
                       "%s: %r, want %r" % (source, record[source], reason))
            expect(record["cells/LFONLY.ASM"]["state"] == "done", "unchecked, LF alone converts (to nothing)")

    # A record that cannot be written (here it is at the largest size a file may have)
    # ends the batch with the system's reason once the running cells have ended.
    if not setup.emulator:
        os.makedirs(os.path.join(setup.work, "full"))
        limit = 1 << 20
        with open(os.path.join(setup.work, "full", "batch-record.jsonl"), "wb") as f:
            f.write(b"x" * (limit - 1) + b"\n")
        code, text_out, err = setup.run_tool(
            "--korvante", setup.program, "--tiles", tiles, "-o", "full", good, other,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        expect(code == 1 and "batch-record.jsonl: cannot write the record: the disk is full;" in err,
               "a record that cannot be written: exit %d\n%s%s" % (code, text_out, err))


def run_until_lines(setup, words, lines_wanted, out):
    """Starts a batch and returns it once its record holds `lines_wanted` lines."""
    batch = setup.start_tool(*words)
    path = os.path.join(setup.work, out, "batch-record.jsonl")
    end = time.time() + WAIT
    while time.time() < end:
        if os.path.exists(path) and read(path).count(b"\n") >= lines_wanted:
            return batch
        if batch.poll() is not None:
            raise Failed("the batch ended before it was stopped: %r" % (batch.communicate(),))
        time.sleep(0.02)
    batch.kill()
    raise Failed("the record did not grow")


def children_of(pid):
    """The child processes of `pid`; none once it has ended."""
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def output_stamps(setup, out, folders):
    stamps = {}
    for folder in folders:
        path = os.path.join(setup.work, out, folder, "OUTPUT.ASM")
        if os.path.exists(path):
            st = os.stat(path)
            stamps[folder] = (st.st_ino, st.st_mtime_ns, read(path))
    return stamps


def resume_sources(setup, count):
    setup.make_tiles()
    return [setup.make_source("cells/C%d.ASM" % i, 3000 + 500 * i, i) for i in range(count)]


def expect_resumed(setup, sources, words, out):
    """Run again to the end: every cell done once, each output as a single run's."""
    setup.run_tool(*words, check=0)
    record = setup.record(out)
    done = {}
    for line in record:
        if line["state"] == "done":
            done[line["source"]] = done.get(line["source"], 0) + 1
    expect(done == {s: 1 for s in sources}, "done lines per source: %r" % done)
    expect_same_as_single(setup, out, [(s, os.path.splitext(os.path.basename(s))[0]) for s in sources])


def case_resume(setup):
    if setup.emulator:
        raise Skip("the kill is a POSIX signal")
    sources = resume_sources(setup, 6)
    words = ["--korvante", setup.slow_program(0.4), "--tiles", "tiles", "--jobs", "2", "-o", "out"] + sources
    batch = run_until_lines(setup, words, 2, "out")
    # Held still while its children are taken down, so that it starts no new one; each
    # child is then waited for by a descriptor of its own, as the batch's end kills them.
    batch.send_signal(signal.SIGSTOP)
    pidfds = [os.pidfd_open(pid) for pid in children_of(batch.pid)]
    batch.send_signal(signal.SIGKILL)
    batch.wait()
    running = set(pidfds)
    end = time.time() + WAIT
    while running and time.time() < end:
        ready, _, _ = select.select(list(running), [], [], end - time.time())
        running -= set(ready)
    for fd in pidfds:
        os.close(fd)
    expect(not running, "children of the killed batch still run")
    folders = [os.path.splitext(os.path.basename(s))[0] for s in sources]
    before = output_stamps(setup, "out", folders)
    recorded = {l["folder"] for l in setup.record("out") if l["state"] == "done"}
    expect_resumed(setup, sources, words, "out")
    after = output_stamps(setup, "out", folders)
    for folder in recorded:
        expect(before[folder] == after[folder], "%s: a finished output was replaced" % folder)
    # Nothing the killed runs left is lost: it went into earlier/.
    for folder in set(before) - recorded:
        expect(os.path.isdir(os.path.join(setup.work, "out", folder, "earlier")) or before[folder] == after[folder],
               "%s: the killed run's files are gone" % folder)

    # Once more: nothing runs; a changed source alone is converted again.
    old_output = read(os.path.join(setup.work, "out", "C2", "OUTPUT.ASM"))
    with open(os.path.join(setup.work, sources[2]), "ab") as f:
        f.write(b"; changed\r\n")
    code, text, err = setup.run_tool(*words, check=0)
    kept = [l for l in text.split("\n") if l.startswith("kept    ")]
    expect(len(kept) == 5 and "again   out/C2/OUTPUT.ASM (the source changed since)" in text,
           "after the change:\n" + text)
    earlier = os.path.join(setup.work, "out", "C2", "earlier")
    expect(any(read(os.path.join(earlier, n, "OUTPUT.ASM")) == old_output for n in os.listdir(earlier)
               if os.path.isfile(os.path.join(earlier, n, "OUTPUT.ASM"))),
           "the earlier output of the changed source is kept")
    last = setup.record("out")[-1]
    expect(last["source"] == sources[2] and last["crc32"] == crc(os.path.join(setup.work, sources[2])),
           "the changed source's record line")
    expect_same_as_single(setup, "out", [(sources[2], "C2")])
    # --force converts done cells again, their files set aside.
    code, text, err = setup.run_tool("--force", *words[:-6], sources[0], check=0)
    expect(os.path.isfile(os.path.join(setup.work, "out", "C0", "earlier", "1", "OUTPUT.ASM")), "--force sets aside")


def case_child_killed(setup):
    if setup.emulator:
        raise Skip("the kill is a POSIX signal")
    sources = resume_sources(setup, 4)
    words = ["--korvante", setup.slow_program(1.5), "--tiles", "tiles", "--jobs", "2", "-o", "out"] + sources
    batch = setup.start_tool(*words)
    end = time.time() + WAIT
    victims = []
    while time.time() < end and not victims:
        victims = children_of(batch.pid)
        time.sleep(0.05)
    expect(victims, "no child seen")
    os.kill(victims[0], signal.SIGKILL)
    out, err = batch.communicate(timeout=WAIT)
    expect(batch.returncode == 1, "exit %d after a child was killed" % batch.returncode)
    text = out.decode()
    expect("korvante was ended by signal 9" in text, text)
    expect(summary_counts(text) == "4 cells: 3 done, 1 failed, in T", text)
    expect_resumed(setup, sources, words, "out")


def case_two_at_once(setup):
    """Two batches started at once on the same cells: each cell is converted once, by one
    of them, and nothing of the other's is set aside or left behind."""
    if setup.emulator:
        raise Skip("the counting korvante is a shell script")
    sources = resume_sources(setup, 6)
    # korvante, slowed down, counting its runs in the cell's folder.
    counting = os.path.join(setup.work, "counting-korvante")
    with open(counting, "w") as f:
        f.write("#!/bin/sh\necho run >> runs.txt\nsleep 0.3\nexec '%s'\n" % setup.program)
    os.chmod(counting, 0o755)
    words = ["--korvante", counting, "--tiles", "tiles", "--jobs", "3", "-o", "out"] + sources
    batches = [setup.start_tool(*words) for _ in range(2)]
    texts = []
    for batch in batches:
        out, err = batch.communicate(timeout=WAIT * 2)
        texts.append(out.decode())
        expect(batch.returncode in (0, 1) and "failed  " not in texts[-1], "a batch: exit %d\n%s%s" % (
            batch.returncode, texts[-1], err.decode()))
    expect(any("another batch is converting it" in text for text in texts), "no cell left to the other:\n" +
           "\n".join(texts))
    for n in range(len(sources)):
        folder = os.path.join(setup.work, "out", "C%d" % n)
        expect(read(os.path.join(folder, "runs.txt")) == b"run\n", "C%d: run %r" % (n, read(os.path.join(folder, "runs.txt"))))
        expect(sorted(os.listdir(folder)) == ["ANSWERS.TXT", "OUTPUT.ASM", "SOURCE.ASM", "TEMP1.TMP", "check.log",
                                              "korvante.log", "runs.txt"], "C%d: %r" % (n, sorted(os.listdir(folder))))
    last = {}
    for line in setup.record("out"):
        last[line["source"]] = line
    expect(all(last[source]["state"] == "done" for source in sources), "record: %r" % last)
    expect_same_as_single(setup, "out", [(source, "C%d" % n) for n, source in enumerate(sources)])


def case_shards(setup):
    sources = resume_sources(setup, 5)
    common = ["--korvante", setup.program, "--tiles", "tiles", "--jobs", "2"]
    setup.run_tool(*common, "-o", "whole", *sources, check=0)
    shards = [setup.start_tool(*common, "--shard", "%d/2" % k, "-o", "split", *sources) for k in (1, 2)]
    for shard in shards:
        shard.communicate(timeout=WAIT * 2)
        expect(shard.returncode == 0, "a shard ended with %d" % shard.returncode)
    merged = setup.record("split", "batch-record-1-of-2.jsonl") + setup.record("split", "batch-record-2-of-2.jsonl")
    whole = setup.record("whole")
    keys = ("source", "size", "crc32", "folder", "state", "exit", "output", "output_size", "output_crc32")
    pick = lambda lines: sorted(tuple(l[k] for k in keys) for l in lines)
    expect(pick(merged) == pick(whole), "merged shards' records differ from the one batch's")
    expect(len(setup.record("split", "batch-record-1-of-2.jsonl")) == 3, "shard 1 of 2 takes cells 1, 3, 5")
    for line in whole:
        a = read(os.path.join(setup.work, "whole", line["folder"], "OUTPUT.ASM"))
        b = read(os.path.join(setup.work, "split", line["folder"], "OUTPUT.ASM"))
        expect(a == b, line["folder"] + ": shard output differs")


def case_names(setup):
    """Names with umlauts and blanks, from a list in UTF-8; lines, not a status line."""
    tiles = setup.make_tiles()
    names = ["Zell Ä/Höhe über.ASM", "Zell Ä/Grün Tal.asm", "plain/Grün Tal.ASM"]
    for name in names:
        setup.demo_source(name)
    with open(os.path.join(setup.work, "list.txt"), "wb") as f:
        f.write("\r\n".join(names).encode("utf-8") + b"\r\n")
    code, out, err = setup.run_tool("--korvante", setup.program, "--tiles", tiles, "--list", "list.txt",
                                    "-o", "Ausgabe ö", check=0)
    lines = [l for l in out.split("\n") if l]
    expect(sorted(lines[:3]) == sorted("done    " + setup.shown("Ausgabe ö", folder, "OUTPUT.ASM")
                                       for folder in ("Höhe über", "Grün Tal", "Grün Tal-2")), "lines %r" % lines)
    expect(not any("\r" in l and not l.endswith("\r") for l in lines), "a status line without a terminal")
    record = setup.record("Ausgabe ö")
    expect(sorted(l["source"] for l in record) == sorted(names), "record sources %r" % [l["source"] for l in record])
    expect_same_as_single(setup, "Ausgabe ö", [(l["source"], l["folder"]) for l in record])


class Skip(Exception):
    pass


class Pane:
    def __init__(self, work, command, name):
        # A server of its own each time: a server being killed takes no new session along.
        self.socket = os.path.join(work, name + ".sock")
        self.tmux("new-session", "-d", "-x", "120", "-y", "30", "-s", "b", "-c", work, command)

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", self.socket] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise Failed("tmux %s: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", "replace")

    def screen(self):
        return [l.rstrip() for l in self.tmux("capture-pane", "-p", "-t", "b").split("\n")]

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case_terminal(setup):
    if setup.emulator:
        raise Skip("the status line is tested with the host's build")
    if shutil.which("tmux") is None:
        raise Skip("tmux is missing")
    sources = resume_sources(setup, 8)
    with open(os.path.join(setup.work, "run.sh"), "w") as f:
        # The shell lives through the Ctrl-C (a trap, not an ignored signal, which the
        # batch would inherit), so that the pane stays to be read.
        f.write("trap : INT\n'%s' batch --korvante '%s' --tiles tiles --jobs 2 -o out %s; echo \"exit $?\" > exit.txt; sleep 60\n" %
                (setup.tool, setup.slow_program(0.5), " ".join(sources)))
    for stop in (False, True):
        for leftover in ("out", "exit.txt"):
            shutil.rmtree(os.path.join(setup.work, leftover), ignore_errors=True)
            if os.path.exists(os.path.join(setup.work, leftover)):
                os.remove(os.path.join(setup.work, leftover))
        pane = Pane(setup.work, "sh run.sh", "stopped" if stop else "whole")
        try:
            seen = set()
            end = time.time() + WAIT
            interrupted = False
            while time.time() < end and not os.path.exists(os.path.join(setup.work, "exit.txt")):
                screen = pane.screen()
                # The terminal echoes the Ctrl-C as ^C where the cursor stands.
                status = [l[:-2] if l.endswith("^C") else l for l in screen if re.match(r"^\d+/8 cells: ", l)]
                expect(len(status) <= 1, "more than one status line: %r" % screen)
                seen.update(status)
                if stop and not interrupted and any(l.startswith("2/8 ") for l in status):
                    pane.tmux("send-keys", "-t", "b", "C-c")
                    interrupted = True
                time.sleep(0.05)
            screen = [l for l in pane.screen() if l]
        finally:
            pane.close()
        code = read(os.path.join(setup.work, "exit.txt")).decode().strip()
        expect(len(seen) >= 3, "the status line was not redrawn: %r" % seen)
        expect(all(re.match(r"^\d+/8 cells: \d+ done, 0 failed, \d running"
                            r"(  [0-9.]+ cells/s  (under a second|[0-9:.]+( s)?) left)?$", l) for l in seen),
               "status lines %r" % seen)
        expect(not any(re.match(r"^\d+/8 cells: ", l) for l in screen), "the status line is left: %r" % screen)
        if not stop:
            expect(code == "exit 0" and summary_counts("\n".join(screen)) == "8 cells: 8 done, 0 failed, in T",
                   "screen at the end %r, %s" % (screen, code))
        else:
            expect(code == "exit 1", "exit after Ctrl-C: " + code)
            expect(any(l.startswith("stopping: no new cell starts") for l in screen), "no word of the stop: %r" % screen)
            expect(screen[-1] == "stopped: run the same command again to go on with the cells not done", screen[-1])
            record = setup.record("out")
            expect(2 <= len(record) < 8, "%d record lines after Ctrl-C" % len(record))
            for line in record:
                expect(line["state"] == "done" and
                       crc(os.path.join(setup.work, "out", line["folder"], "OUTPUT.ASM")) == line["output_crc32"],
                       "a record line that is not true: %r" % line)
            # The same korvante as before: another would convert every cell again.
            words = ["--korvante", os.path.join(setup.work, "slow-korvante"), "--tiles", "tiles", "-o", "out"] + sources
            expect_resumed(setup, sources, words, "out")


CASES = {"convert": case_convert, "failures": case_failures, "resume": case_resume,
         "child_killed": case_child_killed, "shards": case_shards, "names": case_names,
         "terminal": case_terminal, "two_at_once": case_two_at_once}


def run_cases(cases):
    """Runs the mode named on the command line, one of `cases`, in a fresh work folder:
    0 when it passed, 1 when it failed, EXIT_SKIP when it cannot run here."""
    parser = argparse.ArgumentParser()
    for name in ("tool", "program", "examples", "bench", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("mode", choices=sorted(cases))
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "cells"))
    setup = Setup(args)
    try:
        cases[args.mode](setup)
    except Skip as skip:
        print("skipped: %s" % skip)
        return EXIT_SKIP
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(run_cases(CASES))
