"""Shapefiles of the editing commands' tests, written by pyshp, and a dump
that reads a shapefile back for comparison.

usage: editing_fixtures.py write FOLDER
           overlap.shp  three squares 100 wide over y 0 - 100 at x 0, 50
                        and 100, each overlapping the next by half, and a
                        fourth square apart at (400, 400); fields of every
                        type, some null, a 240-character text
           multi.shp    one polygon of two parts, 100 and 50 wide
           blobs.shp    three irregular polygons that overlap pairwise and
                        all three at once, no edge along an axis
           points.shp   three points with the fields of overlap.shp
       editing_fixtures.py dump SHP -> JSON on standard output: the field
           layout, and per record its values and its geometry's WKT, area
           and bounds
       editing_fixtures.py judge SHP OP UIDS [X1,Y1,X2,Y2] < WKT lines
           -> JSON: shapely's result of the overlay OP (merge, clip,
           common, symdiff, split by the line) of the shapes of UIDS
           (comma-separated, 1-based records) against the result pieces
           given one WKT a line; per piece, largest first, shapely's area,
           ours and the area of the symmetric difference of the two
"""
import datetime
import json
import math
import os
import sys

import shapefile
from shapely.geometry import LineString
from shapely.geometry import shape as to_shape
from shapely.ops import split, unary_union
from shapely import wkt as wkt_io


def square(x, y, side):
    return [[x, y], [x, y + side], [x + side, y + side], [x + side, y], [x, y]]


def fields(w):
    """Fields of every type, a text as long as the format allows."""
    w.field("NAZWA", "C", size=254)
    w.field("KWOTA", "N", size=24, decimal=15)
    w.field("KOD", "N", size=10)
    w.field("FLAGA", "L")
    w.field("DATA", "D")


def write(folder):
    w = shapefile.Writer(os.path.join(folder, "overlap"), shapeType=shapefile.POLYGON)
    fields(w)
    w.poly([square(0, 0, 100)])
    w.record("A" * 240, 1.5, 10, True, datetime.date(2020, 1, 2))
    w.poly([square(50, 0, 100)])
    w.record(None, None, 20, None, None)
    w.poly([square(100, 0, 100)])
    w.record("Trzeci", 3.25, None, False, datetime.date(2021, 3, 4))
    w.poly([square(400, 400, 100)])
    w.record("Czwarty", 4.0, 40, True, None)
    w.close()
    with open(os.path.join(folder, "overlap.cpg"), "w") as f:
        f.write("UTF-8")
    # One object of two parts: a square 100 wide and one 50 wide.
    m = shapefile.Writer(os.path.join(folder, "multi"), shapeType=shapefile.POLYGON)
    m.field("NR", "N", size=4)
    m.poly([square(0, 0, 100), square(300, 300, 50)])
    m.record(1)
    m.close()
    # Clockwise rings, as shapefiles keep outer rings.
    b = shapefile.Writer(os.path.join(folder, "blobs"), shapeType=shapefile.POLYGON)
    b.field("NR", "N", size=4)
    for nr, (cx, cy, r, n, turn) in enumerate(
            [(300, 300, 90, 7, 0.3), (390, 330, 80, 5, 1.1), (340, 400, 85, 9, 0.7)], 1):
        ring = [[cx + r * (1 + 0.15 * math.sin(3 * k)) * math.cos(turn - 2 * math.pi * k / n),
                 cy + r * (1 + 0.15 * math.sin(3 * k)) * math.sin(turn - 2 * math.pi * k / n)] for k in range(n)]
        b.poly([ring + [ring[0]]])
        b.record(nr)
    b.close()
    p = shapefile.Writer(os.path.join(folder, "points"), shapeType=shapefile.POINT)
    fields(p)
    p.point(10, 20)
    p.record("Pierwszy", 1.5, 10, True, datetime.date(2020, 1, 2))
    p.point(480, 30)
    p.record(None, None, 20, None, None)
    p.point(250, 490)
    p.record("Trzeci", 3.25, None, False, datetime.date(2021, 3, 4))
    p.close()


def dump(path):
    r = shapefile.Reader(path)
    out = {"fields": [list(f) for f in r.fields[1:]], "records": []}
    for sr in r.iterShapeRecords():
        rec = [v.isoformat() if isinstance(v, datetime.date) else v for v in sr.record]
        geom = to_shape(sr.shape.__geo_interface__) if sr.shape.points else None
        out["records"].append({"values": rec, "wkt": geom.wkt if geom else None,
                               "area": geom.area if geom else 0,
                               "bounds": list(geom.bounds) if geom else None})
    json.dump(out, sys.stdout)


def symdiff(geoms):
    # What lies in exactly one shape so far, then with each further shape
    # what of that lies outside it and what of it lies in no other shape.
    r = geoms[0].symmetric_difference(geoms[1])
    for k in range(2, len(geoms)):
        others = unary_union([g for j, g in enumerate(geoms) if j != k])
        r = r.difference(geoms[k]).union(geoms[k].difference(others))
    return r


def judge(path, op, uids, line):
    shapes = shapefile.Reader(path).shapes()
    geoms = [to_shape(shapes[int(u) - 1].__geo_interface__) for u in uids.split(",")]
    if op == "merge":
        pieces = [unary_union(geoms)]
    elif op == "clip":
        r = geoms[0]
        for g in geoms[1:]:
            r = r.difference(g)
        pieces = [r]
    elif op == "common":
        r = geoms[0]
        for g in geoms[1:]:
            r = r.intersection(g)
        pieces = [r]
    elif op == "symdiff":
        pieces = [symdiff(geoms)]
    else:
        x1, y1, x2, y2 = (float(v) for v in line.split(","))
        pieces = list(split(geoms[0], LineString([(x1, y1), (x2, y2)])).geoms)
    # Our rings may come as one polygon of several outer rings.
    ours = [wkt_io.loads(t).buffer(0) for t in sys.stdin.read().split("\n") if t.strip()]
    pieces.sort(key=lambda g: -g.area)
    ours.sort(key=lambda g: -g.area)
    out = [{"shapely": p.area, "ours": o.area, "difference": p.symmetric_difference(o).area}
           for p, o in zip(pieces, ours)]
    json.dump({"pieces": len(pieces), "ours": len(ours), "results": out}, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "judge":
        judge(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else "")
    else:
        dump(sys.argv[2])
