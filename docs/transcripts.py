#!/usr/bin/env python3
"""Runs korvante on the demo material in a terminal (a pseudo-terminal) and prints what
the user sees, for the sessions shown in docs/guide.md. Each answer is typed only when
the program has asked for it, so the transcript is what a terminal shows.

usage: docs/transcripts.py KORVANTE KORVANTE-TILES [EXAMPLES]

The sessions run one after the other in one scratch folder (printed first) holding
WHITEMTN.ASM and tiles/N44W072B.DEM. A cleared screen is shown as "(screen cleared)"."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

CLEAR = b"\x1b[H\x1b[2J"


def run(program, folder, answers):
    """Runs `program` in `folder` on a terminal; types each answer after a prompt."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(program, [program])
    seen = b""
    pending = list(answers)
    while True:
        ready, _, _ = select.select([fd], [], [], 0.3)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        waiting_key = seen.rstrip().endswith("drücken".encode())
        if pending and (seen.endswith(b"? ") or waiting_key) and not ready:
            if waiting_key:
                time.sleep(1.0)  # the report waits half a second before it takes a key
            os.write(fd, pending.pop(0).encode())
    _, status = os.waitpid(pid, 0)
    text = seen.replace(CLEAR, b"(screen cleared)\n").replace(b"\r\n", b"\n").decode()
    return text, os.waitstatus_to_exitcode(status)


# The sessions in their order: a title, the heading the guide shows the transcript
# under, and the answers typed.
SESSIONS = [
    ("ReadDem", "### ReadDem: heights from the tiles", ["\n", "whitemtn\n", "\n", "WHITEMTN.ASM\n", "tiles\n"]),
    ("StartFromTmp", "### StartFromTmp: again from TEMP1.TMP", ["t\n", "TEMP1.TMP\n"]),
    ("NoDem", "### NoDem: without elevation data", ["2\n", "WHITEMTN.ASM\n"]),
    ("error report: TEMP1.TMP named as the source", "### A run that stops: the error report",
     ["2\n", "TEMP1.TMP\n", " "]),
]


def demo_folder(tiles_tool, examples):
    """A scratch folder holding WHITEMTN.ASM, N44W072.hgt and tiles/N44W072B.DEM."""
    folder = tempfile.mkdtemp(prefix="korvante-demo-")
    shutil.copy(os.path.join(examples, "WHITEMTN.ASM"), folder)
    shutil.copy(os.path.join(examples, "N44W072.hgt.gz"), folder)
    # As the guide's "Getting the tiles" converts it: convert makes the folder.
    subprocess.run([tiles_tool, "convert", "-o", "tiles", "N44W072.hgt.gz"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def run_sessions(korvante, folder):
    """Runs the sessions one after the other in `folder`: (title, heading, text, exit code)."""
    for title, heading, answers in SESSIONS:
        text, code = run(korvante, folder, answers)
        yield title, heading, text, code


def main():
    korvante, tiles_tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    examples = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), "..", "examples")
    folder = demo_folder(tiles_tool, examples)
    print(f"folder {folder}\n")
    for title, _, text, code in run_sessions(korvante, folder):
        print(f"=== {title} (exit code {code})")
        print(text)
        print(f"files: {' '.join(sorted(os.listdir(folder)))}\n")


if __name__ == "__main__":
    main()
