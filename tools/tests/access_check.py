#!/usr/bin/env python3
"""korvante-tiles where the system refuses: every subcommand in a folder the user may not
write, on files the user may not read, and writing onto a full disk. Each must fail with
the system's own reason and the path ("Permission denied", "No space left on device"),
exit code 1, and leave every folder as it was: no temporary file, no half-written one.

Refusals apply to a user without root: started as root, the tool runs as nobody (setpriv
or runuser). The full disk is a small tmpfs (root, where mounting is allowed), else the
process's file size limit, which the system reports as "File too large".

usage: access_check.py --tool T --examples DIR
Exit code 0 when every row held, 1 when one failed, 77 when every row was skipped (each
skip is printed with its reason)."""
import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

EXIT_SKIP = 77


def snapshot(root):
    files = {}
    for folder, dirs, entries in os.walk(root):
        for name in dirs + entries:
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                files[os.path.relpath(path, root)] = "folder"
            else:
                with open(path, "rb") as f:
                    files[os.path.relpath(path, root)] = f.read()
    return files


def as_nobody(command):
    if os.geteuid() != 0:
        return command
    import pwd
    entry = pwd.getpwnam("nobody")
    if shutil.which("setpriv"):
        return ["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid, "--clear-groups", "--"] + command
    return ["runuser", "-u", "nobody", "--"] + command


def nobody_reason():
    if os.geteuid() != 0:
        return ""
    try:
        import pwd
        pwd.getpwnam("nobody")
    except KeyError:
        return "only root exists here: no user nobody to run the tool as"
    if not (shutil.which("setpriv") or shutil.which("runuser")):
        return "needs setpriv or runuser to run the tool as nobody"
    return ""


def can_mount(probe):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "korvante-tiles-check", probe],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


class Check:
    def __init__(self, args):
        self.tool = os.path.abspath(args.tool)
        self.examples = os.path.abspath(args.examples)
        # Outside the build tree, which nobody may not be allowed to enter.
        self.work = tempfile.mkdtemp(prefix="korvante-tiles-access-")
        self.failures = []
        self.ran = 0

    def fail(self, what):
        self.failures.append(what)
        print("FAIL " + what, file=sys.stderr)

    def skip(self, what, reason):
        print("SKIP %s: %s" % (what, reason))

    def prepare(self, folder):
        """The demo files and a tile beside them, made by the tool as the user running it."""
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        os.chmod(folder, 0o755)
        for name in ("N44W072.hgt.gz", "WHITEMTN.ASM"):
            shutil.copy(os.path.join(self.examples, name), folder)
        subprocess.run([self.tool, "convert", "N44W072.hgt.gz"], cwd=folder, check=True, capture_output=True)
        for name in os.listdir(folder):
            os.chmod(os.path.join(folder, name), 0o644)

    def expect(self, what, command, cwd, reason, root, preexec=None):
        """`command` fails naming `reason` and changes nothing under `root`."""
        before = snapshot(root)
        done = subprocess.run(command, cwd=cwd, capture_output=True, preexec_fn=preexec)
        self.ran += 1
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode != 1:
            self.fail("%s: exit code %d, expected 1 (%s)" % (what, done.returncode, err.strip()))
        if reason.lower() not in err.lower():
            self.fail("%s: no %r in %r" % (what, reason, err))
        after = snapshot(root)
        if after != before:
            self.fail("%s: left behind %s, removed %s" % (
                what, sorted(set(after) - set(before)), sorted(set(before) - set(after))))

    def read_only_folder(self):
        """Writing commands in a folder that is not the user's, reading ones on a file that is not readable."""
        reason = nobody_reason()
        if reason:
            self.skip("read-only folder", reason)
            return
        folder = os.path.join(self.work, "read-only")
        self.prepare(folder)
        # The tool runs from a copy that nobody may start: the build tree may be closed to it.
        tool = os.path.join(folder, "..", "korvante-tiles-copy")
        shutil.copy(self.tool, tool)
        os.chmod(tool, 0o755)
        os.chmod(self.work, 0o755)
        if os.geteuid() != 0:
            os.chmod(folder, 0o555)
        writes = [
            ["convert", "--force", "N44W072.hgt.gz"],
            ["convert", "-o", "new", "N44W072.hgt.gz"],
            ["synth", "T.DEM"],
            ["fill-voids", "N44W072B.DEM", "F.DEM"],
            ["preview", "-o", "P.png", "N44W072B.DEM"],
            ["preview", "--cell", "-o", "P.png", "N44W072B.DEM", "--source", "WHITEMTN.ASM"],
            ["georef", "N44W072B.DEM"],
            ["export", "WHITEMTN.ASM", "-o", "E.geojson"],
        ]
        try:
            for args in writes:
                self.expect("read-only folder: " + " ".join(args), as_nobody([tool, *args]), folder,
                            "Permission denied", folder)
            # Files the user may not read, in a folder the user may write.
            unreadable = os.path.join(self.work, "unreadable")
            self.prepare(unreadable)
            os.chmod(unreadable, 0o777)
            for name in ("N44W072B.DEM", "WHITEMTN.ASM", "N44W072.hgt.gz"):
                os.chmod(os.path.join(unreadable, name), 0o600 if os.geteuid() == 0 else 0o000)
            reads = [
                ["convert", "-o", "out", "N44W072.hgt.gz"],
                ["info", "N44W072B.DEM"],
                ["fill-voids", "N44W072B.DEM", "F.DEM"],
                ["preview", "-o", "P.png", "N44W072B.DEM"],
                ["georef", "N44W072B.DEM"],
                ["needs", "WHITEMTN.ASM"],
                ["export", "WHITEMTN.ASM", "-o", "E.geojson"],
            ]
            for args in reads:
                self.expect("unreadable file: " + " ".join(args), as_nobody([tool, *args]), unreadable,
                            "Permission denied", unreadable)
        finally:
            os.chmod(folder, 0o755)
            os.remove(tool)

    def full_disk(self):
        """Every writing command onto a full disk: the reason, and no temporary file left."""
        source = os.path.join(self.work, "full-source")
        self.prepare(source)
        target = os.path.join(self.work, "full")
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        mounted = os.geteuid() == 0 and can_mount(target)
        try:
            self.fill_up(target, source, mounted)
        finally:
            if mounted:
                subprocess.run(["umount", target], check=False)

    def fill_up(self, target, source, mounted):
        if mounted:
            reason, preexec = "No space left on device", None
            # Full: a new file gets its name, but none of its bytes.
            filler = os.open(os.path.join(target, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                while True:
                    os.write(filler, b"\0" * 4096)
            except OSError:
                pass
            finally:
                os.close(filler)
        else:
            reason = "File too large"

            def preexec():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))
            self.skip("full disk on a tmpfs", "needs root where mounting is allowed; the file size limit stands in")
        writes = [
            ["convert", "-o", target, "N44W072.hgt.gz"],
            ["synth", os.path.join(target, "T.DEM")],
            ["fill-voids", "N44W072B.DEM", os.path.join(target, "F.DEM")],
            ["preview", "-o", os.path.join(target, "P.png"), "N44W072B.DEM"],
            ["export", "--samples", "WHITEMTN.ASM", "-o", os.path.join(target, "E.geojson")],
        ]
        for args in writes:
            self.expect("full disk: " + " ".join(args), [self.tool, *args], source, reason, target, preexec)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--examples", required=True)
    check = Check(parser.parse_args())
    try:
        check.read_only_folder()
        check.full_disk()
    finally:
        shutil.rmtree(check.work, ignore_errors=True)
    if check.failures:
        return 1
    if check.ran == 0:
        return EXIT_SKIP
    print("%d refused commands named the system's reason and left nothing behind" % check.ran)
    return 0


if __name__ == "__main__":
    sys.exit(main())
