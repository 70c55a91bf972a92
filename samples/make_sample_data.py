#!/usr/bin/python3
"""Writes the map files of the sample report from Natural Earth.

Input: the Natural Earth 1:110m countries and populated places that Debian's
python3-geopandas ships (public domain). Output, beside this script:
  kraje.shp       European countries (polygons), population and GDP
  miasta.shp      capitals within the same frame (points)
  polaczenia.shp  straight connections from Warsaw to the capitals less than
                  1500 km away (lines), with their great-circle length
Each with .shx, .dbf (CP1250, the program's code page, named in .cpg) and
.prj (WGS 84). Letters that CP1250 lacks are written without their marks.

Run with Debian's python3 (it has pyshp):  /usr/bin/python3 make_sample_data.py
"""
import math
import os
import sys
import unicodedata

import shapefile  # python3-pyshp

SOURCE = "/usr/lib/python3/dist-packages/geopandas/datasets"
HERE = os.path.dirname(os.path.abspath(__file__))
# The frame of the sample: Europe without the far north-east and the
# overseas parts of its countries.
FRAME = (-25.0, 34.0, 45.0, 72.0)
CENTRE = "Warsaw"
REACH_KM = 1500.0


ENCODING = "cp1250"
# Letters CP1250 lacks that have no decomposed form.
PLAIN = str.maketrans({"ø": "o", "Ø": "O", "æ": "ae", "Æ": "AE", "ð": "d", "þ": "th"})


# Names whose letters the source data lost to "?"; s-cedilla stands in for
# the s-comma CP1250 lacks.
RESTORED = {"Chi?in?u": "Chişinău"}


def text(value):
    """The value as CP1250 can hold it."""
    out = []
    for ch in RESTORED.get(value, value).translate(PLAIN):
        try:
            ch.encode(ENCODING)
            out.append(ch)
        except UnicodeEncodeError:
            out.append("".join(c for c in unicodedata.normalize("NFKD", ch) if ord(c) < 128))
    return "".join(out)


def inside(bbox):
    xmin, ymin, xmax, ymax = bbox
    return xmin >= FRAME[0] and ymin >= FRAME[1] and xmax <= FRAME[2] and ymax <= FRAME[3]


def parts_of(shape):
    bounds = list(shape.parts) + [len(shape.points)]
    return [shape.points[bounds[i]:bounds[i + 1]] for i in range(len(shape.parts))]


def ring_bbox(ring):
    xs = [p[0] for p in ring]
    ys = [p[1] for p in ring]
    return min(xs), min(ys), max(xs), max(ys)


def prj_text():
    with open(os.path.join(SOURCE, "naturalearth_lowres", "naturalearth_lowres.prj")) as f:
        return f.read()


def finish(name):
    with open(os.path.join(HERE, name + ".prj"), "w") as f:
        f.write(prj_text())
    with open(os.path.join(HERE, name + ".cpg"), "w") as f:
        f.write("1250")


def haversine_km(a, b):
    lon1, lat1, lon2, lat2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * 6371.0088 * math.asin(math.sqrt(h))


def countries():
    src = shapefile.Reader(os.path.join(SOURCE, "naturalearth_lowres", "naturalearth_lowres"), encoding="latin-1")
    out = shapefile.Writer(os.path.join(HERE, "kraje"), shapeType=shapefile.POLYGON, encoding=ENCODING)
    out.field("NAZWA", "C", 40)
    out.field("ISO", "C", 3)
    out.field("LUDNOSC", "N", 12, 0)
    out.field("PKB", "N", 12, 0)
    n = 0
    for shape_record in src.iterShapeRecords():
        rec = shape_record.record.as_dict()
        if rec["continent"] != "Europe":
            continue
        rings = [r for r in parts_of(shape_record.shape) if inside(ring_bbox(r))]
        if not rings:
            continue
        out.poly(rings)
        out.record(text(rec["name"]), rec["iso_a3"], int(rec["pop_est"]), int(rec["gdp_md_est"]))
        n += 1
    out.close()
    finish("kraje")
    return n


def cities():
    src = shapefile.Reader(os.path.join(SOURCE, "naturalearth_cities", "naturalearth_cities"), encoding="latin-1")
    chosen = []
    for shape_record in src.iterShapeRecords():
        x, y = shape_record.shape.points[0]
        if FRAME[0] <= x <= FRAME[2] and FRAME[1] <= y <= FRAME[3]:
            chosen.append((text(shape_record.record["name"]), (x, y)))
    chosen.sort()
    out = shapefile.Writer(os.path.join(HERE, "miasta"), shapeType=shapefile.POINT, encoding=ENCODING)
    out.field("NAZWA", "C", 40)
    for name, point in chosen:
        out.point(*point)
        out.record(name)
    out.close()
    finish("miasta")
    return chosen


def connections(chosen):
    centre = dict(chosen)[CENTRE]
    out = shapefile.Writer(os.path.join(HERE, "polaczenia"), shapeType=shapefile.POLYLINE, encoding=ENCODING)
    out.field("OD", "C", 40)
    out.field("DO", "C", 40)
    out.field("DLUGOSC", "N", 10, 1)
    n = 0
    for name, point in chosen:
        length = haversine_km(centre, point)
        if name == CENTRE or length > REACH_KM:
            continue
        out.line([[centre, point]])
        out.record(CENTRE, name, round(length, 1))
        n += 1
    out.close()
    finish("polaczenia")
    return n


def main():
    n_countries = countries()
    chosen = cities()
    n_lines = connections(chosen)
    print(f"{n_countries} countries, {len(chosen)} cities, {n_lines} connections")
    return 0


if __name__ == "__main__":
    sys.exit(main())
