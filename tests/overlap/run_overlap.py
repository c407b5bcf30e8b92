#!/usr/bin/env python3
"""Runs of korvante that overlap in one folder, and runs killed half way.

Every run writes TEMP1.TMP and an OUTPUTn.ASM into its working folder, so two runs in
one folder must never mix their files: a run that ends normally names an output that is
its own conversion, byte for byte, and a run that cannot have the folder ends with the
error report. A killed run must leave nothing that stops the next run.

    run_overlap.py KORVANTE CASE     run one case (KORVANTE may be "wine prog.exe")
    run_overlap.py --list            print the case names

Exit code 0 when the case passed, 1 when it failed, 77 when it does not apply here.
"""

import os
import pty
import random
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

EXIT_SKIP = 77
WAIT = 60.0
BUSY_REPORT = "Datei bereits geöffnet in Modul KORVANTE an Adresse 1000:0030"
KEY_PROMPT = "Beliebige Taste zum Fortfahren drücken"
CLOSING = "           OUTPUT is to file  :"


class CaseFailed(Exception):
    pass


def source(seed, polygons, points):
    """An LWM2 source of one cell whose numbers depend on `seed`."""
    rng = random.Random(seed)
    lines = [
        "; source %d" % seed,
        "        LWMFileHeader 513, 1",
        "        LWMCellID  0001, 0002, 400, 120",
    ]
    for p in range(polygons):
        lines.append("        LWMDataAreaDrawPolygons  %d, %d, 3, 4, 5" % (p % 32, (p * 7) % 32))
        lines.append("        LWMPoly2Ex  %d, 1, %d, 99 ; polygon %d" % (points, seed, p))
        for _ in range(points):
            lines.append("        LWMPoint  %d, %d" % (rng.randrange(256), rng.randrange(256)))
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


class Program:
    def __init__(self, command):
        # Runs start in scratch folders: a relative path to the program must not break.
        self.argv = [os.path.abspath(a) if os.path.exists(a) else a for a in shlex.split(command)]
        self.windows = self.argv[-1].lower().endswith(".exe")

    def start(self, cwd, answers, **kwargs):
        return subprocess.Popen(self.argv, cwd=cwd, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kwargs)

    def run(self, cwd, answers):
        process = self.start(cwd, answers)
        out, _ = process.communicate(answers, timeout=WAIT)
        return process.returncode, self.console(out)

    def console(self, out):
        text = out.decode("utf-8", "replace")
        return text.replace("\r\n", "\n") if self.windows else text


def nodem(name):
    return ("2\n%s\n" % name).encode("ascii")


def from_tmp(name):
    return ("t\n%s\n" % name).encode("ascii")


def output_name(console):
    last = console.rstrip("\n").split("\n")[-1]
    if not last.startswith(CLOSING):
        raise CaseFailed("no closing line in: %r" % console[-300:])
    return last[len(CLOSING):]


def files_of(folder):
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


def alone(program, scratch, name, data, answers):
    """The files that one run of `answers` over `data` writes in a folder of its own."""
    folder = os.path.join(scratch, "alone-" + name.split(".")[0])
    os.mkdir(folder)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    start = time.monotonic()
    code, console = program.run(folder, answers)
    took = time.monotonic() - start
    if code != 0:
        raise CaseFailed("%s alone: exit %d\n%s" % (name, code, console))
    written = files_of(folder)
    return written[output_name(console)], written.get("TEMP1.TMP"), took


def wait_for(predicate, process, what):
    deadline = time.monotonic() + WAIT
    while not predicate():
        if process.poll() is not None:
            raise CaseFailed("the run ended before %s" % what)
        if time.monotonic() > deadline:
            raise CaseFailed("timed out waiting for %s" % what)
        time.sleep(0.0005)


# --- the cases -----------------------------------------------------------------------

def stress(program, scratch):
    """Three runs of different sources started a few milliseconds apart, many rounds."""
    # Under an emulator a start costs far more than a small conversion: larger sources
    # keep the runs overlapping.
    rounds, polygons = (10, 400) if program.windows else (30, 40)
    sources = {"A.ASM": source(1, polygons, 120), "B.ASM": source(2, polygons, 120)}
    # An LWM3 file of an earlier run under another name, for a run of the third mode.
    _, earlier, _ = alone(program, scratch, "C.ASM", source(3, polygons, 120), nodem("C.ASM"))
    sources["PREV.TMP"] = earlier
    runs = [("A.ASM", nodem("A.ASM")), ("B.ASM", nodem("B.ASM")), ("PREV.TMP", from_tmp("PREV.TMP"))]
    expected, longest = {}, 0.0
    for name, answers in runs:
        output, temp, took = alone(program, scratch, name, sources[name], answers)
        expected[name] = (output, temp)
        longest = max(longest, took)
    rng = random.Random(11)
    won = lost = 0
    for round_number in range(rounds):
        folder = os.path.join(scratch, "round%02d" % round_number)
        os.mkdir(folder)
        for name, data in sources.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        order = runs[:]
        rng.shuffle(order)
        started = []
        for name, answers in order:
            time.sleep(rng.uniform(0, longest / 2))
            process = program.start(folder, answers)
            process.stdin.write(answers)
            process.stdin.close()
            started.append((name, process))
        results = []
        for name, process in started:
            out = process.stdout.read()
            process.wait(timeout=WAIT)
            results.append((name, process.returncode, program.console(out)))
        written = files_of(folder)
        outputs = set()
        temp_of_winners = []
        for name, code, console in results:
            where = "round %d, %s" % (round_number, name)
            if code == 0:
                won += 1
                output = output_name(console)
                if written.get(output) != expected[name][0]:
                    raise CaseFailed("%s: exit 0, but %s is not its conversion" % (where, output))
                outputs.add(output)
                if expected[name][1] is not None:
                    temp_of_winners.append(expected[name][1])
            elif code == 255:
                lost += 1
                if BUSY_REPORT not in console:
                    raise CaseFailed("%s: exit 255 without the report %r:\n%s" % (where, BUSY_REPORT, console))
            else:
                raise CaseFailed("%s: exit %d\n%s" % (where, code, console))
        if not outputs:
            raise CaseFailed("round %d: no run had the folder" % round_number)
        for name, data in sources.items():
            if written.pop(name) != data:
                raise CaseFailed("round %d: %s was changed" % (round_number, name))
        temp = written.pop("TEMP1.TMP", None)
        if temp_of_winners and temp not in temp_of_winners:
            raise CaseFailed("round %d: TEMP1.TMP is no winner's" % round_number)
        if set(written) != outputs:
            raise CaseFailed("round %d: files %s, outputs named %s" % (round_number, sorted(written), sorted(outputs)))
        shutil.rmtree(folder)
    print("%d rounds: %d runs had the folder, %d found it taken" % (rounds, won, lost))


def stopped_big_run(program, scratch, seed, marker):
    """A NoDem run of a large source in a folder "work", stopped (SIGSTOP) as soon as
    `marker` appears there; also what the run writes when it runs alone."""
    big = source(seed, 200, 1500)
    output, temp, _ = alone(program, scratch, "BIG.ASM", big, nodem("BIG.ASM"))
    folder = os.path.join(scratch, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "BIG.ASM"), "wb") as f:
        f.write(big)
    run = program.start(folder, nodem("BIG.ASM"))
    run.stdin.write(nodem("BIG.ASM"))
    run.stdin.close()
    wait_for(lambda: os.path.exists(os.path.join(folder, marker)), run, "it wrote " + marker)
    os.kill(run.pid, signal.SIGSTOP)
    return folder, run, output, temp


def killed_in(pass_name):
    """A run killed in the first or the final pass, then a normal run in the same folder."""
    def case(program, scratch):
        marker = "TEMP1.TMP" if pass_name == "first" else "OUTPUT.ASM"
        folder, victim, output, temp = stopped_big_run(program, scratch, 4, marker)
        if pass_name == "first" and os.path.exists(os.path.join(folder, "OUTPUT.ASM")):
            raise CaseFailed("stopped too late: the final pass had begun")
        os.kill(victim.pid, signal.SIGKILL)
        victim.wait(timeout=WAIT)
        left = files_of(folder)
        code, console = program.run(folder, nodem("BIG.ASM"))
        if code != 0:
            raise CaseFailed("the run after the killed one: exit %d\n%s" % (code, console))
        written = files_of(folder)
        name = output_name(console)
        expected_name = "OUTPUT.ASM" if pass_name == "first" else "OUTPUT1.ASM"
        if name != expected_name or written[name] != output or written["TEMP1.TMP"] != temp:
            raise CaseFailed("the run after the killed one wrote %s, not the conversion in %s" % (name, expected_name))
        if pass_name == "final" and written["OUTPUT.ASM"] != left["OUTPUT.ASM"]:
            raise CaseFailed("the killed run's OUTPUT.ASM was changed")
    return case


def killed_at_key_wait(program, scratch):
    """A run at the error report's key wait holds nothing; killed there, nothing stays."""
    if program.windows:
        return EXIT_SKIP
    good = source(5, 2, 5)
    output, _, _ = alone(program, scratch, "GOOD.ASM", good, nodem("GOOD.ASM"))
    folder = os.path.join(scratch, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "GOOD.ASM"), "wb") as f:
        f.write(good)
    # The source ends inside its polygon: the first pass reads past its end.
    with open(os.path.join(folder, "CUT.ASM"), "wb") as f:
        f.write(good[:good.rindex(b"LWMPoint")])
    master, slave = pty.openpty()
    waiting = subprocess.Popen(program.argv, cwd=folder, stdin=slave, stdout=slave,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    os.write(master, nodem("CUT.ASM").replace(b"\n", b"\r"))
    seen = b""
    deadline = time.monotonic() + WAIT
    while KEY_PROMPT.encode("utf-8") not in seen:
        if time.monotonic() > deadline or waiting.poll() is not None:
            raise CaseFailed("no key wait; the terminal showed %r" % seen[-300:])
        if select.select([master], [], [], 0.1)[0]:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
    try:
        for attempt in ("while it waits", "after it was killed"):
            code, console = program.run(folder, nodem("GOOD.ASM"))
            if code != 0 or files_of(folder)[output_name(console)] != output:
                raise CaseFailed("a run %s: exit %d\n%s" % (attempt, code, console))
            if waiting.poll() is None:
                os.kill(waiting.pid, signal.SIGKILL)
                waiting.wait(timeout=WAIT)
    finally:
        if waiting.poll() is None:
            waiting.kill()
        os.close(master)


def tmp_run_on_temp_being_written(program, scratch):
    """A run of the third mode on the TEMP1.TMP that another run is still writing."""
    folder, writer, output, temp = stopped_big_run(program, scratch, 6, "TEMP1.TMP")
    try:
        before = files_of(folder)
        code, console = program.run(folder, from_tmp("TEMP1.TMP"))
        if code != 255 or BUSY_REPORT not in console:
            raise CaseFailed("the t run: exit %d, expected 255 and %r\n%s" % (code, BUSY_REPORT, console))
        if files_of(folder) != before:
            raise CaseFailed("the t run changed the folder")
    finally:
        os.kill(writer.pid, signal.SIGCONT)
    out = writer.stdout.read()
    writer.wait(timeout=WAIT)
    console = program.console(out)
    written = files_of(folder)
    if writer.returncode != 0 or written[output_name(console)] != output or written["TEMP1.TMP"] != temp:
        raise CaseFailed("the writing run: exit %d, or not its conversion\n%s" % (writer.returncode, console))


CASES = {
    "stress": stress,
    "killed-in-first-pass": killed_in("first"),
    "killed-in-final-pass": killed_in("final"),
    "killed-at-key-wait": killed_at_key_wait,
    "tmp-run-on-temp-being-written": tmp_run_on_temp_being_written,
}


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(argv) != 3 or argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    program = Program(argv[1])
    scratch = tempfile.mkdtemp(prefix="korvante-overlap-")
    try:
        result = CASES[argv[2]](program, scratch)
    except CaseFailed as failure:
        print("FAILED: %s" % failure)
        print("scratch folder kept: %s" % scratch)
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    if result == EXIT_SKIP:
        print("skipped: not on this host")
        return EXIT_SKIP
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
