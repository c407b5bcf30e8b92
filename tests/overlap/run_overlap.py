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
    # A run must last longer than the spread of the starts, or the runs rarely meet: the
    # smaller source where a conversion alone takes long enough (a slow build), the larger
    # one otherwise. Under an emulator a start costs far more than a small conversion.
    rounds, sizes = (10, (400,)) if program.windows else (30, (40, 400))
    for polygons in sizes:
        _, earlier, took = alone(program, scratch, "C%d.ASM" % polygons, source(3, polygons, 120),
                                 nodem("C%d.ASM" % polygons))
        if took >= 0.02:
            break
    sources = {"A.ASM": source(1, polygons, 120), "B.ASM": source(2, polygons, 120)}
    # An LWM3 file of an earlier run under another name, for a run of the third mode.
    sources["PREV.TMP"] = earlier
    runs = [("A.ASM", nodem("A.ASM")), ("B.ASM", nodem("B.ASM")), ("PREV.TMP", from_tmp("PREV.TMP"))]
    expected, longest = {}, 0.0
    for name, answers in runs:
        output, temp, took = alone(program, scratch, name, sources[name], answers)
        expected[name] = (output, temp)
        longest = max(longest, took)
    rng = random.Random(11)
    won = lost = contended = 0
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
        if len(outputs) < len(runs):
            contended += 1
        shutil.rmtree(folder)
    print("%d rounds: %d runs had the folder, %d found it taken, %d rounds met at the hold"
          % (rounds, won, lost, contended))
    # How often the rounds above meet depends on the machine's load; this one always does.
    met_for_certain(program, scratch)


def met_for_certain(program, scratch):
    """A run stopped (SIGSTOP) while it holds the folder, two more started meanwhile: each
    is refused and changes nothing; continued, the first ends as it would alone."""
    folder, holder, output, _ = stopped_big_run(program, scratch, 7, "TEMP1.TMP")
    try:
        before = files_of(folder)
        for _ in range(2):
            code, console = program.run(folder, nodem("BIG.ASM"))
            if code != 255 or BUSY_REPORT not in console:
                raise CaseFailed("met: a run beside one that holds the folder: exit %d\n%s" % (code, console))
        if files_of(folder) != before:
            raise CaseFailed("met: a refused run changed the folder")
    finally:
        os.kill(holder.pid, signal.SIGCONT)
    out = holder.stdout.read()
    holder.wait(timeout=WAIT)
    console = program.console(out)
    if holder.returncode != 0 or files_of(folder).get(output_name(console)) != output:
        raise CaseFailed("met: the held run, continued: exit %d\n%s" % (holder.returncode, console))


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


IN_THE_WAY_LINE = "   File  - .korvante-folder.lock - stands in the way of the folder's hold !!!"
IN_THE_WAY_REPORT = "Datei bereits geöffnet in Modul KORVANTE an Adresse 1000:0050"
NOBODY = 65534
# What stands at the lock file's name: (row, how it is made, whether it is an odd entry
# for a user who is not root; to root every plain file is a lock file it can open).
LOCK_ENTRIES = [
    ("a directory", lambda at, canary, other: os.mkdir(at), True),
    ("a link to a file", lambda at, canary, other: os.symlink(canary, at), True),
    ("a link to /dev/null", lambda at, canary, other: os.symlink("/dev/null", at), True),
    ("a link that leads nowhere", lambda at, canary, other: os.symlink(canary + ".none", at), True),
    ("a fifo", lambda at, canary, other: os.mkfifo(at, 0o666), True),
    ("a mode-0000 file", lambda at, canary, other: plain_file(at, b"", 0o000, None), True),
    ("another user's 0600 file", lambda at, canary, other: plain_file(at, b"", 0o600, other), True),
    ("a file that is not empty", lambda at, canary, other: plain_file(at, b"kept\n", 0o644, None), False),
]


def plain_file(at, data, mode, owner):
    with open(at, "wb") as f:
        f.write(data)
    if owner is not None:
        os.chown(at, owner, owner)
    os.chmod(at, mode)


def odd_lock_file(program, scratch):
    """Two runs in one folder with an odd entry at the lock file's name: never both run.

    Each entry, as root and as another user, in a folder that can be read and in one that
    can only be written (0333). Where the entry is odd for the user and the folder cannot
    be read, both runs stop with the line naming the file and change nothing; elsewhere
    they meet at a hold: a run stopped while it converts keeps the other out, and of two
    started together each either converts its own source or finds the folder taken."""
    if program.windows:
        return EXIT_SKIP
    os.chmod(scratch, 0o755)
    as_root = os.geteuid() == 0
    # (name, Popen arguments, root?)
    users = [("as root", {}, True), ("as nobody", {"user": NOBODY, "group": NOBODY, "extra_groups": []}, False)]
    if not as_root:
        users = [("as this user", {}, False)]
        print("skipped: the root half (not run as root)")
    # Small sources for the runs started together; a large one for the run stopped while
    # it converts, so that it is still converting when it is stopped.
    sources = {"A.ASM": source(7, 20, 150), "B.ASM": source(8, 20, 150), "BIG.ASM": source(9, 200, 1500)}
    expected = {name: alone(program, scratch, name, data, nodem(name))[0] for name, data in sources.items()}
    canary = os.path.join(scratch, "canary")
    with open(canary, "wb") as f:
        f.write(b"canary bytes\n")
    # Writable by everyone, so that a write through the link would get through.
    os.chmod(canary, 0o666)
    canary_stat = os.stat(canary)
    refused = 0
    for user, popen_args, user_is_root in users:
        other = NOBODY if user_is_root else 0
        for entry, make, odd in LOCK_ENTRIES:
            if entry.startswith("another user's") and not as_root:
                print("skipped: %s (no other user's file can be made)" % entry)
                continue
            for mode in (0o777, 0o333):
                in_the_way = odd and not user_is_root and mode == 0o333
                for round_number in range(3):
                    where = "%s, %s, folder %o, round %d" % (entry, user, mode, round_number)
                    folder = os.path.join(scratch, "cell")
                    os.mkdir(folder)
                    for name, data in sources.items():
                        plain_file(os.path.join(folder, name), data, 0o644, None)
                    lock = os.path.join(folder, ".korvante-folder.lock")
                    make(lock, canary, other)
                    before = files_of_any(folder)
                    os.chmod(folder, mode)
                    results = []
                    if round_number == 0 and not in_the_way:
                        # One run stopped while it converts, the other started meanwhile.
                        first = program.start(folder, nodem("BIG.ASM"), **popen_args)
                        first.stdin.write(nodem("BIG.ASM"))
                        first.stdin.close()
                        wait_for(lambda: os.path.exists(os.path.join(folder, "TEMP1.TMP")), first, "BIG wrote TEMP1.TMP")
                        os.kill(first.pid, signal.SIGSTOP)
                        try:
                            second = program.start(folder, nodem("B.ASM"), **popen_args)
                            out, _ = second.communicate(nodem("B.ASM"), timeout=WAIT)
                            results.append(("B.ASM", second.returncode, program.console(out)))
                        finally:
                            os.kill(first.pid, signal.SIGCONT)
                        out = first.stdout.read()
                        first.wait(timeout=WAIT)
                        results.insert(0, ("BIG.ASM", first.returncode, program.console(out)))
                        if results[1][1] == 0:
                            raise CaseFailed("%s: B ran while BIG held the folder" % where)
                    else:
                        started = []
                        for name in ("A.ASM", "B.ASM"):
                            process = program.start(folder, nodem(name), **popen_args)
                            process.stdin.write(nodem(name))
                            process.stdin.close()
                            started.append((name, process))
                        for name, process in started:
                            out = process.stdout.read()
                            process.wait(timeout=WAIT)
                            results.append((name, process.returncode, program.console(out)))
                    os.chmod(folder, 0o755)
                    for name, code, console in results:
                        if in_the_way:
                            if code != 255 or IN_THE_WAY_LINE not in console or IN_THE_WAY_REPORT not in console:
                                raise CaseFailed("%s, %s: exit %d, expected the hold's refusal:\n%s" % (where, name, code, console))
                        elif code == 0:
                            if files_of_any(folder).get(output_name(console)) != expected[name]:
                                raise CaseFailed("%s: %s ended 0, but its output is not its conversion" % (where, name))
                        elif code == 255 and BUSY_REPORT in console:
                            refused += 1
                        else:
                            raise CaseFailed("%s, %s: exit %d\n%s" % (where, name, code, console))
                    if in_the_way and files_of_any(folder) != before:
                        raise CaseFailed("%s: a refused run changed the folder" % where)
                    after = os.stat(canary)
                    if (after.st_mtime_ns, after.st_size) != (canary_stat.st_mtime_ns, canary_stat.st_size):
                        raise CaseFailed("%s: the canary behind the link was written" % where)
                    lock_name = os.path.basename(lock)
                    if isinstance(before[lock_name], tuple) and files_of_any(folder).get(lock_name) != before[lock_name]:
                        raise CaseFailed("%s: the entry at the lock file's name was changed" % where)
                    shutil.rmtree(folder)
    with open(canary, "rb") as f:
        if f.read() != b"canary bytes\n":
            raise CaseFailed("the canary's bytes were changed")
    print("%d runs found the folder taken" % refused)


def files_of_any(folder):
    """The folder's entries: a plain file's bytes, and the kind of anything else."""
    result = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            result[name] = ("link", os.readlink(path))
        elif os.path.isdir(path):
            result[name] = ("directory", tuple(sorted(os.listdir(path))))
        elif not os.path.isfile(path):
            result[name] = ("other", os.lstat(path).st_mode)
        else:
            try:
                with open(path, "rb") as f:
                    result[name] = f.read()
            except PermissionError:
                result[name] = ("unreadable", os.lstat(path).st_size)
    return result


CASES = {
    "stress": stress,
    "killed-in-first-pass": killed_in("first"),
    "killed-in-final-pass": killed_in("final"),
    "killed-at-key-wait": killed_at_key_wait,
    "tmp-run-on-temp-being-written": tmp_run_on_temp_being_written,
    "odd-lock-file": odd_lock_file,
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
