#!/usr/bin/env python3
"""korvante-tiles batch's map and grouped summary: a batch of cells on several tiles, some
failing for the same missing tile, one a PNG; its batch-map.geojson checked against the
record, the cell statements and the tiles' georef; and a batch killed half way and run
again, whose map is that of a batch that ran through but for the times.

    batch_map_test.py --tool TOOL --program KORVANTE --examples DIR --bench DIR --work DIR MODE

MODE: groups, resume. Exit code 0 when the mode passed, 1 when it failed, 77 when it
cannot run here (said why).
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

from batch_test import (WAIT, Failed, Setup, Skip, children_of, expect, read, resume_sources, run_cases,  # noqa: E402
                        run_until_lines)

# The states' colours on the picture.
DONE, FAILED = (30, 170, 60), (220, 30, 40)
PNG_BYTES = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(40)
ISO_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


def cell_statement(path):
    """XCell1 and YCell1 of the source's LWMCellID line, as written."""
    for line in read(path).decode("latin-1").split("\n"):
        words = line.split(";")[0].split()
        if words and words[0].lower() == "lwmcellid":
            fields = [w.strip() for w in " ".join(words[1:]).split(",")]
            return int(fields[-2]), int(fields[-1])
    return None


def outline(xcell, ycell):
    """The cell's corners by the rule of the cell statement: columns from 180 W, rows from
    90 N, 15/32 by 45/128 of a degree (exact in binary, so no single rounding shows)."""
    west, north = xcell * 0.46875 - 180, 90 - ycell * 0.3515625
    east, south = west + 0.46875, north - 0.3515625
    return [west, south, east, north]


def bounds(feature):
    ring = feature["geometry"]["coordinates"][0]
    lons, lats = [p[0] for p in ring], [p[1] for p in ring]
    expect(len(ring) == 5 and ring[0] == ring[-1], "a closed ring of four corners: %r" % ring)
    return [min(lons), min(lats), max(lons), max(lats)]


def read_map(setup, out, name="batch-map.geojson"):
    with open(os.path.join(setup.work, out, name), "rb") as f:
        collection = json.load(f)
    expect(collection["type"] == "FeatureCollection", "not a feature collection")
    return {f["properties"]["source"]: f for f in collection["features"]}


def georef_box(setup, tiles, tile):
    """The tile's extent as georef places it: its first sample's centre on the north-west."""
    subprocess.run([setup.tool, "georef", "--force", os.path.join(tiles, tile)], check=True,
                   stdout=subprocess.DEVNULL)
    header = {}
    for line in read(os.path.join(tiles, tile[:-4] + ".hdr")).decode().split("\n"):
        if line.strip():
            key, value = line.split()
            header[key] = value
    header = {key: float(header[key]) for key in ("ULXMAP", "ULYMAP")}
    return header["ULXMAP"], header["ULYMAP"] - 1, header["ULXMAP"] + 1, header["ULYMAP"]


def export_samples(setup, tiles, source):
    """The height of each point's tile sample, by export --samples."""
    out = os.path.join(setup.work, "samples.geojson")
    subprocess.run([setup.tool, "export", "--force", "--samples", "--tiles", os.path.join(setup.work, tiles),
                    os.path.join(setup.work, source), "-o", out], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        features = json.load(f)["features"]
    return [f["properties"]["height"] for f in features if f["properties"]["kind"] == "sample"]


def expect_picture(setup, out, name, colours):
    """The overview picture decodes (check_png.py), and its cells' edges show the states'
    colours."""
    path = os.path.join(setup.work, out, name)
    header = read(path)[16:24]
    width, height = int.from_bytes(header[:4], "big"), int.from_bytes(header[4:], "big")
    result = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_png.py"),
                             path, str(width), str(height)] + ["%d,%d,%d=1" % c for c in colours],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    expect(result.returncode == 0 and width > 0 and height > 0,
           "%s/%s: %dx%d %s" % (out, name, width, height, result.stdout.decode()))


def first_tile(setup, source):
    out = subprocess.run([setup.tool, "needs", os.path.join(setup.work, source)], check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    return [line.split()[1] for line in out.split("\n") if line.startswith("DEM1")][0]


def expect_map_as_record(setup, out, sources, left_out):
    features = read_map(setup, out)
    record = {l["source"]: l for l in setup.record(out)}
    expect(sorted(features) == sorted(set(sources) - set(left_out)), "%s: features %r" % (out, sorted(features)))
    for source, feature in features.items():
        props, line = feature["properties"], record[source]
        expect(feature["geometry"]["type"] == "Polygon", "%s: %r" % (source, feature["geometry"]))
        expect(bounds(feature) == outline(*cell_statement(os.path.join(setup.work, source))),
               "%s: outline %r" % (source, bounds(feature)))
        expect(props["state"] == line["state"], "%s: state %r, record %r" % (source, props["state"], line["state"]))
        expect(props["reason"] == (line["reason"] or None), "%s: reason %r" % (source, props["reason"]))
        expect(props["output"] == (line["output"] if line["state"] == "done" else None), "%s: output" % source)
        for name in ("polygons", "points", "min_height", "max_height", "voids", "start", "seconds"):
            expect(props[name] == line[name], "%s: %s %r, record %r" % (source, name, props[name], line[name]))
        expect(ISO_UTC.match(props["start"]), "%s: start %r" % (source, props["start"]))
    return features


def expect_ogrinfo_reads(setup, out, count):
    if shutil.which("ogrinfo") is None:
        print("ogrinfo not checked: gdal-bin is not installed")
        return
    result = subprocess.run(["ogrinfo", "-al", "-so", os.path.join(setup.work, out, "batch-map.geojson")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = result.stdout.decode("utf-8", errors="replace")
    expect(result.returncode == 0 and "Feature Count: %d" % count in text and "Geometry: Polygon" in text and
           "WGS 84" in text, "ogrinfo:\n" + text)


def case_groups(setup):
    """5 cells missing one tile, 2 another, a PNG, and good cells on several tiles."""
    tiles = setup.make_tiles()
    demo = setup.demo_source("cells/GOOD.ASM")
    bench = setup.make_source("cells/BENCH.ASM", 2000, 1)
    text = read(os.path.join(setup.work, demo))
    sources = [demo, bench]
    for name, cell, count in (("EAST", b"400, 120", 5), ("FAR", b"410, 120", 2)):
        for n in range(1, count + 1):
            path = "cells/%s%d.ASM" % (name, n)
            with open(os.path.join(setup.work, path), "wb") as f:
                f.write(text.replace(b"231, 129", cell))
            sources.append(path)
    with open(os.path.join(setup.work, "cells/PIC.ASM"), "wb") as f:
        f.write(PNG_BYTES)
    sources.append("cells/PIC.ASM")
    east, far = first_tile(setup, "cells/EAST1.ASM"), first_tile(setup, "cells/FAR1.ASM")
    expect(east != far, "the two missing tiles are one")
    groups = [
        "failed  %s missing: 5 cells (cells/EAST1.ASM, cells/EAST2.ASM, cells/EAST3.ASM, cells/EAST4.ASM, "
        "cells/EAST5.ASM)" % east,
        "failed  %s missing: 2 cells (cells/FAR1.ASM, cells/FAR2.ASM)" % far,
    ]
    no_statement = "note    1 cell has no cell statement and is not on the map: cells/PIC.ASM"

    for out, words in (("checked", []), ("unchecked", ["--no-check"])):
        code, out_text, err = setup.run_tool("--korvante", setup.program, "--tiles", tiles, "-o", out,
                                             *words, *sources)
        expect(code == 1, "%s: exit %d\n%s%s" % (out, code, out_text, err))
        summary = [l for l in out_text.split("\n") if l][len(sources):]
        failed = [l for l in summary if l.startswith("failed  ")]
        if out == "checked":
            # The check found each tile missing, and the PNG for what it is.
            expect(failed == groups + ["failed  not an LWM source (a PNG): 1 cell (cells/PIC.ASM)"],
                   "%s: %r" % (out, failed))
        else:
            # korvante's runs missed the same tiles; on the PNG, without a cell statement,
            # it looks for the tile of 0, 0.
            expect(failed == groups + ["failed  N00E000B.DEM missing: 1 cell (cells/PIC.ASM)"], "%s: %r" % (out, failed))
        expect(no_statement in summary, "%s: %r" % (out, summary))
        features = expect_map_as_record(setup, out, sources, ["cells/PIC.ASM"])
        expect([s for s in sources if s in features and features[s]["properties"]["state"] == "done"] == [demo, bench],
               "%s: done cells %r" % (out, features))
        expect_ogrinfo_reads(setup, out, len(sources) - 1)
        expect_picture(setup, out, "batch-map.png", [DONE, FAILED])
        # Several tiles: each done cell lies in its first tile as georef places it.
        for source in (demo, bench):
            west, south, east_edge, north = bounds(features[source])
            tile_w, tile_s, tile_e, tile_n = georef_box(setup, os.path.join(setup.work, tiles), first_tile(setup, source))
            expect(tile_w <= west < tile_e and tile_s < north <= tile_n, "%s: not in its tile" % source)
        props = features[demo]["properties"]
        if out == "checked":
            # The heights of the points' samples, as export --samples reads each one.
            for source in (demo, bench):
                samples = export_samples(setup, tiles, source)
                heights = [h for h in samples if h != -32768]
                want = (len(samples), min(heights), max(heights), len(samples) - len(heights))
                props_of = features[source]["properties"]
                have = tuple(props_of[n] for n in ("points", "min_height", "max_height", "voids"))
                expect(have == want, "%s: points and heights %r, export's samples %r" % (source, have, want))
            expect(props["polygons"] > 0 and props["points"] > 0, "checked: counts %r" % props)
            log = read(os.path.join(setup.work, out, "EAST1", "check.log")).decode()
            expect(("cells/EAST1.ASM:6: error: DEM1 %s is missing" % east) in log, "check.log: %r" % log)
            good_log = read(os.path.join(setup.work, out, "GOOD", "check.log")).decode()
            expect(good_log.startswith("cells/GOOD.ASM: no finding ("), "a clean cell's check.log: %r" % good_log)
        else:
            expect(props["polygons"] is None and props["points"] is None, "unchecked: counts %r" % props)
            expect(not os.path.exists(os.path.join(setup.work, out, "GOOD", "check.log")), "unchecked: a check.log")
            expect(props["min_height"] is None and props["max_height"] is None and props["voids"] is None,
                   "unchecked heights %r" % props)

    # --no-map: no map; a shard's map is named as its record.
    code, _, _ = setup.run_tool("--korvante", setup.program, "--nodem", "--no-map", "-o", "nomap", demo)
    expect(code == 0 and sorted(os.listdir(os.path.join(setup.work, "nomap"))) == ["GOOD", "batch-record.jsonl"],
           "--no-map: %r" % os.listdir(os.path.join(setup.work, "nomap")))
    setup.run_tool("--korvante", setup.program, "--nodem", "--shard", "2/2", "-o", "shard", demo, bench, check=0)
    expect_picture(setup, "shard", "batch-map-2-of-2.png", [DONE])
    shard = read_map(setup, "shard", "batch-map-2-of-2.geojson")
    expect(sorted(shard) == [demo], "the shard's map")
    # NoDem samples no tile: no heights.
    props = shard[demo]["properties"]
    expect(props["points"] == 50 and [props[n] for n in ("min_height", "max_height", "voids")] == [None] * 3,
           "nodem: %r" % props)


def without_times(features):
    for feature in features.values():
        for name in ("start", "seconds"):
            feature["properties"].pop(name)
    return features


def case_resume(setup):
    """A batch killed half way and run again: its map is the uninterrupted batch's."""
    sources = resume_sources(setup, 6)
    whole = ["--korvante", setup.program, "--tiles", "tiles", "-o", "whole"] + sources
    setup.run_tool(*whole, check=0)
    words = ["--korvante", setup.slow_program(0.4), "--tiles", "tiles", "--jobs", "2", "-o", "out"] + sources
    batch = run_until_lines(setup, words, 2, "out")
    batch.send_signal(signal.SIGSTOP)
    pidfds = [os.pidfd_open(pid) for pid in children_of(batch.pid)]
    batch.send_signal(signal.SIGKILL)
    batch.wait()
    end = time.time() + WAIT
    running = set(pidfds)
    while running and time.time() < end:
        ready, _, _ = select.select(list(running), [], [], end - time.time())
        running -= set(ready)
    for fd in pidfds:
        os.close(fd)
    expect(not os.path.exists(os.path.join(setup.work, "out", "batch-map.geojson")), "a killed batch wrote a map")
    setup.run_tool(*words, check=0)
    resumed = expect_map_as_record(setup, "out", sources, [])
    expect(without_times(resumed) == without_times(read_map(setup, "whole")), "the resumed map differs")


CASES = {"groups": case_groups, "resume": case_resume}


if __name__ == "__main__":
    sys.exit(run_cases(CASES))
