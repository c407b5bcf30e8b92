#!/usr/bin/env python3
"""Limits of the process and of the console for korvante: a console that goes away, a
file-size limit, a folder that cannot be listed shared by two runs, and an address-space
limit just above what the program needs to start.

Each case runs the program in a scratch folder with its answers on standard input and
checks the exit code, the console and every file of the folder. Cases "without threads"
run the program where it cannot start a thread (as nobody when started as root).

    run_limits.py [--wine WINE] KORVANTE CASE    run one case (under Wine: the console's
                                                 case with threads; the others need POSIX)
    run_limits.py --list                         print the case names

Exit code 0 when the case passed, 1 when it failed, 77 when it cannot run here (the
reason is printed).
"""

import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from stopped_run import wait_stopped  # noqa: E402
import run_faults  # noqa: E402  (the rows' sources, and how they run as nobody)

EXIT_SKIP = 77
WINE = []  # set by --wine: the Windows build runs under this
WAIT = 60
DONE = "           OUTPUT is to file  :OUTPUT.ASM"
FULL = "Diskette/Festplatte voll"
BUSY = "Datei bereits geöffnet in Modul KORVANTE an Adresse 1000:0030"
NO_MEMORY = "Speicher für Zeichenfolge nicht ausreichend"
ANSWERS = b"2\nA.ASM\n"


class CaseFailed(Exception):
    pass


class Skip(Exception):
    pass


def report(message, place):
    return message + run_faults.REPORT + place


def source():
    """60,000 points in 600 polygons: seven blocks of TEMP1.TMP and of OUTPUT.ASM."""
    return run_faults.big_source(600)


_roomy = {}


def roomy(program, data):
    """TEMP1.TMP and OUTPUT.ASM of a run without limits."""
    if data not in _roomy:
        folder = tempfile.mkdtemp(prefix="korvante-limits-roomy-")
        try:
            with open(os.path.join(folder, "A.ASM"), "wb") as f:
                f.write(data)
            subprocess.run(WINE + [program], input=ANSWERS, cwd=folder, stdout=subprocess.DEVNULL,
                           timeout=WAIT, check=True)
            _roomy[data] = tuple(read(os.path.join(folder, n)) for n in ("TEMP1.TMP", "OUTPUT.ASM"))
        finally:
            shutil.rmtree(folder)
    return _roomy[data]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_of(folder):
    return {name: read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def folder_with_source(scratch, name, data, mode=0o777):
    folder = os.path.join(scratch, name)
    os.mkdir(folder)
    with open(os.path.join(folder, "A.ASM"), "wb") as f:
        f.write(data)
    os.chmod(os.path.join(folder, "A.ASM"), 0o644)
    os.chmod(folder, mode)
    return folder


def limits(fsize=None, no_threads=False):
    """What the child sets before the program starts."""
    def apply():
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if no_threads:
            run_faults.no_new_thread()
    return apply


def command(program, no_threads):
    if WINE and no_threads:
        raise Skip("a run without threads needs a POSIX limit on tasks")
    if WINE:
        return WINE + [program]
    if no_threads and os.geteuid() == 0 and not (shutil.which("setpriv") or shutil.which("runuser")):
        raise Skip("needs setpriv or runuser to run the program as nobody, who may start no thread")
    return run_faults.unprivileged([program], alone=True) if no_threads else [program]


def expect_files(folder, wanted):
    got = files_of(folder)
    if set(got) != set(wanted):
        raise CaseFailed("the folder holds %s, expected %s" % (sorted(got), sorted(wanted)))
    for name, data in wanted.items():
        if got[name] != data:
            raise CaseFailed("%s: %d bytes, not the %d expected" % (name, len(got[name]), len(data)))


# --- a console that goes away -------------------------------------------------------------

def broken_pipe(no_threads):
    """The console's reader takes 5 bytes and goes, as `| head -c 5` does, before the run
    is answered: the run converts as if nothing had happened."""
    def case(program, scratch):
        data = source()
        temp, output = roomy(program, data)
        folder = folder_with_source(scratch, "w", data)
        run = subprocess.Popen(command(program, no_threads), cwd=folder, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               preexec_fn=limits(no_threads=no_threads))
        head = run.stdout.read(5)
        run.stdout.close()
        run.stdin.write(ANSWERS)
        run.stdin.close()
        code = run.wait(timeout=WAIT)
        if len(head) != 5:
            raise CaseFailed("the console gave %r before its end" % head)
        if code != 0:
            raise CaseFailed("exit %d (a signal when negative), expected 0" % code)
        expect_files(folder, {"A.ASM": data, "TEMP1.TMP": temp, "OUTPUT.ASM": output})
    return case


def console_closed(program, scratch):
    """The console's stream is closed before the start (`korvante >&-`): the run converts,
    and none of its lines goes into a file that it opens."""
    data = source()
    temp, output = roomy(program, data)
    folder = folder_with_source(scratch, "w", data)
    run = subprocess.run(command(program, False), cwd=folder, input=ANSWERS, stderr=subprocess.DEVNULL,
                         preexec_fn=lambda: os.close(1), timeout=WAIT)
    if run.returncode != 0:
        raise CaseFailed("exit %d (a signal when negative), expected 0" % run.returncode)
    expect_files(folder, {"A.ASM": data, "TEMP1.TMP": temp, "OUTPUT.ASM": output})


# --- a file-size limit ------------------------------------------------------------------

def run_limited(program, scratch, name, data, fsize, no_threads):
    folder = folder_with_source(scratch, name, data)
    result = subprocess.run(command(program, no_threads), cwd=folder, input=ANSWERS,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WAIT,
                            preexec_fn=limits(fsize=fsize, no_threads=no_threads))
    return folder, result.returncode, result.stdout.decode("utf-8", "replace")


def posix_only():
    if WINE:
        raise Skip("a POSIX limit of the process")


def size_limit(pass_name):
    """A file grows past the process's size limit: in the middle of a whole block of the
    first pass, or in the final pass's last block, which its close writes. The run is told
    of a full disk where the write failed, with the job threads and without, alike."""
    def case(program, scratch):
        posix_only()
        data = source()
        temp, output = roomy(program, data)
        if pass_name == "first":
            fsize = 2 * run_faults.BLOCK + 1000
            place = "4100:0030"
            wanted = {"A.ASM": data, "TEMP1.TMP": temp[:fsize]}
        else:
            # TEMP1.TMP fits; OUTPUT.ASM, a little longer, does not.
            fsize = (len(temp) + len(output)) // 2
            if not len(output) // run_faults.BLOCK * run_faults.BLOCK < len(temp) < fsize < len(output):
                raise CaseFailed("the source does not make the limit fall in OUTPUT.ASM's last block")
            place = "4300:00A0"
            wanted = {"A.ASM": data, "TEMP1.TMP": temp, "OUTPUT.ASM": output[:fsize]}
        consoles = {}
        for no_threads in (False, True):
            how = "without threads" if no_threads else "with threads"
            folder, code, console = run_limited(program, scratch, "w-%d" % no_threads, data, fsize, no_threads)
            if code != 255:
                raise CaseFailed("%s: exit %d (a signal when negative), expected 255\n%s" % (how, code, console[-500:]))
            lines = console.split("\n")
            if lines[-2:] != [report(FULL, place), ""]:
                raise CaseFailed("%s: the console ends %r, expected the report at %s" % (how, lines[-3:], place))
            try:
                expect_files(folder, wanted)
            except CaseFailed as failure:
                raise CaseFailed("%s: %s" % (how, failure))
            consoles[no_threads] = console
        if consoles[False] != consoles[True]:
            raise CaseFailed("the consoles with and without threads differ")
    return case


# --- a folder that cannot be listed ------------------------------------------------------------

def as_user(program):
    """The program as a user who cannot list a folder of mode 0333: nobody, when root."""
    if os.geteuid() == 0 and not (shutil.which("setpriv") or shutil.which("runuser")):
        raise Skip("needs setpriv or runuser to run the program as nobody (root lists every folder)")
    return run_faults.unprivileged([program])


def start(argv, folder, answers):
    run = subprocess.Popen(argv, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    run.stdin.write(answers)
    run.stdin.close()
    return run


def finish(run):
    out = run.stdout.read()
    run.wait(timeout=WAIT)
    return run.returncode, out.decode("utf-8", "replace")


def listed(folder):
    """The folder's files, read with the right to list it lent for the moment."""
    os.chmod(folder, 0o755)
    try:
        return files_of(folder)
    finally:
        os.chmod(folder, 0o333)


def wait_for(path, run):
    deadline = time.monotonic() + WAIT
    while not os.path.exists(path):
        if run.poll() is not None or time.monotonic() > deadline:
            raise CaseFailed("the first run did not write %s" % os.path.basename(path))
        time.sleep(0.0005)


def unlistable_folder(program, scratch):
    """Two runs in a folder of mode 0333 (written and entered, never listed): while one
    converts, the other stops with the report and changes nothing; a killed run's hold is
    free for the next; runs started together never mix; nothing of the hold stays."""
    posix_only()
    argv = as_user(program)
    data = {"A.ASM": run_faults.big_source(700), "B.ASM": run_faults.big_source(650)}
    alone = {name: roomy(program, src) for name, src in data.items()}
    os.chmod(scratch, 0o755)

    def new_folder(label):
        folder = os.path.join(scratch, label)
        os.mkdir(folder)
        for name, src in data.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(src)
        os.chmod(folder, 0o333)
        return folder

    def answers(name):
        return ("2\n%s\n" % name).encode("ascii")

    # One run stopped while it converts: the other finds the folder taken.
    folder = new_folder("stopped")
    first = start(argv, folder, answers("A.ASM"))
    try:
        wait_for(os.path.join(folder, "TEMP1.TMP"), first)
        os.kill(first.pid, signal.SIGSTOP)
        states = wait_stopped(first.pid, WAIT)
        if states is not None:
            raise CaseFailed("the first run did not stop: %r" % states)
        before = listed(folder)
        code, console = finish(start(argv, folder, answers("B.ASM")))
        if code != 255 or BUSY not in console:
            raise CaseFailed("the second run: exit %d, expected 255 and %r\n%s" % (code, BUSY, console[-400:]))
        if listed(folder) != before:
            raise CaseFailed("the second run changed the folder")
    finally:
        os.kill(first.pid, signal.SIGCONT)
    code, console = finish(first)
    if code != 0 or DONE not in console:
        raise CaseFailed("the first run: exit %d\n%s" % (code, console[-400:]))
    want = dict(data, **{"TEMP1.TMP": alone["A.ASM"][0], "OUTPUT.ASM": alone["A.ASM"][1]})
    if listed(folder) != want:
        raise CaseFailed("after both runs the folder holds %s, not the first run's files alone"
                         % sorted(listed(folder)))

    # A run killed while it converts: the next run has the folder.
    folder = new_folder("killed")
    victim = start(argv, folder, answers("A.ASM"))
    wait_for(os.path.join(folder, "TEMP1.TMP"), victim)
    victim.kill()
    finish(victim)
    code, console = finish(start(argv, folder, answers("B.ASM")))
    if code != 0 or DONE not in console:
        raise CaseFailed("the run after the killed one: exit %d\n%s" % (code, console[-400:]))
    if listed(folder) != dict(data, **{"TEMP1.TMP": alone["B.ASM"][0], "OUTPUT.ASM": alone["B.ASM"][1]}):
        raise CaseFailed("after the killed run and the next one the folder holds %s" % sorted(listed(folder)))

    # Runs started together: a run that ends normally names its own conversion.
    for round_number in range(12):
        folder = new_folder("round%02d" % round_number)
        runs = [(name, start(argv, folder, answers(name))) for name in ("A.ASM", "B.ASM")]
        outputs = {}
        for name, run in runs:
            code, console = finish(run)
            if code == 0:
                out_name = console.rstrip("\n").split("\n")[-1].split(":")[-1]
                outputs[out_name] = alone[name][1]
            elif code != 255 or BUSY not in console:
                raise CaseFailed("round %d, %s: exit %d\n%s" % (round_number, name, code, console[-400:]))
        files = listed(folder)
        files.pop("TEMP1.TMP", None)
        for name, src in data.items():
            if files.pop(name) != src:
                raise CaseFailed("round %d: %s was changed" % (round_number, name))
        if files != outputs:
            raise CaseFailed("round %d: the folder holds %s; the runs that ended normally named %s, "
                             "or an output is not its run's conversion"
                             % (round_number, sorted(files), sorted(outputs)))


# --- an address-space limit -------------------------------------------------------------

def memory_window(program, scratch):
    """Address-space limits from where the program cannot even be loaded to where it
    converts: every run ends normally, or with the report of a lack of memory, or never
    starts (the system's loader says so); none ends by a signal or another exit code."""
    posix_only()
    data = run_faults.big_source(80)
    temp, output = roomy(program, data)

    def run(kib):
        folder = folder_with_source(scratch, "m%d" % kib, data)
        limit = kib * 1024

        def apply():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        result = subprocess.run([program], cwd=folder, input=ANSWERS, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=WAIT, preexec_fn=apply)
        files = files_of(folder)
        shutil.rmtree(folder)
        return result.returncode, result.stdout.decode("utf-8", "replace"), files

    def kind(kib):
        code, console, files = run(kib)
        lines = console.split("\n")
        if code == 0 and files == {"A.ASM": data, "TEMP1.TMP": temp, "OUTPUT.ASM": output}:
            return "done"
        if code == 255 and len(lines) >= 2 and lines[-1] == "" and \
                lines[-2].startswith(NO_MEMORY + run_faults.REPORT) and \
                files.get("A.ASM") == data and set(files) <= {"A.ASM", "TEMP1.TMP", "OUTPUT.ASM"} and \
                temp.startswith(files.get("TEMP1.TMP", b"")) and \
                output.startswith(files.get("OUTPUT.ASM", b"")):
            return "report"
        # The system's loader gives up (or the kernel, after the program's image is in).
        if code in (127, -signal.SIGSEGV, -signal.SIGKILL) and console == "" and files == {"A.ASM": data}:
            return "not loaded"
        raise CaseFailed("under a limit of %d KiB: exit %d (a signal when negative), files %s, "
                         "console ends %r" % (kib, code, sorted(files), console[-200:]))

    # Where a run converts, and where the program is first loaded at all.
    try:
        roomy_end = kind(1024 * 1024)
    except CaseFailed as failure:
        roomy_end = str(failure)
    if roomy_end != "done":
        raise Skip("the program does not convert under an address-space limit of 1 GiB (a "
                   "sanitizer build reserves more): %s" % roomy_end)
    high = 8 * 1024
    while kind(high) != "done":
        high *= 2
    low = 256
    if kind(low) != "not loaded":
        raise Skip("the program is loaded even under %d KiB" % low)
    while high - low > 4:
        middle = (low + high) // 2
        if kind(middle) == "not loaded":
            low = middle
        else:
            high = middle
    seen = {}
    for kib in range(low, low + 1024, 4):
        seen.setdefault(kind(kib), kib)
    if "report" not in seen:
        raise Skip("no limit between %d and %d KiB ends a run for a lack of memory here" % (low, low + 1024))
    print("limits from %d KiB on: %s" % (low, ", ".join("%s from %d KiB" % (k, v) for k, v in sorted(seen.items(), key=lambda kv: kv[1]))))


CASES = {
    "broken_pipe": broken_pipe(False),
    "broken_pipe_no_threads": broken_pipe(True),
    "console_closed": console_closed,
    "size_limit_first_pass": size_limit("first"),
    "size_limit_final_last_block": size_limit("final"),
    "unlistable_folder_shared": unlistable_folder,
    "memory_window": memory_window,
}


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if argv[1:2] == ["--wine"]:
        WINE.extend(shlex.split(argv[2]))
        argv = argv[:1] + argv[3:]
    if len(argv) != 3 or argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    # A copy that any user may run: the build tree may lie where nobody cannot enter.
    bindir = tempfile.mkdtemp(prefix="korvante-limits-bin-")
    scratch = tempfile.mkdtemp(prefix="korvante-limits-")
    try:
        os.chmod(bindir, 0o755)
        os.chmod(scratch, 0o755)
        program = os.path.join(bindir, os.path.basename(argv[1]))
        shutil.copy2(argv[1], program)
        os.chmod(program, 0o755)
        CASES[argv[2]](program, scratch)
    except Skip as skip:
        print("SKIP %s: %s" % (argv[2], skip))
        return EXIT_SKIP
    except CaseFailed as failure:
        print("FAIL %s: %s" % (argv[2], failure))
        return 1
    finally:
        for top, dirs, _ in os.walk(scratch):
            for d in dirs:
                os.chmod(os.path.join(top, d), 0o755)
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(bindir, ignore_errors=True)
    print("ok   %s" % argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
