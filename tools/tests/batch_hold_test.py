#!/usr/bin/env python3
"""korvante-tiles batch and korvante's hold of a cell's folder: a run the batch did not
start keeps its folder and its files, and the cell is left for the next batch.

    batch_hold_test.py --tool TOOL --program KORVANTE --examples DIR --bench DIR --work DIR
                       [--emulator WINE] MODE

MODE: hand_run (a korvante run stopped in a cell's folder while the batch reaches it),
child_refused (a run that takes the folder between the batch's letting go and its
child's start), many_jobs (many cells on many jobs, no other run: none is left). Exit code 0 when the mode passed, 1 when it failed, 77 when it cannot
run here (said why).
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_test import WAIT, Failed, Setup, Skip, expect, read, run_cases  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from stopped_run import wait_stopped  # noqa: E402

NOT_RUN = "not run: a korvante run holds the folder"
NOTE = "held by a korvante run: run the same command again once it has ended"


def folder_files(folder):
    """Every file under `folder` with its bytes, by its path inside it."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = read(path)
    return files


def sources(setup, count):
    return [setup.make_source("cells/C%d.ASM" % i, 2000 + 500 * i, i) for i in range(count)]


def expect_left_for_next(setup, out, text, code, held_source):
    """The batch's end with one cell left alone: its line, the note, exit 1, no record line."""
    expect(code == 1, "exit %d, want 1:\n%s" % (code, text))
    expect("stopped %s: %s\n" % (held_source, NOT_RUN) in text, "no line for the held cell:\n" + text)
    expect(("note    1 cell's folder was " + NOTE) in text, "no note of the held cell:\n" + text)
    expect("failed  " not in text, "a cell failed:\n" + text)
    recorded = [line["source"] for line in setup.record(out)]
    expect(held_source not in recorded, "the held cell has a record line: %r" % recorded)


def case_hand_run(setup):
    """A korvante run started by hand in a cell's folder, stopped (SIGSTOP) while it
    converts: the batch moves none of its files and leaves the cell; continued, the run
    ends as it would alone; the batch run again converts the cell."""
    if setup.emulator:
        raise Skip("the stop is a POSIX signal")
    cells = sources(setup, 3)
    hand = setup.make_source("hand/HAND.ASM", 400000, 9)
    _, expected, _ = single(setup, hand, "alone")
    folder = os.path.join(setup.work, "out", "C1")
    os.makedirs(folder)
    shutil.copyfile(os.path.join(setup.work, hand), os.path.join(folder, "HAND.ASM"))
    run = subprocess.Popen([setup.program], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
    run.stdin.write(b"2\nHAND.ASM\n")
    run.stdin.close()
    deadline = time.monotonic() + WAIT
    while not os.path.exists(os.path.join(folder, "TEMP1.TMP")):
        expect(run.poll() is None, "the hand run ended before it wrote TEMP1.TMP")
        expect(time.monotonic() < deadline, "the hand run wrote no TEMP1.TMP")
        time.sleep(0.0005)
    os.kill(run.pid, signal.SIGSTOP)
    try:
        states = wait_stopped(run.pid, WAIT)
        expect(states is None, "the hand run did not stop: %r" % states)
        before = folder_files(folder)
        code, text, err = setup.run_tool("--korvante", setup.program, "--nodem", "--jobs", "2", "-o", "out", *cells)
        expect(folder_files(folder) == before, "the batch changed the hand run's folder")
        expect_left_for_next(setup, "out", text + err, code, cells[1])
    finally:
        os.kill(run.pid, signal.SIGCONT)
    out = run.stdout.read()
    run.wait(timeout=WAIT)
    expect(run.returncode == 0 and out.endswith(b"OUTPUT is to file  :OUTPUT.ASM\n"),
           "the hand run: exit %d\n%s" % (run.returncode, out.decode(errors="replace")[-400:]))
    expect(read(os.path.join(folder, "OUTPUT.ASM")) == expected, "the hand run's output is not its conversion")
    # Once the run has ended, the cell is the batch's; the run's files are set aside.
    setup.run_tool("--korvante", setup.program, "--nodem", "-o", "out", *cells, check=0)
    expect(read(os.path.join(folder, "earlier", "1", "OUTPUT.ASM")) == expected, "the hand run's output was not kept")
    _, converted, _ = single(setup, cells[1], "C1")
    expect(read(os.path.join(folder, "OUTPUT.ASM")) == converted, "the cell's output is not its conversion")


def case_child_refused(setup):
    """A run that takes the folder just before the batch's child does: the child is
    refused at the hold, which the batch knows by the report's place: the cell is left
    for the next batch, not failed."""
    if setup.emulator:
        raise Skip("the holding korvante is a Python script")
    cells = sources(setup, 2)
    # Holds the cell's folder, as a run would, while the real korvante starts there.
    holding = os.path.join(setup.work, "holding-korvante")
    with open(holding, "w") as f:
        f.write("#!%s\nimport fcntl, os, subprocess, sys\n"
                "fd = os.open('.', os.O_RDONLY)\nfcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                "sys.exit(subprocess.run([%r]).returncode)\n" % (sys.executable, setup.program))
    os.chmod(holding, 0o755)
    code, text, err = setup.run_tool("--korvante", holding, "--nodem", "-o", "out", cells[0])
    expect_left_for_next(setup, "out", text + err, code, cells[0])
    setup.run_tool("--korvante", setup.program, "--nodem", "-o", "out", cells[0], check=0)
    _, converted, _ = single(setup, cells[0], "C0")
    expect(read(os.path.join(setup.work, "out", "C0", "OUTPUT.ASM")) == converted, "the rerun's output")


def case_many_jobs(setup):
    """Many cells on many jobs and no run but the batch's: every child takes its folder.
    A hold that the batch let go of must be free at once, although other workers start
    children meanwhile, each with a copy of the batch's descriptors until its exec."""
    first = setup.make_source("cells/M000.ASM", 300, 1)
    names = [first]
    for i in range(1, 160):
        names.append("cells/M%03d.ASM" % i)
        shutil.copyfile(os.path.join(setup.work, first), os.path.join(setup.work, names[-1]))
    for round_ in range(2):
        out = "out%d" % round_
        code, text, err = setup.run_tool("--korvante", setup.program, "--nodem", "--jobs", "24", "-o", out, *names)
        expect(code == 0 and NOT_RUN not in text, "exit %d:\n%s%s" % (code, text, err))
        expect(len(setup.record(out)) == len(names), "the record is short:\n" + text)


def single(setup, source, name):
    code, output, console = setup.single_run(os.path.join(setup.work, source), b"2\nSOURCE.ASM\n", name)
    expect(code == 0, "%s alone: exit %d" % (source, code))
    return code, output, console


CASES = {"hand_run": case_hand_run, "child_refused": case_child_refused, "many_jobs": case_many_jobs}


if __name__ == "__main__":
    sys.exit(run_cases(CASES))
