#!/usr/bin/env python3
"""korvante-tiles batch and the children it starts: what a child inherits, Ctrl-C while
cells start and run, a record cut by a crash, workers the host will not start, and every
platform call of a batch failed in turn through the fault seam of the test build.

    batch_children_test.py --tool TOOL --seam-tool TOOL --fd-child PROGRAM --program KORVANTE
                           --examples DIR --work DIR MODE

MODE: descriptors, interrupts, record, seam, threads. Exit code 0 when the mode passed, 1 when it
failed, 77 when it cannot run here (said why).
"""

import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time
import zlib

WAIT = 120.0
CLOSING = "           OUTPUT is to file  :OUTPUT.ASM"

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_test import EXIT_SKIP, Failed, Skip, children_of, expect, read  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def crc(data):
    return "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)


class Setup:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.tool = os.path.abspath(args.tool)
        self.seam_tool = os.path.abspath(args.seam_tool)
        self.fd_child = os.path.abspath(args.fd_child)
        self.program = os.path.abspath(args.program)
        self.demo = read(os.path.join(os.path.abspath(args.examples), "WHITEMTN.ASM"))

    def sources(self, count, folder="cells"):
        """`count` sources, each the demo with a comment of its own, so that no two are alike."""
        names = []
        for n in range(count):
            name = "%s/C%03d.ASM" % (folder, n)
            write(os.path.join(self.work, name), self.demo + b"; cell %d\r\n" % n)
            names.append(name)
        return names

    def batch(self, *words, tool=None, env=None, prefix=()):
        result = subprocess.run(list(prefix) + [tool or self.tool, "batch"] + list(words), cwd=self.work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=WAIT)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def start(self, *words):
        # A session of its own: the test's Ctrl-C goes to the batch's process group, as
        # the terminal's does.
        return subprocess.Popen([self.tool, "batch"] + list(words), cwd=self.work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def record_lines(self, out):
        path = os.path.join(self.work, out, "batch-record.jsonl")
        return read(path).split(b"\n") if os.path.exists(path) else []

    def record(self, out):
        """The record's lines, each of which must be a whole line of JSON."""
        lines = []
        for line in self.record_lines(out):
            if not line:
                continue
            try:
                lines.append(json.loads(line.decode("utf-8")))
            except ValueError:
                raise Failed("%s: a record line that is not whole: %r" % (out, line))
        return lines


def case_descriptors(setup):
    """Some hundreds of cells, many at a time: each child has 0, 1 and 2 and nothing else."""
    sources = setup.sources(300)
    code, out, err = setup.batch("--korvante", setup.fd_child, "--nodem", "--jobs", "24", "-o", "out", *sources)
    expect(code == 0 and err == "", "exit %d\n%s%s" % (code, out[-2000:], err))
    wrong = []
    for n in range(len(sources)):
        log = read(os.path.join(setup.work, "out", "C%03d" % n, "korvante.log")).decode()
        if log != "descriptors: 0 1 2\n" + CLOSING + "\n":
            wrong.append("C%03d: %r" % (n, log))
    expect(not wrong, "%d of %d children inherited more:\n%s" % (len(wrong), len(sources), "\n".join(wrong[:10])))


def wait_gone(pidfds, seconds):
    """Waits for every process of `pidfds` to have ended; the ones still running."""
    end = time.monotonic() + seconds
    running = set(pidfds)
    while running and time.monotonic() < end:
        ready, _, _ = select.select(list(running), [], [], max(0.0, end - time.monotonic()))
        running -= set(ready)
    return running


def case_interrupts(setup):
    """A second Ctrl-C ends every running child at once; a first one lets the running
    cells finish, and one that comes while a child starts fails none of them."""
    if not hasattr(os, "pidfd_open"):
        raise Skip("no pidfd_open here")
    slow = os.path.join(setup.work, "slow-korvante")
    write(slow, b"#!/bin/sh\nexec sleep 60\n")
    os.chmod(slow, 0o755)
    sources = setup.sources(12)
    jobs = 6
    batch = setup.start("--korvante", slow, "--nodem", "--no-check", "--jobs", str(jobs), "-o", "slow", *sources)
    try:
        end = time.monotonic() + WAIT
        children = []
        while time.monotonic() < end and len(children) < jobs:
            children = children_of(batch.pid)
            time.sleep(0.02)
        expect(len(children) == jobs, "%d children running, want %d" % (len(children), jobs))
        # Each child by a descriptor of its own, so that its end is seen even once the
        # batch has reaped it.
        pidfds = {os.pidfd_open(pid): pid for pid in children}
        os.killpg(batch.pid, signal.SIGINT)
        time.sleep(0.2)
        os.killpg(batch.pid, signal.SIGINT)
        second = time.monotonic()
        out, err = batch.communicate(timeout=WAIT)
        took = time.monotonic() - second
    finally:
        if batch.poll() is None:
            batch.kill()
            batch.wait()
    running = wait_gone(pidfds, 5.0)
    for fd in pidfds:
        os.close(fd)
    out = out.decode()
    print("the batch ended %.2f s after the second Ctrl-C" % took)
    # It takes a few hundredths of a second; the bound leaves room for a loaded machine,
    # and is far below the children's minute.
    expect(took < 3.0, "the batch ended %.1f s after the second Ctrl-C\n%s" % (took, out))
    expect(not running, "children still running: %r" % sorted(pidfds[fd] for fd in running))
    expect(batch.returncode == 1, "exit %d after two Ctrl-C\n%s%s" % (batch.returncode, out, err.decode()))
    ended = [l for l in out.split("\n") if l.startswith("stopped ")]
    expect(sorted(ended) == sorted("stopped %s: ended when the batch was stopped" % s for s in sources[:jobs]),
           "the cells' lines: %r" % ended)
    record = setup.record("slow")
    expect(sorted((l["source"], l["state"], l["reason"]) for l in record) ==
           [(s, "stopped", "ended when the batch was stopped") for s in sources[:jobs]], "record %r" % record)

    # One Ctrl-C while cells start one after the other: no cell fails, each ended one is
    # done, the batch says it stops and ends 1.
    sources = setup.sources(200, "many")
    for round_ in range(6):
        out_dir = "first%d" % round_
        batch = setup.start("--korvante", setup.fd_child, "--nodem", "--no-check", "--jobs", "8", "-o", out_dir,
                            *sources)
        time.sleep(0.05 + 0.03 * round_)
        os.killpg(batch.pid, signal.SIGINT)
        out, err = batch.communicate(timeout=WAIT)
        out = out.decode()
        if batch.returncode == 0 and "stopping:" not in out:
            continue  # the batch was through before the Ctrl-C came
        expect(batch.returncode == 1 and "stopping: no new cell starts" in out,
               "%s: exit %d after one Ctrl-C\n%s%s" % (out_dir, batch.returncode, out[-1500:], err.decode()))
        expect("failed  " not in out, "%s: a cell failed after one Ctrl-C:\n%s" % (out_dir, out[-1500:]))
        record = setup.record(out_dir)
        expect(record and all(l["state"] == "done" for l in record), "%s: record %r" % (out_dir, record[:5]))


def case_record(setup):
    """A record whose last line a crash cut off: the next line is whole all the same, and
    a rerun keeps every cell."""
    sources = setup.sources(3)
    words = ["--korvante", setup.fd_child, "--nodem", "--jobs", "2", "-o", "out"]
    code, out, err = setup.batch(*(words + sources[:1]))
    expect(code == 0, "the first batch: exit %d\n%s%s" % (code, out, err))
    whole = read(os.path.join(setup.work, "out", "batch-record.jsonl"))
    expect(whole.endswith(b"\n") and whole.count(b"\n") == 1, "the first record %r" % whole)
    # A crash in the middle of the second cell's line.
    cut = b'{"source": "' + sources[1].encode() + b'", "size": 12'
    write(os.path.join(setup.work, "out", "batch-record.jsonl"), whole + cut)
    code, out, err = setup.batch(*(words + sources))
    expect(code == 0, "after the cut: exit %d\n%s%s" % (code, out, err))
    lines = setup.record_lines("out")
    expect(lines[0] + b"\n" == whole and lines[1] == cut and lines[-1] == b"",
           "the record after the cut: %r" % lines)
    appended = [json.loads(l) for l in lines[2:-1]]
    expect(sorted(l["source"] for l in appended) == sources[1:], "lines after the cut: %r" % appended)
    # A record that ends with its line end gets no empty line.
    before = read(os.path.join(setup.work, "out", "batch-record.jsonl"))
    code, out, err = setup.batch("--force", *(words + sources[:1]))
    after = read(os.path.join(setup.work, "out", "batch-record.jsonl"))
    expect(code == 0 and after.startswith(before) and after.count(b"\n") == before.count(b"\n") + 1
           and b"\n\n" not in after, "a whole record appended to: %r" % after[len(before):])
    code, out, err = setup.batch(*(words + sources))
    kept = sorted(l for l in out.split("\n") if l.startswith("kept    "))
    expect(code == 0 and kept == ["kept    out/C%03d/OUTPUT.ASM (done before)" % n for n in range(3)],
           "the rerun:\n" + out)


def case_threads(setup):
    """An address space that holds few thread stacks (glibc gives each thread the stack
    limit's size): the workers that start convert every cell and a note tells how many of
    how many started; where none starts, the batch ends in the system's words before it
    touches a cell."""
    prlimit = shutil.which("prlimit")
    if not prlimit:
        raise Skip("prlimit is missing (util-linux has it)")
    # A sanitizer's runtime (also the fuzz build's, which no option names) maps terabytes.
    with open(setup.tool, "rb") as f:
        sanitized = any(name in f.read() for name in (b"AddressSanitizer", b"ThreadSanitizer"))
    if setup.args.sanitizer_allocator or sanitized:
        raise Skip("a sanitizer reserves more address space than the limit leaves")
    sources = setup.sources(6)
    refused = os.strerror(11)  # EAGAIN, as pthread_create gives it
    mib = 1 << 20

    def limited(address, stack, out):
        limit = [prlimit, "--as=%d" % (address * mib), "--stack=%d" % (stack * mib), "--"]
        return setup.batch("--korvante", setup.program, "--nodem", "--jobs", "6", "-o", out, *sources, prefix=limit)

    # Room for one or two stacks of 150 MiB, not for six.
    code, out, err = limited(400, 150, "some")
    notes = [l for l in out.split("\n") if l.startswith("note    ")]
    started = [n for n in range(1, 6)
               if notes == ["note    only %d of 6 workers could be started (the system refused another thread: %s); "
                            "the batch goes on with %s" % (n, refused, "it" if n == 1 else "them")]]
    expect(code == 0 and err == "" and len(started) == 1, "some workers: exit %d\n%s%s" % (code, out, err))
    done = sorted(l for l in out.split("\n") if l.startswith("done    "))
    expect(done == ["done    some/C%03d/OUTPUT.ASM" % n for n in range(6)], "some workers:\n" + out)
    expect(sorted(l["state"] for l in setup.record("some")) == ["done"] * 6, "some workers: the record")

    # A stack limit beyond the address space: no thread at all.
    code, out, err = limited(200, 256, "none")
    expect(code == 1 and out == "" and err == "korvante-tiles batch: cannot start a worker thread: %s\n" % refused,
           "no worker: exit %d\n%s%s" % (code, out, err))
    left = sorted(os.listdir(os.path.join(setup.work, "none")))
    expect(left == ["batch-record.jsonl"] and setup.record_lines("none") == [b""],
           "no worker: the output folder holds %r" % left)


# The words each error of the seam is told in: the tool's meaning of the failure, or the
# system's own text where the words come from errno (a child's start).
WORDS = {
    "ENOSPC": ("the disk is full", os.strerror(28)),
    "EFBIG": ("the disk is full", os.strerror(27)),
    "EIO": ("a device error", os.strerror(5)),
    "EACCES": ("access refused", os.strerror(13)),
    "ENOMEM": ("out of memory", os.strerror(12)),
}
ERRORS = ["ENOSPC", "EIO", "EFBIG", "EACCES", "ENOMEM"]
KINDS = ["open", "create", "read", "readat", "write", "close", "seek", "hold", "thread", "memory", "folder",
         "start"]


def case_seam(setup):
    """Every platform call of a batch of three cells failed in turn: the batch never ends
    by a signal, tells the failure in the error's own words, its record stays true, and a
    rerun completes every cell."""
    sources = setup.sources(3)
    words = ["--korvante", setup.program, "--nodem", "--jobs", "1", "-o", "out"] + sources
    clean_out = os.path.join(setup.work, "out")

    def seam_run(fault=None, counts=None):
        shutil.rmtree(clean_out, ignore_errors=True)
        env = dict(os.environ)
        for name in ("KORVANTE_FAULT", "KORVANTE_FAULT_COUNTS"):
            env.pop(name, None)
        env["KORVANTE_FAULT_NO_THREADS"] = "1"
        if fault:
            env["KORVANTE_FAULT"] = fault
        if counts:
            env["KORVANTE_FAULT_COUNTS"] = counts
        return setup.batch(*words, tool=setup.seam_tool, env=env)

    counts_path = os.path.join(setup.work, "counts")
    code, out, err = seam_run(counts=counts_path)
    expect(code == 0 and err == "", "the batch without a fault: exit %d\n%s%s" % (code, out, err))
    with open(counts_path) as f:
        counts = {line.split()[0]: int(line.split()[1]) for line in f if line.strip()}
    outputs = {n: read(os.path.join(clean_out, "C%03d" % n, "OUTPUT.ASM")) for n in range(3)}
    print("calls: " + ", ".join("%s %d" % (kind, counts.get(kind, 0)) for kind in KINDS))
    required = ("write", "create", "read", "folder", "start")
    if not setup.args.sanitizer_allocator:
        required += ("memory",)
    for kind in required:
        expect(counts.get(kind, 0) > 0, "the batch made no %s call through the seam: %r" % (kind, counts))

    problems = []
    tried = 0
    ends = {}
    for kind in KINDS:
        for n in range(1, counts.get(kind, 0) + 1):
            error = "ENOMEM" if kind == "memory" else ERRORS[(n - 1) % len(ERRORS)]
            fault = "%s:%d:%s" % (kind, n, error)
            code, out, err = seam_run(fault)
            tried += 1
            told = out + err
            end = "exit %d" % code
            problem = None
            try:
                record = setup.record("out") if os.path.isdir(clean_out) else []
            except Failed as failure:
                record = []
                problem = str(failure)
            if problem:
                pass
            elif code not in (0, 1):
                problem = "exit %d (a signal when negative)" % code
            elif err and (err.count("\n") != 1 or not err.startswith("korvante-tiles batch: ")):
                problem = "stderr is not one line of the tool: %r" % err
            elif code == 1 and not any(w in told for w in WORDS[error]):
                problem = "exit 1 without the words of %s (%s)" % (error, " / ".join(WORDS[error]))
            elif code == 0 and sorted(l["state"] for l in record) != ["done"] * 3:
                problem = "exit 0 with a record of %r" % [l["state"] for l in record]
            else:
                for line in record:
                    folder = os.path.join(clean_out, line["folder"])
                    if line["state"] == "done":
                        data = read(os.path.join(folder, line["output"]))
                        if line["output_crc32"] != crc(data) or data != outputs[int(line["folder"][1:])]:
                            problem = "a done line whose output is not a clean run's: %r" % line
                    elif not line["reason"] or "std::" in line["reason"]:
                        problem = "a cell failed without plain words: %r" % line
            if problem is None:
                # A plain batch run again completes every cell, as a clean run made it.
                rerun, rout, rerr = setup.batch(*words)
                done = sorted(l for l in rout.split("\n") if l.startswith(("done    ", "kept    ", "again   ")))
                if rerun != 0 or len(done) != 3:
                    problem = "the rerun: exit %d\n%s%s" % (rerun, rout, rerr)
                elif any(read(os.path.join(clean_out, "C%03d" % i, "OUTPUT.ASM")) != outputs[i] for i in range(3)):
                    problem = "the rerun's outputs are not a clean run's"
            if problem:
                problems.append("%s: %s\n    %s" % (fault, problem, told.strip().replace("\n", "\n    ")[-600:]))
            else:
                ends[end] = ends.get(end, 0) + 1
    print("%d faults; %s" % (tried, dict(sorted(ends.items()))))
    expect(tried > 0, "no call was failed")
    expect(not problems, "%d of %d faults:\n%s" % (len(problems), tried, "\n".join(problems[:30])))


CASES = {"descriptors": case_descriptors, "interrupts": case_interrupts, "record": case_record, "seam": case_seam,
         "threads": case_threads}


def main():
    parser = argparse.ArgumentParser()
    for name in ("tool", "seam-tool", "fd-child", "program", "examples", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--sanitizer-allocator", action="store_true",
                        help="a sanitizer's allocator: no memory call goes through the seam")
    parser.add_argument("mode", choices=sorted(CASES))
    args = parser.parse_args()
    if not os.path.isdir("/proc/self/fd"):
        print("skipped: no /proc here")
        return EXIT_SKIP
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        CASES[args.mode](Setup(args))
    except Skip as skip:
        print("skipped: %s" % skip)
        return EXIT_SKIP
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
