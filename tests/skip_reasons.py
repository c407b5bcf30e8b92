#!/usr/bin/env python3
"""Prints why each skipped test of a ctest run was skipped, one line each, from the
JUnit file that `ctest --output-junit FILE` wrote: ctest lists skipped tests by name
only, and a reader should not have to guess whether a skip hides a fault.

    skip_reasons.py JUNIT.xml

Each test says its reason in its output: GoogleTest's GTEST_SKIP message, or a line
beginning "skip", "SKIP" or "skipped". Exit code 0 (a missing file: nothing was run)."""
import os
import re
import sys
import xml.etree.ElementTree as ET


def reason_of(output):
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines):
        # GoogleTest: "file.cc:129: Skipped", then the message.
        if line.endswith(": Skipped") and i + 1 < len(lines) and not lines[i + 1].startswith("["):
            return lines[i + 1]
    reasons = [line for line in lines if re.match(r"(?i)^skip(ped)?\b", line)]
    if reasons:
        return "; ".join(re.sub(r"(?i)^skip(ped)?:?\s*", "", line) for line in reasons)
    return lines[-1] if lines else "(no reason given)"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.path.exists(sys.argv[1]):
        return 0
    skipped = []
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        status = case.get("status", "")
        if status in ("notrun", "disabled", "skipped") or case.find("skipped") is not None:
            output = "".join(part.text or "" for part in case.iter("system-out"))
            skipped.append((case.get("name"), reason_of(output)))
    for name, reason in skipped:
        print("skipped %s: %s" % (name, reason))
    return 0


if __name__ == "__main__":
    sys.exit(main())
