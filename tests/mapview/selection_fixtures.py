"""The selection tools' shapefiles, written by pyshp, and the oracle that
judges what the tools built and found, with shapely and dbfread.

usage: selection_fixtures.py write FOLDER
           areas.shp    a grid of 35 squares 100 wide over (100, 100) -
                        (800, 600), sharing edges; the square of record 18
                        has a hole with an island (record 36) in it; a small
                        square (record 37) just right of the grid; fields
                        of every type, some values null
           stack64.shp, stack65.shp   64 and 65 small squares one on
                        another around (500, 375)
           lines.shp, points.shp      a line and a point layer
       selection_fixtures.py judge CASES.json -> JSON on standard output
           each case: {"name", "shp", "wkt", "kind": "box" | "polygon" |
           "circle" | "point", "points": [[x, y], ...], "radius": r,
           "hidden": "FIELD=VALUE" or null}; the answer for each name:
           {"distance": Hausdorff distance of the shape to the expected one,
            "tolerance": what that may be, "hits": uids (record + 1) of the
            shapes the shape intersects, those of the hidden sub-layer
            left out}
"""
import datetime
import json
import math
import os
import sys

import shapefile
from dbfread import DBF
from shapely import wkt as shapely_wkt
from shapely.geometry import Point, Polygon, box, shape as to_shape


def square(x, y, side):
    return [[x, y], [x, y + side], [x + side, y + side], [x + side, y], [x, y]]


def write_areas(folder):
    w = shapefile.Writer(os.path.join(folder, "areas"), shapeType=shapefile.POLYGON)
    w.field("NAZWA", "C", size=20)
    w.field("KOD", "N", size=6)
    w.field("WARTOSC", "N", size=10, decimal=2)
    w.field("DATA", "D")
    w.field("FLAGA", "L")
    w.field("KLASA", "N", size=2)
    n = 0
    for row in range(5):
        for col in range(7):
            n += 1
            x, y = 100 + 100 * col, 100 + 100 * row
            rings = [square(x, y, 100)]
            if n == 18:
                # A hole, counter-clockwise as the format wants holes.
                rings.append(list(reversed(square(x + 30, y + 30, 40))))
            w.poly(rings)
            name = None if n == 5 else "Obszar %d" % n
            value = None if n == 7 else n * 1.25
            date = None if n == 8 else datetime.date(2020, 1 + n % 12, 1 + n % 28)
            flag = None if n == 9 else n % 2 == 0
            w.record(name, n * 10, value, date, flag, n % 4)
    # The island in the hole, and a square beside the grid.
    w.poly([square(445, 345, 10)])
    w.record("Wyspa", 360, 4.5, datetime.date(2021, 5, 6), True, 1)
    w.poly([square(830, 330, 20)])
    w.record("Obok", 370, 0.0, datetime.date(2021, 5, 7), False, 2)
    w.close()


def write_stack(folder, name, count):
    w = shapefile.Writer(os.path.join(folder, name), shapeType=shapefile.POLYGON)
    w.field("NAZWA", "C", size=20)
    w.field("NR", "N", size=4)
    for i in range(count):
        d = (i % 5) * 0.1
        w.poly([square(498 + d, 373 + d, 4)])
        w.record(None if i == 1 else "Warstwa %02d" % i, i)
    w.close()


def write_lines_points(folder):
    w = shapefile.Writer(os.path.join(folder, "lines"), shapeType=shapefile.POLYLINE)
    w.field("NAZWA", "C", size=10)
    w.line([[[100, 650], [900, 650]]])
    w.record("Droga")
    w.line([[[900, 50], [900, 700]]])
    w.record("Rzeka")
    w.close()
    w = shapefile.Writer(os.path.join(folder, "points"), shapeType=shapefile.POINT)
    w.field("NAZWA", "C", size=10)
    for i, (x, y) in enumerate([[50, 50], [150, 650], [950, 700]]):
        w.point(x, y)
        w.record("P%d" % i)
    w.close()


def hidden_rows(dbf_path, criterion):
    if not criterion:
        return set()
    field, value = [s.strip() for s in criterion.split("=")]
    rows = set()
    for i, record in enumerate(DBF(dbf_path)):
        v = record[field]
        if v is not None and float(v) == float(value):
            rows.add(i + 1)
    return rows


def judge(cases_path):
    with open(cases_path) as f:
        cases = json.load(f)
    shapes_of = {}
    out = {}
    for case in cases:
        shp = case["shp"]
        if shp not in shapes_of:
            shapes_of[shp] = [to_shape(s.__geo_interface__) for s in shapefile.Reader(shp).shapes()]
        built = shapely_wkt.loads(case["wkt"])
        pts = case.get("points", [])
        kind = case["kind"]
        tolerance = 0.0
        if kind == "box":
            (x1, y1), (x2, y2) = pts[0], pts[1]
            expected = box(min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2))
        elif kind == "polygon":
            expected = Polygon(pts)
        elif kind == "point":
            expected = Point(pts[0])
        else:
            r = case["radius"]
            expected = Point(pts[0]).buffer(r, 9)
            tolerance = r * (1 - math.cos(math.pi / 36))
        minx, miny, maxx, maxy = expected.bounds
        tolerance = max(tolerance, 1e-9 * max(maxx - minx, maxy - miny, 1.0))
        hidden = hidden_rows(shp[:-4] + ".dbf", case.get("hidden"))
        hits = [i + 1 for i, s in enumerate(shapes_of[shp]) if s.intersects(built) and i + 1 not in hidden]
        out[case["name"]] = {
            "distance": built.hausdorff_distance(expected),
            "tolerance": tolerance,
            "hits": hits,
        }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write_areas(sys.argv[2])
        write_stack(sys.argv[2], "stack64", 64)
        write_stack(sys.argv[2], "stack65", 65)
        write_lines_points(sys.argv[2])
    else:
        judge(sys.argv[2])
