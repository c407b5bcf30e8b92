#!/usr/bin/env python3
"""File patterns as a user types them. On Windows (korvante-tiles.exe under Wine) each
command that takes many files runs from cmd, out of a .bat file, with `*` and `?` in its
file names, names with umlauts and blanks among them, and once more with the files
those patterns stand for written out, in the order a POSIX shell gives them: both runs
must give the same exit code, the same lines and the same files. A pattern that matches
nothing, or that lies in a folder's name, is a wrong call naming it. On POSIX, where the
shell has expanded every pattern before the tool starts, an argument is taken as it
stands: `*` names a file called `*`.

usage: patterns_check.py --tool T --program KORVANTE --examples DIR --work DIR [--emulator CMD]
Exit code 0 when all agree, 1 otherwise."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

IN = "Quelle äöü ß"
TILES = "Ziel é"
SOURCES = ["Grüße 1.ASM", "grüße 2.asm", "Ärger Ö.ASM", "Zeta.ASM"]

# Each step twice: with patterns (run from cmd) and with the files they stand for, as a
# POSIX shell sorts them (by their bytes). {K} is korvante.exe.
STEPS = [
    (["convert", "-o", TILES, IN + "\\*.HGT.GZ"], ["convert", "-o", TILES, IN + "\\N44W072.hgt.gz"]),
    (["info", TILES + "\\N4?W*.dem"], ["info", TILES + "\\N44W072B.DEM"]),
    # Letter case ignored, also of the umlauts; sorted by bytes, not by letters.
    (["check", "--tiles", TILES, IN + "\\*.asm"],
     ["check", "--tiles", TILES] + [IN + "\\" + name for name in ["Grüße 1.ASM", "Zeta.ASM", "grüße 2.asm",
                                                                "Ärger Ö.ASM"]]),
    (["needs", "--tiles", TILES, IN + "\\GRÜ*"], ["needs", "--tiles", TILES, IN + "\\Grüße 1.ASM", IN + "\\grüße 2.asm"]),
    # `?` is one character, an umlaut too; two patterns in one call.
    (["export", "-o", TILES + "\\all.geojson", IN + "\\?rger ?.ASM", IN + "\\z*"],
     ["export", "-o", TILES + "\\all.geojson", IN + "\\Ärger Ö.ASM", IN + "\\Zeta.ASM"]),
    (["preview", "-o", TILES + "\\p.png", TILES + "\\*.DEM"], ["preview", "-o", TILES + "\\p.png", TILES + "\\N44W072B.DEM"]),
    (["batch", "--jobs", "1", "-o", "Aus ü", "--tiles", TILES, "--korvante", "{K}", IN + "\\*rge*", IN + "\\Z*"],
     ["batch", "--jobs", "1", "-o", "Aus ü", "--tiles", TILES, "--korvante", "{K}", IN + "\\Ärger Ö.ASM",
      IN + "\\Zeta.ASM"]),
]

SEE = " (see 'korvante-tiles %s --help')"
REFUSED = [
    (["info", TILES + "\\*.XYZ"], "korvante-tiles info: no file matches " + TILES + "\\*.XYZ" + SEE % "info"),
    (["check", "Quel*\\Zeta.ASM"],
     "korvante-tiles check: only the last part of a name may hold * or ?, not the folder in Quel*\\Zeta.ASM"
     + SEE % "check"),
    (["convert", "-o", "x", "nowhere\\*.hgt"],
     "korvante-tiles convert: no file matches nowhere\\*.hgt: the folder nowhere\\ cannot be read: "
     "No such file or directory" + SEE % "convert"),
]


def prepare(root, examples):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, IN))
    for name in SOURCES:
        shutil.copy(os.path.join(examples, "WHITEMTN.ASM"), os.path.join(root, IN, name))
    shutil.copy(os.path.join(examples, "N44W072.hgt.gz"), os.path.join(root, IN, "N44W072.hgt.gz"))


def tree(root):
    """Every file with its bytes, the run's own folder in them put as {ROOT}."""
    files = {}
    own = ("Z:" + root.replace("/", "\\")).encode("utf-8")
    for folder, _, entries in os.walk(root):
        for entry in entries:
            path = os.path.join(folder, entry)
            # The batch's record and map hold times; its cells' files do not.
            keep = not entry.endswith((".jsonl", "-map.geojson"))
            files[os.path.relpath(path, root)] = open(path, "rb").read().replace(own, b"{ROOT}") if keep else b""
    return files


def windows_argument(arg):
    return '"%s"' % arg if " " in arg or not arg else arg


def run(command, root, env):
    done = subprocess.run(command, cwd=root, capture_output=True, env=env, timeout=300)
    return done.returncode, (done.stdout + b"|" + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")


def from_cmd(emulator, tool, args, root, env):
    """As a user types it in cmd: a .bat in the console's code page (Wine's is 437)."""
    line = " ".join([windows_argument(tool)] + [windows_argument(a) for a in args])
    with open(os.path.join(root, "step.bat"), "wb") as bat:
        bat.write(("@" + line + "\r\n").encode("cp437"))
    code, text = run([*emulator, "cmd", "/c", "step.bat"], root, env)
    os.remove(os.path.join(root, "step.bat"))
    return code, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    emulator = shlex.split(args.emulator.replace(";", " ")) if args.emulator else []
    tool = os.path.abspath(args.tool)
    work = os.path.abspath(args.work)
    env = dict(os.environ, LC_ALL="C.UTF-8", WINEDEBUG="-all")
    failures = []

    if not tool.endswith(".exe"):
        # POSIX: the shell's business. A quoted pattern is a file's name as it stands.
        root = os.path.join(work, "posix")
        prepare(root, args.examples)
        open(os.path.join(root, IN, "*.ASM"), "wb").write(open(os.path.join(root, IN, "Zeta.ASM"), "rb").read())
        code, text = run([tool, "check", IN + "/*.ASM"], root, env)
        want = IN + "/*.ASM: no finding (79 lines, 5 polygons, 50 points)\n|"
        if (code, text) != (0, want):
            failures.append("check of a file named *.ASM: exit %d, %r" % (code, text))
    else:
        windows_tool = "Z:" + tool.replace("/", "\\")
        korvante = "Z:" + os.path.abspath(args.program).replace("/", "\\")
        typed, listed = os.path.join(work, "typed"), os.path.join(work, "listed")
        for root in (typed, listed):
            prepare(root, args.examples)
        for with_patterns, written_out in STEPS:
            with_patterns = [a.replace("{K}", korvante) for a in with_patterns]
            written_out = [a.replace("{K}", korvante) for a in written_out]
            a = from_cmd(emulator, windows_tool, with_patterns, typed, env)
            b = run([*emulator, tool, *written_out], listed, env)
            if a != b or a[0] != 0:
                failures.append("%s:\n  patterns: %r\n  files:    %r" % (" ".join(with_patterns), a, b))
        if tree(typed) != tree(listed):
            failures.append("the files differ:\n  patterns: %s\n  files:    %s" % (sorted(tree(typed)), sorted(tree(listed))))
        before = tree(typed)
        for call, line in REFUSED:
            got = from_cmd(emulator, windows_tool, call, typed, env)
            if got != (2, "|" + line + "\n"):
                failures.append("%s: exit %d, %r" % (" ".join(call), *got))
        if tree(typed) != before:
            failures.append("a refused call changed the files")
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    if not failures:
        print("file patterns: every command gave the files a shell gives")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
