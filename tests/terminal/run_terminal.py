#!/usr/bin/env python3
"""korvante in a real terminal: a detached tmux pane, keys sent to it, the screen read back.

A small shell script runs in the pane: it fills the screen with marker lines, saves
`stty -g`, runs the program, and then saves the exit code and `stty -g` again, so each case
can tell whether the program cleared the screen, echoed, waited for its key, and left the
terminal in the mode it found.

    run_terminal.py [--wine WINE] KORVANTE [CASE ...]   run all cases, or the cases named
    run_terminal.py --list                              print the case names

With --wine, KORVANTE is the Windows build and runs under Wine, whose console then works
the terminal: the Windows console code (prompts, echo, the screen clearing, the key wait)
runs for real. Where Wine's behaviour is not Windows', the case says so and checks what
Wine shows.

Exit code 0 when every case run passed, 1 when one failed, 77 when tmux is missing.
"""

import argparse
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

EXIT_SKIP = 77
WAIT = 15.0          # longest wait for the screen or the program, in seconds
KEY_WAIT_HOLD = 1.5  # how long the program must still be waiting for its key
COLUMNS, ROWS = 100, 40

SAMPLE = (
    b"        LWMFileHeader 513, 1\r\n"
    b"        LWMCellID  0001, 0002, 400, 120\r\n"
    b"        LWMDataAreaDrawPolygons  1, 2, 3, 4, 5\r\n"
    b"        LWMPoly2Ex  3, 1, 2, 99 ; comment\r\n"
    b"        LWMPoint  0, 20\r\n"
    b"        LWMPoint  30, 40\r\n"
    b"        LWMPoint  50, 0\r\n"
)
TILE_NAME = "N47E007B.DEM"

BANNER_TOP = ["", "                         KORVANTE", "                         09.09.2005"]
SELECT = "Select  ?"
NAME_PROMPT = "Name of the LWM-File  ?"
TILE_QUESTION = "Give disk and dirctory of your BSQ-DEM-files ?"
KEY_PROMPT = "Beliebige Taste zum Fortfahren drücken"
OPEN_REPORT = "Datei bereits geöffnet in Modul KORVANTE an Adresse 4100:0010"
JUNK = "JUNK-BEFORE-THE-PROGRAM"

WRAPPER = """#!/bin/sh
# A trap (not an ignored signal) keeps this shell alive through C-c while the program,
# which gets the default actions back, takes it.
trap : INT QUIT
{define}
i=0
while [ $i -lt 5 ]; do echo {junk}; i=$((i + 1)); done
stty -g > stty.before
{command}
echo $? > exit.code.tmp
{settle}
stty -g > stty.after
mv exit.code.tmp exit.code
"""


class CaseFailed(Exception):
    pass


class Pane:
    """A tmux server of our own with one pane that runs the wrapper in `work`."""

    def __init__(self, work, define, command):
        self.work = work
        self.socket = os.path.join(work, "tmux.sock")
        with open(os.path.join(work, "wrapper.sh"), "w") as f:
            f.write(WRAPPER.format(junk=JUNK, define=define, command=command, settle=SETTLE if UNDER_WINE else ""))
        os.chmod(os.path.join(work, "wrapper.sh"), 0o755)
        self.tmux("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "-s", "k",
                  "-c", work, "./wrapper.sh", ";", "set-option", "-w", "remain-on-exit", "on")

    def tmux(self, *args):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        result = subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", self.socket] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                timeout=WAIT)
        if result.returncode != 0:
            raise CaseFailed("tmux %s: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", "replace")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "k", *keys)

    def text(self, text):
        self.tmux("send-keys", "-t", "k", "-l", text)

    def screen(self):
        """The visible lines of the pane, trailing blanks dropped."""
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-t", "k").split("\n")]

    def tty_mode(self):
        """`stty -g` of the pane's terminal."""
        tty = self.tmux("display-message", "-p", "-t", "k", "#{pane_tty}").strip()
        return subprocess.run(["stty", "-g", "-F", tty], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WAIT).stdout.decode().strip()

    def wait_screen(self, what, test, seconds=WAIT):
        deadline = time.monotonic() + seconds
        while True:
            lines = self.screen()
            if test(lines):
                return lines
            if time.monotonic() > deadline:
                raise CaseFailed("timed out waiting for %s; the screen:\n%s" % (what, show(lines)))
            time.sleep(0.05)

    def wait_line(self, line, seconds=WAIT):
        return self.wait_screen(repr(line), lambda lines: line in lines, seconds)

    def exited(self):
        return os.path.exists(os.path.join(self.work, "exit.code"))

    def wait_exit_within(self, seconds):
        deadline = time.monotonic() + seconds
        while not self.exited() and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.exited()

    def wait_exit(self):
        deadline = time.monotonic() + WAIT
        while not self.exited():
            if time.monotonic() > deadline:
                raise CaseFailed("the program did not end; the screen:\n%s" % show(self.screen()))
            time.sleep(0.05)
        with open(os.path.join(self.work, "exit.code")) as f:
            return int(f.read())

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WAIT)


def show(lines):
    return "\n".join("  |" + line for line in lines)


def expect(condition, what, lines=None):
    if not condition:
        raise CaseFailed(what + ("; the screen:\n" + show(lines) if lines is not None else ""))


def expect_top(lines, top, when):
    expect(lines[:len(top)] == top, "%s the screen does not start with %r" % (when, top), lines)
    expect(not any(JUNK in line for line in lines), "%s earlier lines are still on the screen" % when, lines)


def last_line(lines):
    """The last line that the program or the wrapper wrote (not tmux's own)."""
    written = [line for line in lines if line and not line.startswith("Pane is dead")]
    return written[-1] if written else ""


def expect_same_mode(work):
    with open(os.path.join(work, "stty.before")) as f:
        before = f.read().strip()
    with open(os.path.join(work, "stty.after")) as f:
        after = f.read().strip()
    expect(before == after, "terminal mode changed: before %s, after %s" % (before, after))


def write_tile(path):
    row = array.array("h", [100 + col % 100 for col in range(1201)])
    if sys.byteorder == "big":
        row.byteswap()
    with open(path, "wb") as f:
        f.write(row.tobytes() * 1201)


def reach_key_wait(pane, work):
    """NoDem with TEMP1.TMP named as the source: the run ends in the error report."""
    with open(os.path.join(work, "TEMP1.TMP"), "wb") as f:
        f.write(SAMPLE)
    pane.wait_line(SELECT)
    type_first_answer(pane, work, SELECT, "2")
    pane.keys("Enter")
    pane.wait_line(NAME_PROMPT)
    pane.text("TEMP1.TMP")
    pane.keys("Enter")
    return pane.wait_line(KEY_PROMPT)


# Under Wine, the wrapper's wait after the program: Wine's console gives the terminal its
# mode back as it ends, a moment after the program (a Windows console has no mode to give
# back). At most 10 s; a mode that does not come back is then seen as changed.
SETTLE = """n=0
while [ "$(stty -g)" != "$(cat stty.before)" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done"""

# Set by --wine: the Windows build under Wine.
UNDER_WINE = False

# Wine ends a process that Ctrl-C stops with exit code 0; Windows gives it
# STATUS_CONTROL_C_EXIT (0xC000013A), which a POSIX shell cannot see anyway.
WINE_CTRL_C_EXIT = 0


def wait_console_taken(pane, work):
    """Under Wine: waits until Wine's console has put the terminal into its own mode;
    elsewhere returns at once.

    Keys typed before that reach Wine through the terminal's line discipline: Wine may
    throw them away when it sets its mode, and an Enter among them arrives as LF, which
    Wine's console takes for Ctrl-J. A Windows console keeps typed-ahead keys as keys."""
    if not UNDER_WINE:
        return
    before_file = os.path.join(work, "stty.before")
    deadline = time.monotonic() + WAIT
    while True:
        if os.path.exists(before_file):
            with open(before_file) as f:
                before = f.read().strip()
            now = pane.tty_mode()
            if before and now and now != before:
                return
        if time.monotonic() > deadline:
            raise CaseFailed("Wine's console did not take the terminal; the screen:\n" + show(pane.screen()))
        time.sleep(0.05)


def type_first_answer(pane, work, prompt, text):
    """Types the run's first keys at `prompt` and waits for their echo. Wine's console
    sometimes drops keys that come while it is still starting, though it has the
    terminal; under Wine they are typed again until the echo shows."""
    wait_console_taken(pane, work)
    tries = 4 if UNDER_WINE else 1
    line = prompt + " " + text
    for attempt in range(tries):
        pane.text(text)
        try:
            # A loaded machine's Wine may echo late rather than drop: the first keys are
            # given time enough that they seldom have to be typed again.
            lines = pane.wait_screen(repr(line), lambda l: any(x.startswith(line) for x in l),
                                     (8.0 if attempt == 0 else 4.0) if UNDER_WINE else WAIT)
        except CaseFailed:
            if attempt + 1 == tries:
                raise
            continue
        # On a loaded machine the echo of the first keys may come only after they were
        # typed again: the copies too many are taken back.
        shown = next(x for x in lines if x.startswith(line))
        copies = (len(shown) - len(prompt) - 1) // len(text)
        if shown == prompt + " " + text * copies and copies > 1:
            for _ in range((copies - 1) * len(text)):
                pane.keys("BSpace")
            return pane.wait_line(line, 2 * WAIT)
        return pane.wait_line(line)


# --- the cases -------------------------------------------------------------------------


def case_dialogue(pane, work, korvante):
    """ReadDem from start to end: clears, echo, a normal end, the mode unchanged."""
    with open(os.path.join(work, "A.ASM"), "wb") as f:
        f.write(SAMPLE)
    os.mkdir(os.path.join(work, "dem"))
    write_tile(os.path.join(work, "dem", TILE_NAME))

    lines = pane.wait_screen("the menu", lambda l: any(x.startswith(SELECT) for x in l))
    expect_top(lines, BANNER_TOP, "at the start")
    type_first_answer(pane, work, SELECT, "x")  # the terminal echoes what is typed
    pane.keys("BSpace")
    pane.wait_line(SELECT)
    pane.keys("Enter")

    lines = pane.wait_line(NAME_PROMPT)
    expect_top(lines, [NAME_PROMPT], "after the menu answer")
    pane.text("A.ASM")
    pane.wait_line(NAME_PROMPT + " A.ASM")
    pane.keys("Enter")

    lines = pane.wait_line(TILE_QUESTION)
    expect_top(lines, ["", "   File  - C:\\mapdata\\DEMs\\" + TILE_NAME + " - not found !!!", "",
                       TILE_QUESTION], "before the tile messages")
    pane.text("dem")
    pane.keys("Enter")
    code = pane.wait_exit()
    lines = pane.screen()
    expect(code == 0, "exit code %d, expected 0" % code, lines)
    expect("           OUTPUT is to file  :OUTPUT.ASM" in lines, "no closing line", lines)
    expect_same_mode(work)


def case_key_wait(pane, work, korvante):
    """The error report waits for one key, without Enter and without echo."""
    # A key typed before the report is pending when it comes: it must be thrown away.
    with open(os.path.join(work, "TEMP1.TMP"), "wb") as f:
        f.write(SAMPLE)
    pane.wait_line(SELECT)
    type_first_answer(pane, work, SELECT, "2")
    pane.keys("Enter")
    pane.wait_line(NAME_PROMPT)
    pane.text("TEMP1.TMP")
    pane.keys("Enter", "a")
    lines = pane.wait_line(KEY_PROMPT)
    expect(OPEN_REPORT in lines, "no report line", lines)
    time.sleep(KEY_WAIT_HOLD)
    expect(not pane.exited(), "the program ended without waiting for a key (or took the "
           "key typed before the report)", pane.screen())
    # On a slow machine the program may still be in its pause, which throws the key
    # away; a second key then ends the wait.
    for _ in range(3):
        pane.text("b")
        if pane.wait_exit_within(3.0):
            break
    code = pane.wait_exit()
    lines = pane.screen()
    expect(code == 255, "exit code %d, expected 255" % code, lines)
    expect(KEY_PROMPT in lines, "the key was echoed behind the prompt", lines)
    expect_same_mode(work)


def case_interrupt_question(pane, work, korvante):
    """C-c while a question waits for its answer."""
    pane.wait_line(SELECT)
    type_first_answer(pane, work, SELECT, "abc")
    pane.keys("C-c")
    code = pane.wait_exit()
    lines = pane.screen()
    if UNDER_WINE:
        expect(code == WINE_CTRL_C_EXIT, "exit code %d, expected Wine's %d after Ctrl-C" % (code, WINE_CTRL_C_EXIT),
               lines)
        # An exit code that looks like a normal end: the screen shows that the run stopped
        # at the question.
        expect(last_line(lines) == SELECT + " abc", "the run did not stop at the question", lines)
    else:
        expect(code == 130, "exit code %d, expected 130 (ended by SIGINT)" % code, lines)
    expect_same_mode(work)


def case_interrupt_key_wait(pane, work, korvante):
    """C-c while the error report waits for its key: the mode is put back."""
    reach_key_wait(pane, work)
    time.sleep(KEY_WAIT_HOLD)
    expect(not pane.exited(), "the program did not wait for a key", pane.screen())
    pane.keys("C-c")
    code = pane.wait_exit()
    lines = pane.screen()
    if UNDER_WINE:
        expect(code == WINE_CTRL_C_EXIT, "exit code %d, expected Wine's %d after Ctrl-C" % (code, WINE_CTRL_C_EXIT),
               lines)
        expect(last_line(lines) == KEY_PROMPT, "something was written after the key prompt", lines)
    else:
        # Ended by the signal (130) or through the report's own end (255); never a success.
        expect(code in (130, 255), "exit code %d, expected 130 or 255" % code, lines)
    expect_same_mode(work)


def case_no_wait_output_redirected(pane, work, korvante):
    """With the output in a file there is no key wait, and nothing clears a screen."""
    with open(os.path.join(work, "TEMP1.TMP"), "wb") as f:
        f.write(SAMPLE)
    pane.wait_screen("the wrapper", lambda l: any(JUNK in x for x in l))
    wait_console_taken(pane, work)
    # Typed ahead: the terminal keeps each line until the program reads it.
    pane.text("2")
    pane.keys("Enter")
    pane.text("TEMP1.TMP")
    pane.keys("Enter")
    code = pane.wait_exit()
    expect(code == 255, "exit code %d, expected 255" % code, pane.screen())
    with open(os.path.join(work, "out.txt"), "rb") as f:
        out = f.read().decode("utf-8", "replace")
    # (A Windows program ends its lines with CR LF, in a file too.)
    expect(OPEN_REPORT in out.replace("\r\n", "\n").split("\n"), "no report line in the output file")
    expect(KEY_PROMPT not in out, "the key prompt was written with the output redirected")
    expect("\x1b" not in out, "an escape sequence was written into a file")
    expect_same_mode(work)


def case_no_wait_input_redirected(pane, work, korvante):
    """With the answers from a pipe there is no key wait."""
    with open(os.path.join(work, "TEMP1.TMP"), "wb") as f:
        f.write(SAMPLE)
    code = pane.wait_exit()
    lines = pane.screen()
    expect(code == 255, "exit code %d, expected 255" % code, lines)
    expect(OPEN_REPORT in lines, "no report line", lines)
    expect(KEY_PROMPT not in lines, "the key prompt was shown with the input redirected", lines)
    expect_same_mode(work)


# The command line of each case in the wrapper; `korvante` starts the program.
CASES = {
    "dialogue": (case_dialogue, "korvante"),
    "key_wait": (case_key_wait, "korvante"),
    "interrupt_question": (case_interrupt_question, "korvante"),
    "interrupt_key_wait": (case_interrupt_key_wait, "korvante"),
    "no_wait_output_redirected": (case_no_wait_output_redirected, "korvante > out.txt"),
    "no_wait_input_redirected": (case_no_wait_input_redirected,
                                 'printf "2\\nTEMP1.TMP\\n" | korvante'),
}


def run_case(name, korvante, wine):
    """The case's failure, or "" when it passed."""
    function, command = CASES[name]
    work = tempfile.mkdtemp(prefix="korvante-terminal-")
    pane = None
    # Wine's own diagnostics would land on the screen that the case reads.
    start = "WINEDEBUG=-all %s " % shell_quote(wine) if wine else ""
    define = "korvante() { %s%s \"$@\"; }" % (start, shell_quote(korvante))
    try:
        pane = Pane(work, define, command)
        function(pane, work, korvante)
        return ""
    except CaseFailed as failure:
        if UNDER_WINE and not program_wrote(pane, work):
            return NOT_STARTED + str(failure)
        return str(failure)
    finally:
        if pane is not None:
            pane.close()
        shutil.rmtree(work, ignore_errors=True)


# Once in many runs under a loaded machine, Wine ends a start at once with exit code 1
# and the program never writes a byte; such a case is run once more, and says so.
NOT_STARTED = "Wine did not start the program: "


def program_wrote(pane, work):
    """Whether the program wrote its banner, on the screen or into out.txt."""
    banner = BANNER_TOP[1]
    try:
        if banner in pane.screen():
            return True
    except CaseFailed:
        pass
    out = os.path.join(work, "out.txt")
    return os.path.exists(out) and banner.encode() in open(out, "rb").read()


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main(argv):
    global UNDER_WINE
    if argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--wine", help="run KORVANTE (the Windows build) under this Wine")
    p.add_argument("korvante")
    p.add_argument("cases", nargs="*")
    args = p.parse_args(argv[1:])
    korvante = os.path.abspath(args.korvante)
    UNDER_WINE = args.wine is not None
    names = args.cases or list(CASES)
    unknown = [name for name in names if name not in CASES]
    if unknown:
        print("unknown cases: " + ", ".join(unknown), file=sys.stderr)
        return 2
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed (apt-get install -y tmux)")
        return EXIT_SKIP
    # (Under Wine the default tile folder is C:\mapdata\DEMs\, a folder of the Wine prefix.)
    if not UNDER_WINE and any(name.lower() == "mapdata" for name in os.listdir("/")) and "dialogue" in names:
        print("SKIP dialogue: a /mapdata directory exists here, so the tile question may not come")
        names.remove("dialogue")
        if not names:
            return EXIT_SKIP
    failed = 0
    for name in names:
        problem = run_case(name, korvante, args.wine)
        if problem.startswith(NOT_STARTED):
            print("again %s: %s" % (name, problem.split("\n")[0]))
            problem = run_case(name, korvante, args.wine)
        if problem:
            print("FAIL %s: %s" % (name, problem))
            failed += 1
        else:
            print("ok   %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
