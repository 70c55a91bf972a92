"""Shapely's answers for the Voronoi regions of labelled sites.

usage:
  voronoi_regions_oracle.py regions INPUT.json
      INPUT: {"sites": [[x, y, label], ...] in layer order (every point of
      the source layer), "all_labels": true when sites of empty labels take
      part too, "clip": WKT, "extra": [WKT, ...]}; sites whose key
      ("%.2f;%.2f") was taken before, and sites not finite, take no part
      prints "label<TAB>area" per label, then "extra<TAB>i<TAB>area" per
      extra shape: each region (per-label union of the cells, clipped)
      reduced to its ring holding the most points of the source layer
  voronoi_regions_oracle.py check INPUT.txt
      INPUT: one "label<TAB>WKT" per line, then "points<TAB>WKT" lines;
      prints "valid <n invalid>", "area <sum>" and, per point line,
      "inside <label of the first region containing it, or ->"
"""
import json
import math
import sys

from shapely import wkt
from shapely.geometry import MultiPoint, Point, Polygon
from shapely.ops import unary_union, voronoi_diagram


def key(x, y):
    return "%.2f;%.2f" % (x, y)


def rings(geom):
    """Every ring of a polygonal geometry as a filled polygon, in order."""
    out = []
    polys = [geom] if geom.geom_type == "Polygon" else [g for g in getattr(geom, "geoms", []) if g.geom_type == "Polygon"]
    for p in polys:
        out.append(Polygon(p.exterior.coords))
        out.extend(Polygon(r.coords) for r in p.interiors)
    return out


def reduced(geom, points):
    """The ring with the most points (the first of equals); the geometry
    itself when it has fewer than two rings."""
    if geom.is_empty:
        return geom
    parts = rings(geom)
    if len(parts) < 2:
        return geom
    best, chosen = -1, None
    for part in parts:
        n = sum(1 for p in points if part.intersects(p))
        if n > best:
            best, chosen = n, part
    return chosen


def cmd_regions(path):
    data = json.load(open(path))
    points = [Point(x, y) for x, y, _ in data["sites"] if math.isfinite(x) and math.isfinite(y)]
    sites, keys = [], set()
    for x, y, label in data["sites"]:
        if not (math.isfinite(x) and math.isfinite(y)) or (label == "" and not data.get("all_labels")):
            continue
        if key(x, y) in keys:
            continue
        keys.add(key(x, y))
        sites.append((x, y, label))
    # The cells of the sites, each found as the cell holding its site;
    # passing an envelope crashed shapely 1.8 in repeated calls.
    cells = list(voronoi_diagram(MultiPoint([(x, y) for x, y, _ in sites])).geoms)
    by_label = {}
    for x, y, label in sites:
        p = Point(x, y)
        cell = next(c for c in cells if c.contains(p))
        by_label.setdefault(label, []).append(cell)
    clip = wkt.loads(data["clip"])
    for label in sorted(by_label):
        region = unary_union(by_label[label]).intersection(clip)
        print("%s\t%.17g" % (label, reduced(region, points).area))
    for i, text in enumerate(data.get("extra", [])):
        region = wkt.loads(text).intersection(clip)
        print("extra\t%d\t%.17g" % (i, reduced(region, points).area))


def cmd_check(path):
    regions, points = [], []
    for line in open(path, encoding="utf-8"):
        label, text = line.rstrip("\n").split("\t")
        if label == "points":
            points.append(wkt.loads(text))
        else:
            regions.append((label, wkt.loads(text)))
    print("valid", sum(1 for _, g in regions if not g.is_valid))
    print("area %.17g" % sum(g.area for _, g in regions))
    for p in points:
        inside = next((label for label, g in regions if g.contains(p)), "-")
        print("inside", inside)


if __name__ == "__main__":
    {"regions": cmd_regions, "check": cmd_check}[sys.argv[1]](*sys.argv[2:])
