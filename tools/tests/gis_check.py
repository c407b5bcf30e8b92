#!/usr/bin/env python3
"""Checks what korvante-tiles writes for GIS tools against GDAL's own command-line tools
(gdal-bin), an independent reader:

- georef: gdalinfo shows the origin, the pixel size and the no-data value, and
  gdallocationinfo -wgs84 at the centre of a sample gives that sample, at the corners,
  the edges and the middle of tiles in each quarter of the globe;
- export: ogrinfo reads the export of the demo source: the feature count and points
  worked out by hand from its cell statement;
- samples: for every point of real-terrain conversions (the demo tile), the height
  gdallocationinfo reports at the --samples position is the raw height korvante wrote
  into TEMP1.TMP.
The guide's commands, its GeoTIFF recipe among them, are checked by docs/check_guide.py.

usage: gis_check.py --tool T --program P --examples DIR --work DIR [--emulator CMD]
Exit code 0 when all hold, 1 when one fails, 77 when a GDAL tool is missing."""
import argparse
import gzip
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

GDAL_TOOLS = ["gdalinfo", "gdallocationinfo", "ogrinfo"]
SPACING = 1 / 1200


class Check:
    def __init__(self, args):
        self.emulator = shlex.split(args.emulator.replace(";", " ")) if args.emulator else []
        self.tool = [*self.emulator, os.path.abspath(args.tool)]
        self.program = [*self.emulator, os.path.abspath(args.program)]
        self.examples = os.path.abspath(args.examples)
        self.work = os.path.abspath(args.work)
        self.failures = []

    def fail(self, what):
        self.failures.append(what)
        print("FAIL " + what, file=sys.stderr)

    def run(self, command, cwd, stdin=None):
        done = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)}: exit {done.returncode}\n{done.stdout}{done.stderr}")
        return done.stdout

    def folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def demo_tile(self, folder):
        """The demo .hgt unpacked into `folder` and converted into folder/tiles."""
        with gzip.open(os.path.join(self.examples, "N44W072.hgt.gz")) as packed:
            open(os.path.join(folder, "N44W072.hgt"), "wb").write(packed.read())
        os.makedirs(os.path.join(folder, "tiles"), exist_ok=True)
        self.run([*self.tool, "convert", "-o", "tiles", "N44W072.hgt"], folder)
        return os.path.join(folder, "tiles", "N44W072B.DEM")

    def locate(self, tile, places, cwd):
        """gdallocationinfo -valonly -wgs84 at each (lon, lat): the values, as numbers."""
        text = "".join(f"{lon!r} {lat!r}\n" for lon, lat in places)
        out = self.run(["gdallocationinfo", "-valonly", "-wgs84", tile], cwd, stdin=text).split("\n")
        return [float(v) if v.strip() else None for v in out[: len(places)]]

    # --- georef ------------------------------------------------------------------

    def georef(self):
        folder = self.folder("georef")
        tiles = {"N44W072B.DEM": (44, -72), "S46E011B.DEM": (-46, 11), "N00W001B.DEM": (0, -1),
                 "S01E179B.DEM": (-1, 179)}
        samples = [(0, 0), (0, 1200), (1200, 0), (1200, 1200), (0, 600), (600, 0), (1200, 601), (599, 1200),
                   (600, 600), (1, 1), (1199, 1199), (17, 1033)]
        for name, (lat, lon) in tiles.items():
            # Every sample of a row or column differs from its neighbours; one is a void.
            self.run([*self.tool, "synth", "--base", "-3000", "--per-row", "5", "--per-col", "3", "--set",
                      "17,1033=-32768", name], folder)
            before = hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            self.run([*self.tool, "georef", name], folder)
            info = self.run(["gdalinfo", name], folder)
            west, north = lon - SPACING / 2, lat + 1 + SPACING / 2
            origin = re.search(r"Origin = \(([-0-9.]+),([-0-9.]+)\)", info)
            if not origin or abs(float(origin[1]) - west) > 1e-12 or abs(float(origin[2]) - north) > 1e-12:
                self.fail(f"gdalinfo {name}: origin {origin and origin.group(0)}, want ({west}, {north})")
            for want in ["Driver: EHdr/", "Size is 1201, 1201", "Pixel Size = (0.000833333333333,-0.000833333333333)",
                         "Type=Int16", "NoData Value=-32768", 'GEOGCRS["WGS 84"']:
                if want not in info:
                    self.fail(f"gdalinfo {name}: no '{want}' in\n{info}")
            places = [(lon + col * SPACING, lat + 1 - row * SPACING) for row, col in samples]
            got = self.locate(name, places, folder)
            want = [-32768 if (row, col) == (17, 1033) else -3000 + 5 * row + 3 * col for row, col in samples]
            for (row, col), g, w in zip(samples, got, want):
                if g != w:
                    self.fail(f"gdallocationinfo {name} at sample ({row}, {col}): {g}, want {w}")
            after = hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            if after != before:
                self.fail(f"georef changed {name}")

    # --- export, read by ogrinfo -------------------------------------------------

    def export(self):
        folder = self.folder("export")
        shutil.copy(os.path.join(self.examples, "WHITEMTN.ASM"), folder)
        self.run([*self.tool, "export", "WHITEMTN.ASM", "-o", "white.geojson"], folder)
        summary = self.run(["ogrinfo", "-ro", "-al", "-so", "white.geojson"], folder)
        if "Feature Count: 6" not in summary:
            self.fail(f"ogrinfo -so: not 6 features (the cell and 5 polygons):\n{summary}")
        features = {}
        for block in self.run(["ogrinfo", "-ro", "-al", "-q", "white.geojson"], folder).split("OGRFeature(")[1:]:
            fields = dict(re.findall(r"^  (\w+) \(\w+\) = (.*)$", block, re.M))
            geometry = re.search(r"^  (POLYGON.*)$", block, re.M)
            if geometry:
                numbers = [float(n) for n in re.findall(r"-?[0-9.]+", geometry[1])]
                features[fields.get("polygon", "cell")] = list(zip(numbers[0::2], numbers[1::2]))
        # Cell 231/129: XGeo1 231 x 0.46875 - 180, YGeo1 90 - 129 x 0.3515625; a drawing area
        # is 0.46875/32 wide and 0.3515625/32 high, 256 units to its side.
        west, north = -71.71875, 44.6484375
        area_w, area_h = 0.0146484375, 0.010986328125
        expected = {
            "cell": [(west, north), (west, north - 0.3515625), (west + 0.46875, north - 0.3515625)],
            # The pond, area 4, 6: its first point 218, 128.
            "1": [(west + (4 + 218 / 256) * area_w, north - (6 + 128 / 256) * area_h)],
            # The square that fills area 25, 28: listed counter-clockwise from 0, 0.
            "4": [(west + 25 * area_w, north - 28 * area_h), (west + 25 * area_w, north - 29 * area_h),
                  (west + 26 * area_w, north - 29 * area_h), (west + 26 * area_w, north - 28 * area_h),
                  (west + 25 * area_w, north - 28 * area_h)],
        }
        for key, points in expected.items():
            got = features.get(key, [])
            for i, (lon, lat) in enumerate(points):
                if i >= len(got) or abs(got[i][0] - lon) > 1e-9 or abs(got[i][1] - lat) > 1e-9:
                    self.fail(f"ogrinfo: feature {key} point {i + 1}: {got[i] if i < len(got) else None}, "
                              f"want {(lon, lat)}")

    # --- samples against TEMP1.TMP -----------------------------------------------

    def samples(self):
        folder = self.folder("samples")
        tile = self.demo_tile(folder)
        self.run([*self.tool, "georef", "tiles/N44W072B.DEM"], folder)
        shutil.copy(os.path.join(self.examples, "WHITEMTN.ASM"), folder)
        # Every drawing area of the demo cell, with points on its corners, edges and inside.
        lines = ["        LWMCellID  LWMCELL0, 231, 129"]
        points = [(0, 0), (256, 0), (256, 256), (0, 256), (37, 141), (201, 77), (128, 255), (255, 1)]
        for ax in range(32):
            for ay in range(32):
                lines.append(f"        LWMDataAreaDrawPolygons  0, 0, 1, {ax}, {ay}")
                lines.append(f"        LWMPoly2Ex  {len(points)}, 1, 0, 0")
                lines += [f"        LWMPoint  {x}, {y}" for x, y in points]
        open(os.path.join(folder, "DENSE.ASM"), "wb").write(("\r\n".join(lines) + "\r\n").encode())
        for source in ["WHITEMTN.ASM", "DENSE.ASM"]:
            for old in ["TEMP1.TMP", "OUTPUT.ASM"]:
                if os.path.exists(os.path.join(folder, old)):
                    os.remove(os.path.join(folder, old))
            # Enter (read the heights), the source, and the tile folder.
            subprocess.run(self.program, cwd=folder, input=f"\n{source}\ntiles\n".encode(), capture_output=True,
                           check=True)
            temp = open(os.path.join(folder, "TEMP1.TMP"), "rb").read().decode("latin-1")
            raw = [float(line.split(",")[2]) for line in temp.split("\r\n") if "LWMPoint3" in line]
            out = source + ".geojson"
            self.run([*self.tool, "export", "--samples", "--tiles", "tiles", source, "-o", out], folder)
            features = json.load(open(os.path.join(folder, out)))["features"]
            samples = [f for f in features if f["properties"]["kind"] == "sample"]
            places = [tuple(f["geometry"]["coordinates"][:2]) for f in samples]
            located = self.locate(os.path.relpath(tile, folder), places, folder)
            if len(raw) != len(samples) or not raw:
                self.fail(f"{source}: {len(samples)} samples, {len(raw)} points in TEMP1.TMP")
            bad = [(i, s["properties"], g, r) for i, (s, g, r) in enumerate(zip(samples, located, raw))
                   if g != r or s["properties"]["height"] != r]
            for i, properties, got, want in bad[:5]:
                self.fail(f"{source}: point {i + 1} ({properties}): gdallocationinfo {got}, TEMP1.TMP {want}")
            print(f"{source}: {len(raw)} points, {len(bad)} differ")


def main():
    parser = argparse.ArgumentParser()
    for name in ["--tool", "--program", "--examples", "--work"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    missing = [tool for tool in GDAL_TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {' '.join(missing)} missing (scripts/install-deps.sh installs gdal-bin)")
        return 77
    check = Check(args)
    shutil.rmtree(check.work, ignore_errors=True)
    for step in [check.georef, check.export, check.samples]:
        step()
    if check.failures:
        return 1
    shutil.rmtree(check.work, ignore_errors=True)
    print("all GIS checks hold")
    return 0


sys.exit(main())
