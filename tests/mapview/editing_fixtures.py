"""Shapefiles of the editing commands' tests, written by pyshp, and a dump
that reads a shapefile back for comparison.

usage: editing_fixtures.py write FOLDER
           overlap.shp  three squares 100 wide over y 0 - 100 at x 0, 50
                        and 100, each overlapping the next by half, and a
                        fourth square apart at (400, 400); fields of every
                        type, some null, a 240-character text
           multi.shp    one polygon of two parts, 100 and 50 wide
       editing_fixtures.py dump SHP -> JSON on standard output: the field
           layout, and per record its values and its geometry's WKT and area
"""
import datetime
import json
import os
import sys

import shapefile
from shapely.geometry import shape as to_shape


def square(x, y, side):
    return [[x, y], [x, y + side], [x + side, y + side], [x + side, y], [x, y]]


def write(folder):
    w = shapefile.Writer(os.path.join(folder, "overlap"), shapeType=shapefile.POLYGON)
    w.field("NAZWA", "C", size=254)
    w.field("KWOTA", "N", size=24, decimal=15)
    w.field("KOD", "N", size=10)
    w.field("FLAGA", "L")
    w.field("DATA", "D")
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


def dump(path):
    r = shapefile.Reader(path)
    out = {"fields": [list(f) for f in r.fields[1:]], "records": []}
    for sr in r.iterShapeRecords():
        rec = [v.isoformat() if isinstance(v, datetime.date) else v for v in sr.record]
        geom = to_shape(sr.shape.__geo_interface__) if sr.shape.points else None
        out["records"].append({"values": rec, "wkt": geom.wkt if geom else None,
                               "area": geom.area if geom else 0})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        dump(sys.argv[2])
