"""Writes shapefile fixtures with pyshp and ogr2ogr, and dumps shapefiles as
pyshp reads them, so that the C++ tests can compare our reader and writer
with independent ones.

usage: shapefile_fixtures.py write FOLDER     -> prints the names written
       shapefile_fixtures.py dump FILE.shp... -> "== FILE.shp", then one line
           per record: <file shape type> <parts...> | <x y ...>
"""
import json
import os
import subprocess
import sys

import shapefile

RINGS = [
    [[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]],
    [[2, 2], [4, 2], [4, 4], [2, 4], [2, 2]],
]
LINES = [[[0.5, 1.25], [3.75, -2.5], [1e7, 1e-7]], [[-180, -90], [180, 90]]]
POINTS = [[1.5, -2.25], [3e5, 4e-3], [-7.125, 8]]


def with_zm(parts, z, m):
    out = []
    for part in parts:
        row = []
        for i, (x, y) in enumerate(part):
            p = [x, y]
            if z:
                p.append(100.0 + i)
            if m:
                p.append(200.0 + i)
            row.append(p)
        out.append(row)
    return out


def write_pyshp(folder):
    names = []
    kinds = [
        ("point", shapefile.POINT, False, False),
        ("pointz", shapefile.POINTZ, True, True),
        ("pointm", shapefile.POINTM, False, True),
        ("multipoint", shapefile.MULTIPOINT, False, False),
        ("multipointz", shapefile.MULTIPOINTZ, True, True),
        ("multipointm", shapefile.MULTIPOINTM, False, True),
        ("line", shapefile.POLYLINE, False, False),
        ("linez", shapefile.POLYLINEZ, True, True),
        ("linem", shapefile.POLYLINEM, False, True),
        ("poly", shapefile.POLYGON, False, False),
        ("polyz", shapefile.POLYGONZ, True, True),
        ("polym", shapefile.POLYGONM, False, True),
    ]
    for name, kind, z, m in kinds:
        path = os.path.join(folder, "pyshp_" + name)
        w = shapefile.Writer(path, shapeType=kind)
        w.field("ID", "N")
        for i in range(3):
            if i == 1:
                w.null()
            elif name.startswith("point"):
                p = with_zm([[POINTS[i]]], z, m)[0][0]
                getattr(w, {"point": "point", "pointz": "pointz", "pointm": "pointm"}[name])(*p)
            elif name.startswith("multipoint"):
                pts = with_zm([POINTS], z, m)[0]
                getattr(w, name)(pts)
            elif name.startswith("line"):
                getattr(w, name)(with_zm(LINES, z, m))
            else:
                getattr(w, name)(with_zm(RINGS, z, m))
            w.record(i)
        w.close()
        names.append(path + ".shp")
    return names


def write_ogr(folder):
    geoms = {
        "Point": {"type": "Point", "coordinates": [1.5, -2.25, 7.0]},
        "MultiPoint": {"type": "MultiPoint", "coordinates": [[1, 2, 3], [4, 5, 6]]},
        "LineString": {"type": "MultiLineString", "coordinates": [[[0, 0, 1], [1, 1, 2]], [[5, 5, 3], [6, 7, 4], [8, 9, 5]]]},
        "Polygon": {"type": "Polygon", "coordinates": [[[0, 0, 1], [10, 0, 1], [10, 10, 1], [0, 10, 1], [0, 0, 1]],
                                                        [[2, 2, 1], [2, 4, 1], [4, 4, 1], [4, 2, 1], [2, 2, 1]]]},
    }
    names = []
    for kind, geom in geoms.items():
        src = os.path.join(folder, "ogr_src_%s.geojson" % kind)
        with open(src, "w") as f:
            json.dump({"type": "FeatureCollection", "features": [
                {"type": "Feature", "properties": {"id": 1}, "geometry": geom},
                {"type": "Feature", "properties": {"id": 2}, "geometry": None},
            ]}, f)
        for suffix, nlt in (("", ""), ("z", "25D"), ("m", "M")):
            base = {"Point": "POINT", "MultiPoint": "MULTIPOINT", "LineString": "MULTILINESTRING",
                    "Polygon": "POLYGON"}[kind]
            out = os.path.join(folder, "ogr_%s%s.shp" % (kind.lower(), suffix))
            if nlt == "M":
                layer_type = base + "M"
            elif nlt == "25D":
                layer_type = base + "25D"
            else:
                layer_type = base
            subprocess.run(["ogr2ogr", "-q", "-f", "ESRI Shapefile", out, src, "-nlt", layer_type],
                           check=True)
            names.append(out)
    return names


def dump(path):
    r = shapefile.Reader(shp=open(path, "rb"), shx=open(path[:-4] + ".shx", "rb"))
    for s in r.shapes():
        parts = list(getattr(s, "parts", []) or [])
        coords = []
        for p in s.points:
            coords += [repr(float(p[0])), repr(float(p[1]))]
        print(s.shapeType, *parts, "|", *coords)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        for n in write_pyshp(sys.argv[2]) + write_ogr(sys.argv[2]):
            print(n)
    else:
        for path in sys.argv[2:]:
            print("==", path)
            dump(path)
