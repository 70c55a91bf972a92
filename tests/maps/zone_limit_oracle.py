"""Road layers in UTM 33N written with pyshp, and the judge of a zone's
outline against what lies within its limit by networkx's shortest paths.

usage:
  zone_limit_oracle.py write DIR
      DIR/siatka.shp: a 9 x 9 grid of nodes 10 km apart, one straight road
      per edge; DIR/siec.shp: an irregular network (Delaunay edges of random
      nodes, some left out, each road a bent line digitised either way);
      both with ST_TYPE_1 ("22", "13" or empty) and an empty DIR, and a .prj
  zone_limit_oracle.py check CASES.txt
      per line "FILE.shp distance|time LIMIT CX CY OUTLINE.txt" (the
      outline's rings one per line, "x y x y ..."): the start is the foot
      of (CX, CY) on its nearest road; the roads within the limit are each
      road up to (limit - cost of an end) from that end, or whole when the
      two reaches meet; each with the zone's width max(80, (limit - mean
      of its ends' costs) x f), f 0.1 by distance and 1.1111111111111111 by
      time (speeds by ST_TYPE_1: KMH, others 40 km/h). Prints per case
      "far worst x y missing within": the outline's vertices farther from
      every road within the limit than that road's width (more than 1 cm),
      the worst excess and where, the length of roads within the limit
      outside the outline, and their whole length
"""
import math
import random
import sys

import networkx as nx
import numpy as np
import shapefile
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import substring

KMH = {"22": 90.0, "13": 50.0}
X0, Y0 = 400000.0, 5500000.0
FAR = 1.7e308
TOLERANCE = 0.01


def key(x, y):
    return "%.2f;%.2f" % (x, y)


def writer(path):
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field("ST_TYPE_1", "C", size=4)
    w.field("DIR", "C", size=2)
    return w


def close(w, path):
    from pyproj import CRS

    w.close()
    with open(path[:-4] + ".prj", "w") as prj:
        prj.write(CRS.from_epsg(32633).to_wkt("WKT1_ESRI"))


def cmd_write(folder):
    from scipy.spatial import Delaunay

    rnd = random.Random(112)
    path = folder + "/siatka.shp"
    w = writer(path)
    for i in range(9):
        for j in range(9):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < 9 and j + dj < 9:
                    w.line([[[X0 + i * 1e4, Y0 + j * 1e4], [X0 + (i + di) * 1e4, Y0 + (j + dj) * 1e4]]])
                    w.record(rnd.choice(["22", "13", ""]), "")
    close(w, path)

    nodes = []
    while len(nodes) < 45:
        p = (rnd.uniform(0, 3e4), rnd.uniform(0, 3e4))
        if all(math.hypot(p[0] - q[0], p[1] - q[1]) > 2000 for q in nodes):
            nodes.append(p)
    edges = set()
    for s in Delaunay(nodes).simplices:
        for a, b in ((s[0], s[1]), (s[1], s[2]), (s[2], s[0])):
            edges.add((min(a, b), max(a, b)))
    path = folder + "/siec.shp"
    w = writer(path)
    for a, b in sorted(edges):
        if rnd.random() < 0.2:
            continue
        (ax, ay), (bx, by) = nodes[a], nodes[b]
        length = math.hypot(bx - ax, by - ay)
        ux, uy = -(by - ay) / length, (bx - ax) / length
        line = [(ax, ay)]
        for t in (0.25, 0.5, 0.75):
            off = rnd.uniform(-0.08, 0.08) * length
            line.append((ax + (bx - ax) * t + ux * off, ay + (by - ay) * t + uy * off))
        line.append((bx, by))
        if rnd.random() < 0.5:
            line.reverse()
        w.line([[[X0 + x, Y0 + y] for x, y in line]])
        w.record(rnd.choice(["22", "13", ""]), "")
    close(w, path)


def cost_of(length, road_type, mode):
    if mode == "distance":
        return length
    return length / (KMH.get(road_type, 40.0) * 0.27777777777777777778)


def within_limit(path, mode, limit, cx, cy):
    """The roads within the limit: (line, width) per road or piece."""
    roads = [(LineString(sr.shape.points), sr.record[0].strip()) for sr in shapefile.Reader(path).iterShapeRecords()]
    centre = Point(cx, cy)
    nearest = min(range(len(roads)), key=lambda i: roads[i][0].distance(centre))
    edges = []
    start = None
    for i, (line, road_type) in enumerate(roads):
        if i == nearest:
            at = line.project(centre)
            foot = line.interpolate(at)
            ends = (key(*line.coords[0]), key(*line.coords[-1]))
            start = key(foot.x, foot.y)
            if start not in ends:
                edges.append((substring(line, 0, at), road_type))
                edges.append((substring(line, at, line.length), road_type))
                continue
        edges.append((line, road_type))
    graph = nx.MultiGraph()
    for line, road_type in edges:
        graph.add_edge(key(*line.coords[0]), key(*line.coords[-1]), w=cost_of(line.length, road_type, mode))
    cost = nx.single_source_dijkstra_path_length(graph, start, weight="w")
    factor = 0.1 if mode == "distance" else 1.1111111111111111

    def width(mean):
        return max(80.0, (limit - mean) * factor)

    pieces = []
    for line, road_type in edges:
        c = cost_of(line.length, road_type, mode)
        du = cost.get(key(*line.coords[0]), FAR)
        dv = cost.get(key(*line.coords[-1]), FAR)
        a = (limit - du) / c if du < limit else 0.0
        b = (limit - dv) / c if dv < limit else 0.0
        if a >= 1 or b >= 1 or a + b >= 1:
            pieces.append((line, width(du / 2 + dv / 2)))
            continue
        if a > 0:
            pieces.append((substring(line, 0, a * line.length), width(du / 2 + limit / 2)))
        if b > 0:
            pieces.append((substring(line, line.length - b * line.length, line.length), width(limit / 2 + dv / 2)))
    return pieces


def outline(path):
    geom = None
    for row in open(path):
        xy = list(map(float, row.split()))
        ring = Polygon(list(zip(xy[0::2], xy[1::2])))
        geom = ring if geom is None else geom.symmetric_difference(ring)
    return geom


def cmd_check(cases):
    for row in open(cases):
        path, mode, limit, cx, cy, rings = row.split()
        limit = float(limit)
        pieces = within_limit(path, mode, limit, float(cx), float(cy))
        zone = outline(rings)
        # Each piece's box grown by its width: the pieces a vertex may lie by.
        boxes = np.array([[b[0] - w, b[1] - w, b[2] + w, b[3] + w] for b, w in ((g.bounds, w) for g, w in pieces)])
        far, worst, where = 0, -FAR, (0.0, 0.0)
        polygons = list(zone.geoms) if hasattr(zone, "geoms") else [zone]
        for polygon in polygons:
            for ring in [polygon.exterior] + list(polygon.interiors):
                for x, y in ring.coords:
                    p = Point(x, y)
                    near = np.nonzero((boxes[:, 0] <= x + 1) & (boxes[:, 1] <= y + 1) & (boxes[:, 2] >= x - 1) &
                                      (boxes[:, 3] >= y - 1))[0]
                    if len(near) == 0:
                        near = range(len(pieces))
                    excess = min(pieces[i][0].distance(p) - pieces[i][1] for i in near)
                    if excess > TOLERANCE:
                        far += 1
                    if excess > worst:
                        worst, where = excess, (x, y)
        grown = zone.buffer(TOLERANCE)
        missing = sum(g.difference(grown).length for g, _ in pieces)
        print(far, repr(worst), repr(where[0]), repr(where[1]), repr(missing), repr(sum(g.length for g, _ in pieces)))


if __name__ == "__main__":
    {"write": cmd_write, "check": cmd_check}[sys.argv[1]](*sys.argv[2:])
