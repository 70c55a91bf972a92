"""Road layers in UTM 33N written with pyshp, and the judge of a zone's
outline against what lies within its limit by networkx's shortest paths.

usage:
  zone_limit_oracle.py write DIR
      DIR/siatka.shp: a 9 x 9 grid of nodes 10 km apart, one straight road
      per edge; DIR/siec.shp: an irregular network (Delaunay edges of random
      nodes, some left out, each road a bent line digitised either way);
      both with ST_TYPE_1 ("22", "13" or empty) and an empty DIR, and a .prj
  zone_limit_oracle.py write-speeds DIR
      DIR/predkosci.shp: a 16 x 16 grid of nodes 1 km apart, each road
      digitised either way, with the speed in km/h both as a number V
      (N 5.0: null written as pyshp's asterisks, blank as spaces, 0 and
      below closing the road) and as text VT (empty, "brak" or the
      number), one-way links in DIR ("1" forward, "2" backward), a .prj;
      prints the three centres "CX CY" on a node, 30 m and 14 m beside a
      road (the last beside a road whose speed is missing)
  zone_limit_oracle.py check CASES.txt
      per line "FILE.shp distance|time LIMIT CX CY OUTLINE.txt [FIELD
      exact|simplified]" (the outline's rings one per line, "x y x y
      ..."); with FIELD the speeds are that field's (null, empty or not a
      number: 40 km/h, 0 or below: closed) and DIR's one-way links are
      kept, and a simplified outline is judged by the hull of the roads
      within the limit (no vertex outside) and by the nodes within the
      limit (for "missing", the farthest of them from the outline). The
      start is the foot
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
from shapely.ops import substring, unary_union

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


SPEED_KINDS = ["number"] * 11 + ["null", "null", "blank", "blank", "zero", "negative"]


def cmd_write_speeds(folder):
    rnd = random.Random(120)
    path = folder + "/predkosci.shp"
    n, step = 16, 1000.0
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field("V", "N", size=5, decimal=0)
    w.field("VT", "C", size=6)
    w.field("DIR", "C", size=2)
    blanks = []
    roads = []
    for i in range(n):
        for j in range(n):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < n and j + dj < n:
                    roads.append(((i, j), (i + di, j + dj)))
    # The roads the third centre lies beside: its speed is missing.
    beside_missing = ((7, 5), (8, 5))
    for k, (a, b) in enumerate(roads):
        line = [[X0 + a[0] * step, Y0 + a[1] * step], [X0 + b[0] * step, Y0 + b[1] * step]]
        if rnd.random() < 0.5:
            line.reverse()
        kind = rnd.choice(SPEED_KINDS)
        direction = rnd.choice(["1", "2"] + [""] * 6)
        if (a, b) == beside_missing:
            kind, direction = "null", ""
        if kind == "number":
            kmh = rnd.choice([30, 50, 70, 90])
            v, vt = kmh, rnd.choice(["%d" % kmh, " %d" % kmh, "%d.0" % kmh])
        elif kind == "null":
            v, vt = None, rnd.choice(["", "brak"])
        elif kind == "blank":
            v, vt = 1, ""
            blanks.append(k)
        elif kind == "zero":
            v, vt = 0, "0"
        else:
            v, vt = -10, "-10"
        w.line([line])
        w.record(v, vt, direction)
    close(w, path)
    # Blank numbers as other writers leave them: spaces, where pyshp writes
    # asterisks for a missing value.
    with open(path[:-4] + ".dbf", "r+b") as dbf:
        header = dbf.read(12)
        start, size = int.from_bytes(header[8:10], "little"), int.from_bytes(header[10:12], "little")
        for k in blanks:
            dbf.seek(start + k * size + 1)
            dbf.write(b" " * 5)
    print(X0 + 7 * step, Y0 + 7 * step)
    print(X0 + 9 * step + 420, Y0 + 8 * step + 30)
    print(X0 + 7 * step + 610, Y0 + 5 * step - 14)


def speed_of(value):
    """km/h of a road's speed value: None for a closed road."""
    if isinstance(value, str):
        try:
            value = float(value.strip())
        except ValueError:
            value = None
    if value is None:
        return 40.0
    return float(value) if value > 0 else None


def cost_of(length, road_type, mode):
    if mode == "distance":
        return length
    return length / (KMH.get(road_type, 40.0) * 0.27777777777777777778)


def road_costs(record, length, mode, field):
    """The road's costs along and against its digitising, None where it is
    closed that way."""
    if field is None:
        c = cost_of(length, record[0].strip(), mode)
        return c, c
    kmh = speed_of(record[field]) if mode == "time" else 1.0
    if kmh is None:
        return None, None
    c = length / (kmh * 0.27777777777777777778) if mode == "time" else length
    direction = record["DIR"].strip()
    return (None if direction == "2" else c), (None if direction == "1" else c)


def within_limit(path, mode, limit, cx, cy, field=None, nodes=None):
    """The roads within the limit: (line, width) per road or piece; with
    nodes, the nodes within the limit are added to it as points."""
    roads = [(LineString(sr.shape.points), sr.record) for sr in shapefile.Reader(path).iterShapeRecords()]
    centre = Point(cx, cy)
    nearest = min(range(len(roads)), key=lambda i: roads[i][0].distance(centre))
    edges = []
    start = None
    for i, (line, record) in enumerate(roads):
        if i == nearest:
            at = line.project(centre)
            foot = line.interpolate(at)
            ends = (key(*line.coords[0]), key(*line.coords[-1]))
            start = key(foot.x, foot.y)
            if start not in ends:
                for piece in (substring(line, 0, at), substring(line, at, line.length)):
                    edges.append((piece, road_costs(record, piece.length, mode, field)))
                continue
        edges.append((line, road_costs(record, line.length, mode, field)))
    graph = nx.MultiDiGraph()
    graph.add_node(start)
    for line, (forward, backward) in edges:
        a, b = key(*line.coords[0]), key(*line.coords[-1])
        if forward is not None:
            graph.add_edge(a, b, w=forward)
        if backward is not None:
            graph.add_edge(b, a, w=backward)
    cost = nx.single_source_dijkstra_path_length(graph, start, weight="w")
    if nodes is not None:
        nodes.extend(Point(*map(float, k.split(";"))) for k, c in cost.items() if c <= limit)
    factor = 0.1 if mode == "distance" else 1.1111111111111111

    def width(mean):
        return max(80.0, (limit - mean) * factor)

    pieces = []
    for line, (forward, backward) in edges:
        du = cost.get(key(*line.coords[0]), FAR)
        dv = cost.get(key(*line.coords[-1]), FAR)
        a = (limit - du) / forward if forward is not None and du < limit else 0.0
        b = (limit - dv) / backward if backward is not None and dv < limit else 0.0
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


def check_simplified(pieces, nodes, zone):
    """far worst x y missing within of a simplified outline: its vertices
    outside the hull of the roads within the limit, and how far the node
    within the limit farthest outside it lies."""
    hull = unary_union([g for g, _ in pieces] + nodes).convex_hull.buffer(TOLERANCE)
    far, worst, where = 0, -FAR, (0.0, 0.0)
    polygons = list(zone.geoms) if hasattr(zone, "geoms") else [zone]
    for polygon in polygons:
        for x, y in polygon.exterior.coords:
            excess = hull.exterior.distance(Point(x, y)) if not hull.contains(Point(x, y)) else 0.0
            if excess > 0:
                far += 1
            if excess > worst:
                worst, where = excess, (x, y)
    grown = zone.buffer(TOLERANCE)
    missing = max([0.0] + [zone.distance(p) for p in nodes if not grown.contains(p)])
    print(far, repr(worst), repr(where[0]), repr(where[1]), repr(missing), repr(sum(g.length for g, _ in pieces)))


def cmd_check(cases):
    for row in open(cases):
        path, mode, limit, cx, cy, rings, *speeds = row.split()
        limit = float(limit)
        field = speeds[0] if speeds else None
        nodes = []
        pieces = within_limit(path, mode, limit, float(cx), float(cy), field, nodes)
        zone = outline(rings)
        if speeds and speeds[1] == "simplified":
            check_simplified(pieces, nodes, zone)
            continue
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
    {"write": cmd_write, "write-speeds": cmd_write_speeds, "check": cmd_check}[sys.argv[1]](*sys.argv[2:])
