#!/usr/bin/env python3
"""Runs korvante over one end-to-end case folder and compares everything byte for byte.

The case folder holds the input (stdin, files/, tiles) and the expected result
(expected/stdout, expected/exit_code, expected/files/); README.md beside this script
describes the layout. The program runs in a fresh scratch directory, and the driver
checks its standard output, its exit code and the whole final state of that directory.
Exit code of the driver: 0 when the case passes, 1 when it fails, 2 when the case or
the command line is unusable, 77 when the case does not apply to the program's host.
"""

import argparse
import difflib
import os
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

DEFAULT_TIMEOUT = 60.0
EXCERPT = 32          # bytes shown on each side of the first difference
DIFF_LINES = 40       # at most this many lines of line diff in a report
STDERR_LIMIT = 4000   # bytes of the program's stderr shown on failure
SKIPPED = 77          # the exit code that CTest is told means "skipped"
HOSTS = ("posix", "windows")


class CaseError(Exception):
    """The case folder or the command line cannot be used (not a program failure)."""


# --- comparing bytes ---------------------------------------------------------------

def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n if len(a) != len(b) else -1


def line_and_column(data, offset):
    line = data.count(b"\n", 0, offset) + 1
    column = offset - (data.rfind(b"\n", 0, offset) + 1) + 1
    return line, column


def excerpt(data, offset):
    start = max(0, offset - EXCERPT)
    piece = data[start:offset + EXCERPT]
    lead = "..." if start > 0 else ""
    tail = "..." if offset + EXCERPT < len(data) else ""
    return lead + repr(piece) + tail


def describe_difference(what, expected, actual):
    """Lines that tell where two byte strings part; empty when they are equal."""
    at = first_difference(expected, actual)
    if at < 0:
        return []
    line, column = line_and_column(expected, at)
    out = [f"{what} differs at byte offset {at} (line {line}, column {column}); "
           f"expected {len(expected)} bytes, got {len(actual)} bytes",
           f"  expected: {excerpt(expected, at)}",
           f"  actual:   {excerpt(actual, at)}"]
    exp_lines = [repr(x) for x in expected.splitlines(keepends=True)]
    act_lines = [repr(x) for x in actual.splitlines(keepends=True)]
    diff = list(difflib.unified_diff(exp_lines, act_lines, "expected", "actual",
                                     lineterm="", n=2))
    if diff:
        out.append("  line diff (each line shown as a python bytes literal):")
        for d in diff[:DIFF_LINES]:
            out.append("    " + d)
        if len(diff) > DIFF_LINES:
            out.append(f"    ... {len(diff) - DIFF_LINES} more diff lines")
    return out


# --- the state of a directory ------------------------------------------------------

def snapshot(root):
    """Every entry below root: relative path ('/' separated) -> ('file', bytes),
    ('link', target), ('dir', None) or ('other', mode)."""
    state = {}
    for dirpath, dirnames, filenames in os.walk(root, followlinks=False):
        rel_dir = os.path.relpath(dirpath, root)
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = name if rel_dir == "." else os.path.join(rel_dir, name)
            rel = rel.replace(os.sep, "/")
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                state[rel] = ("link", os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                state[rel] = ("dir", None)
            elif stat.S_ISREG(st.st_mode):
                with open(full, "rb") as f:
                    state[rel] = ("file", f.read())
            else:
                state[rel] = ("other", st.st_mode)
    return state


def parents(rel):
    parts = rel.split("/")
    return {"/".join(parts[:i]) for i in range(1, len(parts))}


def compare_state(inputs, expected, final):
    """Failure lines for the scratch directory after the run.

    inputs: snapshot before the run; expected: relative path -> bytes; final: snapshot
    after the run. A file must be expected (and match) or be an unchanged input; a
    directory must have been there before or hold an expected file."""
    problems = []
    wanted_dirs = set()
    for rel in expected:
        wanted_dirs |= parents(rel)

    for rel, data in sorted(expected.items()):
        kind, got = final.get(rel, (None, None))
        if kind is None:
            problems.append(f"expected file {rel} is missing")
        elif kind != "file":
            problems.append(f"expected file {rel} is a {kind}, not a file")
        else:
            problems += describe_difference(f"file {rel}", data, got)

    for rel, (kind, got) in sorted(final.items()):
        if rel in expected:
            continue
        before = inputs.get(rel)
        if before is None:
            if kind == "dir" and rel in wanted_dirs:
                continue
            if kind == "file":
                problems.append(f"unexpected file {rel} appeared ({len(got)} bytes: "
                                f"{excerpt(got, 0)})")
            else:
                problems.append(f"unexpected {kind} {rel} appeared")
        elif before != (kind, got):
            if before[0] == "file" and kind == "file":
                problems += describe_difference(f"input file {rel} (changed by the run)",
                                                before[1], got)
            else:
                problems.append(f"input {before[0]} {rel} became a {kind}")

    for rel, (kind, _) in sorted(inputs.items()):
        if rel not in final and rel not in expected:
            problems.append(f"input {kind} {rel} vanished")
    return problems


# --- the case ----------------------------------------------------------------------

def split_command(text):
    """A command line given as one string, with the program found from the caller's
    working directory (the program itself runs in the scratch directory)."""
    if os.path.isfile(text):   # a bare path, spaces and all
        return [os.path.abspath(text)]
    words = shlex.split(text, posix=(os.name != "nt"))
    if os.name == "nt":
        words = [w[1:-1] if len(w) >= 2 and w[0] == w[-1] == '"' else w for w in words]
    if not words:
        raise CaseError(f"empty command: {text!r}")
    for i, w in enumerate(words):
        if os.path.sep in w or (os.altsep and os.altsep in w):
            if os.path.exists(w):
                words[i] = os.path.abspath(w)
    return words


def read_expected_files(case):
    root = os.path.join(case, "expected", "files")
    if not os.path.isdir(root):
        return {}
    result = {}
    for rel, (kind, data) in snapshot(root).items():
        if kind == "file":
            result[rel] = data
        elif kind != "dir":
            raise CaseError(f"expected/files/{rel} is a {kind}; only files can be expected")
    return result


def read_exit_code(case):
    path = os.path.join(case, "expected", "exit_code")
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        text = f.read().decode("ascii", "replace").strip()
    try:
        return int(text)
    except ValueError:
        raise CaseError(f"expected/exit_code is not a number: {text!r}")


def make_tiles(case, scratch, tiles_tool):
    path = os.path.join(case, "tiles")
    if not os.path.exists(path):
        return
    with open(path, "r", encoding="utf-8") as f:
        lines = [ln.strip() for ln in f]
    lines = [ln for ln in lines if ln and not ln.startswith("#")]
    if not lines:
        return
    if not tiles_tool:
        raise CaseError("the case has a tiles file but no --tiles-tool was given")
    tool = split_command(tiles_tool)
    for line in lines:
        words = shlex.split(line)
        # The tool writes into an existing directory only; the tile's path is the
        # argument that is a path (option values hold no "/").
        for w in words:
            if not w.startswith("-") and "/" in w:
                parent = os.path.normpath(os.path.join(scratch, os.path.dirname(w)))
                if os.path.commonpath([parent, scratch]) != scratch:
                    raise CaseError(f"tile path outside the scratch directory: {w}")
                os.makedirs(parent, exist_ok=True)
        cmd = tool + ["synth"] + words
        r = subprocess.run(cmd, cwd=scratch, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=DEFAULT_TIMEOUT)
        if r.returncode != 0:
            raise CaseError(f"tile tool failed (exit {r.returncode}) for: {line}\n"
                            + r.stdout.decode("utf-8", "replace")
                            + r.stderr.decode("utf-8", "replace"))


def run_program(command, scratch, stdin_path, timeout, host):
    """(exit code or None on timeout, stdout bytes, stderr bytes, note)."""
    env = dict(os.environ)
    # Under Wine the locale also sets how a Windows name becomes a Linux file name: in
    # UTF-8, as the names of the case's files are, where a name holds more than ASCII.
    env["LC_ALL"] = "C.UTF-8" if host == "windows" else "C"
    kwargs = {}
    if os.name == "posix":
        kwargs["start_new_session"] = True   # so a timeout can end the whole wrapper
    with open(stdin_path if stdin_path else os.devnull, "rb") as stdin:
        try:
            proc = subprocess.Popen(command, cwd=scratch, stdin=stdin, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    **kwargs)
        except OSError as e:
            raise CaseError(f"cannot start {command[0]}: {e}")
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            if os.name == "posix":
                os.killpg(proc.pid, signal.SIGKILL)
            else:
                proc.kill()
            out, err = proc.communicate()
            return None, out, err, f"timed out after {timeout:g} s"
    code = proc.returncode
    note = ""
    if code < 0:
        try:
            note = f"killed by signal {signal.Signals(-code).name}"
        except ValueError:
            note = f"killed by signal {-code}"
    return code, out, err, note


def case_hosts(case):
    """The hosts a case applies to: all, unless its 'hosts' file names some."""
    path = os.path.join(case, "hosts")
    if not os.path.exists(path):
        return set(HOSTS)
    with open(path, "r", encoding="utf-8") as f:
        words = set(f.read().split())
    unknown = words - set(HOSTS)
    if unknown or not words:
        raise CaseError(f"hosts names {sorted(unknown) or 'nothing'}; known: {HOSTS}")
    return words


def read_arguments(case):
    """The program's command-line arguments: the lines of the case's 'args' file."""
    path = os.path.join(case, "args")
    if not os.path.exists(path):
        return []
    with open(path, "r", encoding="utf-8") as f:
        return f.read().splitlines()


def run_case(args):
    case = os.path.abspath(args.case)
    if not os.path.isdir(case):
        raise CaseError(f"no case folder {args.case}")
    if args.host not in case_hosts(case):
        print(f"skip {os.path.basename(case)}: not a case for a {args.host} host")
        return SKIPPED
    stdout_path = os.path.join(case, "expected", "stdout")
    if not os.path.exists(stdout_path):
        raise CaseError("the case has no expected/stdout")
    with open(stdout_path, "rb") as f:
        expected_stdout = f.read()
    expected_code = read_exit_code(case)
    expected_files = read_expected_files(case)
    stdin_path = os.path.join(case, "stdin")
    if not os.path.exists(stdin_path):
        stdin_path = None
    command = split_command(args.program) + read_arguments(case)

    scratch = tempfile.mkdtemp(prefix="korvante-e2e-")
    failed = True
    try:
        files = os.path.join(case, "files")
        if os.path.isdir(files):
            shutil.copytree(files, scratch, symlinks=True, dirs_exist_ok=True)
        make_tiles(case, scratch, args.tiles_tool)
        inputs = snapshot(scratch)

        code, out, err, note = run_program(command, scratch, stdin_path, args.timeout, args.host)
        if args.crlf_console:
            out = out.replace(b"\r\n", b"\n")
        final = snapshot(scratch)

        problems = []
        if code is None:
            problems.append(f"the program {note}")
        elif code != expected_code:
            problems.append(f"exit code {code}" + (f" ({note})" if note else "")
                            + f", expected {expected_code}")
        problems += describe_difference("stdout", expected_stdout, out)
        problems += compare_state(inputs, expected_files, final)

        name = os.path.basename(case)
        if problems:
            print(f"FAIL {name}")
            for p in problems:
                print("  " + p)
            if err:
                shown = err[:STDERR_LIMIT].decode("utf-8", "replace")
                print("  stderr of the program:")
                for ln in shown.splitlines():
                    print("    " + ln)
                if len(err) > STDERR_LIMIT:
                    print(f"    ... {len(err) - STDERR_LIMIT} more bytes")
            print("  command: " + " ".join(shlex.quote(c) for c in command))
        else:
            print(f"ok {name}")
            failed = False
    finally:
        if args.keep:
            print(f"  scratch directory kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True,
                   help="the program to run; may be a command with a wrapper")
    p.add_argument("--tiles-tool", help="the korvante-tiles executable (for 'tiles')")
    p.add_argument("--crlf-console", action="store_true",
                   help="treat CR LF in the program's stdout as LF")
    p.add_argument("--keep", action="store_true", help="keep the scratch directory")
    p.add_argument("--host", choices=HOSTS,
                   default="windows" if os.name == "nt" else "posix",
                   help="the host the program is built for (default: this one)")
    p.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                   help=f"seconds before a run counts as hung (default {DEFAULT_TIMEOUT:g})")
    p.add_argument("case", help="the case folder")
    args = p.parse_args()
    try:
        return run_case(args)
    except CaseError as e:
        print(f"ERROR {os.path.basename(os.path.abspath(args.case))}: {e}")
        return 2


if __name__ == "__main__":
    sys.exit(main())
