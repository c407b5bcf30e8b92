#!/usr/bin/env python3
"""Makes a package with CPack from a build, unpacks it into a scratch folder without
installing anything, checks what it holds, and runs the programs from there.

    check_package.py deb --cpack CPACK --build BUILD --source TOP --work DIR --version V [--depends PACKAGE]
    check_package.py zip ... [--emulator "env WINEDEBUG=-all wine"] --objdump OBJDUMP

deb: the .deb (dpkg-deb -x): korvante and korvante-tiles in /usr/bin, their man pages
     (shown by man -l, each holding its program's help texts), the user's README.md,
     guide.md and tools/README.md in /usr/share/doc/korvante, the guide's pictures in its
     images folder and the examples in its examples folder, the shared libraries declared as dependencies, korvante itself
     without zlib; the programs run natively.
zip: the Windows zip: one folder with both .exe, convert-folder.cmd, README.txt (for
     Windows users), usage-windows.txt, guide.md and tools/README.md, the texts in CR LF,
     the guide's pictures in its images folder and the examples in its examples folder; the .exe import only DLLs of Windows
     itself; the programs run through the emulator (Wine), and convert-folder.cmd
     converts a folder with umlauts and a blank in its name.
In both, every relative link of the texts leads to a file of the package.
In both, korvante runs a NoDem case and a ReadDem case (tiles made by the packaged
korvante-tiles) with the end-to-end driver, korvante-tiles converts the demo tile
straight from its .hgt.gz, and the demo conversion runs as the README for Windows
users shows it: in the examples folder of the package (for the .deb, a copy of it).
The package's content is printed. Exit code 0 when all holds, 1 otherwise."""

import argparse
import hashlib
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import zipfile

CASES = ["nodem-comments", "readdem-four-tiles"]
EXAMPLES = ["ALPS.ASM", "N44W072.hgt.gz", "README.md", "WHITEMTN.ASM"]
# The guide's pictures, in its folder images as in docs/, the same bytes.
IMAGES = ["demo-tile.png", "demo-cell.png", "batch-map.png"]
# The demo conversion's answers: Enter (heights from the tiles), the source, the tile folder.
DEMO_ANSWERS = b"\nWHITEMTN.ASM\ntiles\n"
# What that conversion writes, on every host.
DEMO_OUTPUT_SHA256 = "386059d13948885191c1951fd6d4a71ba3ba9b2cf2c530857a1102ba07e853da"
DEMO_INFO = ("N44W072B.DEM: 2884802 bytes, covers 44..45 N, 72..71 W\n  heights 115 .. 1908\n"
             "  voids 0\n  corners NW 413, NE 464, SW 339, SE 135\n")
# The DLLs that every Windows has: anything else would have to ship beside the .exe.
SYSTEM_DLL = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$", re.IGNORECASE)


class Failure(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **kwargs)
    if result.returncode != 0:
        raise Failure("%s: exit %d\n%s%s" % (" ".join(shlex.quote(c) for c in command), result.returncode,
                                             result.stdout.decode(errors="replace"),
                                             result.stderr.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def make_package(args, suffix):
    out = os.path.join(args.work, "out")
    run([args.cpack, "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out])
    made = sorted(name for name in os.listdir(out) if name.endswith(suffix))
    if len(made) != 1:
        raise Failure("CPack made %s, want one %s" % (made or "nothing", suffix))
    return os.path.join(out, made[0])


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/") for name in names]
    return sorted(found)


def expect_files(root, want):
    got = files_under(root)
    print("the package holds:\n  " + "\n  ".join(got))
    if got != sorted(want):
        raise Failure("the package holds %s, want %s" % (got, sorted(want)))


def run_demo(examples, korvante, tiles):
    """The demo conversion in `examples`, as README.txt shows it, and what it writes."""
    convert = run(tiles + ["convert", "-o", "tiles", "N44W072.hgt.gz"], cwd=examples).replace("\r\n", "\n")
    if convert != "tiles: folder made\nN44W072.hgt.gz -> " + os.path.join("tiles", "N44W072B.DEM") + "\n" and \
            convert != "tiles: folder made\nN44W072.hgt.gz -> tiles\\N44W072B.DEM\n":
        raise Failure("the demo's convert in %s said:\n%s" % (examples, convert))
    result = subprocess.run(korvante, cwd=examples, input=DEMO_ANSWERS, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=300)
    out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    if result.returncode != 0 or not out.endswith("           OUTPUT is to file  :OUTPUT.ASM\n"):
        raise Failure("the demo conversion in %s: exit %d\n%s" % (examples, result.returncode, out[-2000:]))
    with open(os.path.join(examples, "OUTPUT.ASM"), "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != DEMO_OUTPUT_SHA256:
            raise Failure("the demo's OUTPUT.ASM in %s is not the expected one" % examples)


def expect_text(path, source, crlf):
    with open(source, "rb") as f:
        want = f.read()
    # The sources' docs/ links up to tools/ and examples/; the package has them beside.
    if source.endswith(".md"):
        want = want.replace(b"](../", b"](")
    if crlf:
        want = want.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    with open(path, "rb") as f:
        if f.read() != want:
            raise Failure("%s is not %s%s" % (path, source, " with CR LF line ends" if crlf else ""))


def expect_images(folder, source):
    for name in IMAGES:
        with open(os.path.join(folder, name), "rb") as got, open(os.path.join(source, "docs/images", name), "rb") as want:
            if got.read() != want.read():
                raise Failure("%s is not docs/images/%s" % (os.path.join(folder, name), name))


LINK = re.compile(r"\]\(([^)\s]+)\)")


def expect_links(root):
    """Every relative link of the package's Markdown texts names a file in the package."""
    checked = 0
    for name in files_under(root):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(root, name), encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(text):
            target = target.split("#")[0]
            if not target or re.match(r"^[a-z]+:", target):
                continue
            path = os.path.normpath(os.path.join(root, os.path.dirname(name), target))
            if not path.startswith(os.path.normpath(root) + os.sep) or not os.path.isfile(path):
                raise Failure("%s links %s, which the package does not hold" % (name, target))
            checked += 1
    if checked == 0:
        raise Failure("no relative link found in the package's texts")


def expect_man_page(page, program):
    """man -l shows the page without a warning, and it holds every line of the help texts."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
    if shutil.which("man") is None:
        raise Failure("man is missing (scripts/install-deps.sh installs man-db)")
    result = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, timeout=60)
    if result.returncode != 0 or result.stderr:
        raise Failure("man -l %s: exit %d\n%s" % (page, result.returncode, result.stderr.decode(errors="replace")))
    shown = {line.strip() for line in result.stdout.decode().split("\n")}
    helps = [run([program, "--help"])]
    if program.endswith("korvante-tiles"):
        listed = re.search(r"\nsubcommands:\n((?:  .*\n)+)", helps[0]).group(1)
        names = re.findall(r"^  ([a-z][a-z-]*)", listed, re.MULTILINE)
        if "batch" not in names or "convert" not in names:
            raise Failure("korvante-tiles --help lists %s" % names)
        helps += [run([program, name, "--help"]) for name in names]
        shown_names = [n for n in names if n in shown]
        if shown_names != names:
            raise Failure("the page of korvante-tiles has sections for %s, want %s" % (shown_names, names))
    for help_text in helps:
        for line in help_text.split("\n"):
            if line.strip() and line.strip() not in shown:
                raise Failure("man -l %s does not show the help's line %r" % (page, line))


def run_programs(args, korvante, tiles, host):
    """The end-to-end cases and a conversion, with the packaged programs."""
    driver = os.path.join(args.source, "tests", "e2e", "run_case.py")
    options = ["--host", host] + (["--crlf-console"] if host == "windows" else [])
    for case in CASES:
        output = subprocess.run([sys.executable, driver, "--program", " ".join(korvante), "--tiles-tool",
                                 " ".join(tiles)] + options + [os.path.join(args.source, "tests", "cases", case)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        if output.returncode != 0:
            raise Failure("case %s with the packaged programs:\n%s" % (case, output.stdout.decode(errors="replace")))
    work = os.path.join(args.work, "convert")
    os.makedirs(work)
    shutil.copy(os.path.join(args.source, "examples", "N44W072.hgt.gz"), work)
    run(tiles + ["convert", "N44W072.hgt.gz"], cwd=work)
    info = run(tiles + ["info", "N44W072B.DEM"], cwd=work).replace("\r\n", "\n")
    if info != DEMO_INFO:
        raise Failure("korvante-tiles info of the converted demo tile:\n%s\nwant:\n%s" % (info, DEMO_INFO))
    # batch finds the korvante beside it in the package, with no PATH to help.
    os.makedirs(os.path.join(work, "tiles"))
    shutil.copy(os.path.join(work, "N44W072B.DEM"), os.path.join(work, "tiles"))
    shutil.copy(os.path.join(args.source, "examples", "WHITEMTN.ASM"), work)
    env = dict(os.environ, PATH="/usr/bin:/bin" if host == "posix" else os.environ.get("PATH", ""))
    batch = subprocess.run(tiles + ["batch", "--tiles", "tiles", "-o", "out", "WHITEMTN.ASM"], cwd=work, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    text = batch.stdout.decode(errors="replace").replace("\r\n", "\n")
    # The batch shows its folders with the host's separator, as every other command.
    done = "done    out\\WHITEMTN\\OUTPUT.ASM\n" if host == "windows" else "done    out/WHITEMTN/OUTPUT.ASM\n"
    if batch.returncode != 0 or not text.startswith(done):
        raise Failure("korvante-tiles batch with the packaged korvante: exit %d\n%s" % (batch.returncode, text))


def check_deb(args):
    package = make_package(args, ".deb")
    arch = run(["dpkg", "--print-architecture"]).strip()
    if os.path.basename(package) != "korvante_%s_%s.deb" % (args.version, arch):
        raise Failure("package named %s" % os.path.basename(package))
    fields = {}
    for line in run(["dpkg-deb", "-f", package, "Package", "Version", "Depends"]).splitlines():
        key, _, value = line.partition(": ")
        fields[key] = value
    if fields.get("Package") != "korvante" or fields.get("Version") != args.version:
        raise Failure("control fields %s" % fields)
    depends = {re.sub(r"\s*\(.*\)", "", d).strip() for d in fields.get("Depends", "").split(",")}
    for needed in ["libc6", "libstdc++6", "zlib1g"] + args.depends:
        if needed not in depends:
            raise Failure("Depends: %s lacks %s" % (fields.get("Depends"), needed))

    root = os.path.join(args.work, "root")
    run(["dpkg-deb", "-x", package, root])
    docs = "usr/share/doc/korvante/"
    expect_files(root, ["usr/bin/korvante", "usr/bin/korvante-tiles", "usr/share/man/man1/korvante.1",
                        "usr/share/man/man1/korvante-tiles.1", docs + "README.md", docs + "guide.md",
                        docs + "tools/README.md"] +
                 [docs + "examples/" + name for name in EXAMPLES] + [docs + "images/" + name for name in IMAGES])
    for name, source in (("README.md", "docs/README-user.md"), ("guide.md", "docs/guide.md"),
                         ("tools/README.md", "tools/README.md")):
        expect_text(os.path.join(root, docs, name), os.path.join(args.source, source), False)
    expect_images(os.path.join(root, docs, "images"), args.source)
    expect_links(os.path.join(root, docs))
    korvante, tiles = os.path.join(root, "usr/bin/korvante"), os.path.join(root, "usr/bin/korvante-tiles")
    for program in (korvante, tiles):
        if not os.stat(program).st_mode & stat.S_IXUSR:
            raise Failure("%s is not executable" % program)
        expect_man_page(os.path.join(root, "usr/share/man/man1", os.path.basename(program) + ".1"), program)
    expect_not_found(args, tiles)
    # The program keeps to the C and C++ libraries; the tool links zlib.
    needed = {p: re.findall(r"NEEDED\s+(\S+)", run(["objdump", "-p", p])) for p in (korvante, tiles)}
    if any(lib.startswith("libz.") for lib in needed[korvante]):
        raise Failure("korvante needs %s" % needed[korvante])
    if not any(lib.startswith("libz.") for lib in needed[tiles]):
        raise Failure("korvante-tiles does not link zlib: %s" % needed[tiles])
    run_programs(args, [korvante], [tiles], "posix")
    check_examples(args, os.path.join(root, "usr/share/doc/korvante/examples"), False)
    demo = os.path.join(args.work, "demo")
    shutil.copytree(os.path.join(root, "usr/share/doc/korvante/examples"), demo)
    run_demo(demo, [korvante], [tiles])


def expect_not_found(args, tiles):
    """The tool alone, with no korvante beside it or on the PATH, names where it looked."""
    alone = os.path.join(args.work, "alone")
    empty = os.path.join(args.work, "empty-path")
    os.makedirs(alone)
    os.makedirs(empty)
    shutil.copy(tiles, alone)
    result = subprocess.run([os.path.join(alone, "korvante-tiles"), "batch", "-o", "out", "A.ASM"], cwd=alone,
                            env=dict(os.environ, PATH=empty), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=60)
    want = ("korvante-tiles batch: korvante not found in %s, or on the PATH (%s); name it with --korvante PATH\n" %
            (alone, empty))
    if result.returncode != 1 or result.stderr.decode(errors="replace") != want:
        raise Failure("batch without korvante: exit %d, %r, want %r" % (result.returncode, result.stderr, want))


def run_folder_script(top, emulator, version):
    """convert-folder.cmd from the zip, its tile folder set, on a folder with umlauts and a blank."""
    script = os.path.join(top, "convert-folder.cmd")
    with open(script, "rb") as f:
        text = f.read()
    setting = b'set "TILES=C:\\mapdata\\DEMs"\r\n'
    if text.count(setting) != 1 or text.index(setting) > 400:
        raise Failure("convert-folder.cmd has no line %r at its top" % setting)
    with open(script, "wb") as f:
        f.write(text.replace(setting, b'set "TILES=tiles"\r\n'))
    run(emulator + [os.path.join(top, "korvante-tiles.exe"), "convert", "-o", "tiles",
                    os.path.join("examples", "N44W072.hgt.gz")], cwd=top)
    cells = os.path.join(os.path.dirname(top), "Grüne Zellen")
    os.makedirs(cells)
    for name in ("WHITEMTN.ASM", "Grün.ASM"):
        shutil.copy(os.path.join(top, "examples", "WHITEMTN.ASM"), os.path.join(cells, name))

    def windows(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def dropped(want_code):
        # A key on its input for the pause at the end.
        result = subprocess.run(emulator + ["cmd", "/c", windows(script), windows(cells)], cwd=top, input=b"x\r\n",
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300)
        out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
        if result.returncode != want_code or "Press any key" not in out.split("\n")[-1]:
            raise Failure("convert-folder.cmd: exit %d, want %d\n%s" % (result.returncode, want_code, out))
        return out

    out = dropped(0)
    if "2 cells: 2 done, 0 failed" not in out:
        raise Failure("convert-folder.cmd said:\n%s" % out)
    for folder in ("WHITEMTN", "Grün"):
        with open(os.path.join(cells + "-out", folder, "OUTPUT.ASM"), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != DEMO_OUTPUT_SHA256:
                raise Failure("convert-folder.cmd: %s/OUTPUT.ASM is not the demo's output" % folder)
    # A cell that fails: the batch's exit code, and the done cells kept.
    shutil.copy(os.path.join(top, "examples", "ALPS.ASM"), cells)
    out = dropped(1)
    if "3 cells: 2 done (2 of them before), 1 failed" not in out:
        raise Failure("convert-folder.cmd again with ALPS.ASM said:\n%s" % out)


def check_examples(args, folder, crlf):
    """The examples as they are in the sources; their README with the package's line ends."""
    sources = {"README.md": "examples/README.md"}
    for name in EXAMPLES:
        source = os.path.join(args.source, sources.get(name, "examples/" + name))
        expect_text(os.path.join(folder, name), source, crlf and name == "README.md")


def check_zip(args):
    package = make_package(args, ".zip")
    folder = "korvante-%s-win64" % args.version
    if os.path.basename(package) != folder + ".zip":
        raise Failure("package named %s" % os.path.basename(package))
    root = os.path.join(args.work, "root")
    with zipfile.ZipFile(package) as archive:
        archive.extractall(root)
    expect_files(root, [folder + "/" + name for name in
                        ("korvante.exe", "korvante-tiles.exe", "convert-folder.cmd", "README.txt", "usage-windows.txt",
                         "guide.md", "tools/README.md")] +
                 [folder + "/examples/" + name for name in EXAMPLES] +
                 [folder + "/images/" + name for name in IMAGES])
    top = os.path.join(root, folder)
    for name, source in (("README.txt", "docs/README-windows.txt"), ("usage-windows.txt", "docs/usage-windows.txt"),
                         ("guide.md", "docs/guide.md"), ("tools/README.md", "tools/README.md"),
                         ("convert-folder.cmd", "docs/convert-folder.cmd")):
        expect_text(os.path.join(top, name), os.path.join(args.source, source), True)
    expect_images(os.path.join(top, "images"), args.source)
    expect_links(top)
    check_examples(args, os.path.join(top, "examples"), True)
    for program in ("korvante.exe", "korvante-tiles.exe"):
        dlls = re.findall(r"DLL Name:\s*(\S+)", run([args.objdump, "-p", os.path.join(top, program)]))
        foreign = [dll for dll in dlls if not SYSTEM_DLL.match(dll)]
        if not dlls or foreign:
            raise Failure("%s needs DLLs that Windows does not bring: %s" % (program, foreign or "(none listed)"))
    emulator = shlex.split(args.emulator or "")
    run_programs(args, emulator + [os.path.join(top, "korvante.exe")],
                 emulator + [os.path.join(top, "korvante-tiles.exe")], "windows")
    # As README.txt shows it: in the zip's own examples folder.
    run_demo(os.path.join(top, "examples"), emulator + [os.path.join(top, "korvante.exe")],
             emulator + [os.path.join(top, "korvante-tiles.exe")])
    run_folder_script(top, emulator, args.version)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("kind", choices=("deb", "zip"))
    p.add_argument("--cpack", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--emulator")
    p.add_argument("--objdump", default="objdump")
    p.add_argument("--depends", action="append", default=[], help="a further package the .deb must depend on")
    args = p.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        (check_deb if args.kind == "deb" else check_zip)(args)
    except Failure as failure:
        print("FAIL package %s: %s" % (args.kind, failure))
        return 1
    shutil.rmtree(args.work, ignore_errors=True)
    print("ok   package %s" % args.kind)
    return 0


if __name__ == "__main__":
    sys.exit(main())
