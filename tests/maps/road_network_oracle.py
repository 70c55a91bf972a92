"""Road fixtures written with pyshp, and the answers of networkx and shapely
for the road network's tests and benchmark.

usage:
  road_network_oracle.py grid OUT.shp COLS ROWS SEED [extras]
      a jittered grid of roads (ST_TYPE_1, DIR); with "extras" also
      near-coincident ends, a self-loop, a zero-length road, a multi-part
      road and a road of one vertex
  road_network_oracle.py edges OUT.shp OUT.txt COLS ROWS SEED
      the benchmark's grid: one straight road per link, and its edge list
      "start end length type" with nodes as "x;y" keys
  road_network_oracle.py graph FILE.shp
      the MultiGraph of the network's rule: "nodes N", "links M",
      "degrees d d d ..." (sorted)
  road_network_oracle.py snap FILE.shp POINTS.txt
      per point "x y": "uid1,uid2.. fx fy dist" - the nearest roads (ties
      within 1e-9) and the foot point on the first of them
  road_network_oracle.py search FILE.shp QUERY.json
      Dijkstra from a node over the DiGraph of the costs the query names;
      prints "key cost" per node reached within the cutoff
  road_network_oracle.py zone FILE.shp START time|junctions LIMIT OUT.txt
      a time zone's exact outline by the zone's rules (see cmd_zone): its
      buffers into OUT.txt, the area of their union printed
  road_network_oracle.py cut FILE.shp CUTS.txt
      per line "uid fromx fromy distance": the point at that distance
      along the road from its end nearer (fromx, fromy)
"""
import json
import math
import random
import sys

import shapefile
from shapely.geometry import LineString, Point
from shapely.ops import linemerge  # noqa: F401  (kept beside LineString)

TYPES = ["13", "15", "22", "25", "10", "12", "99", ""]
# km/h by type for the time costs of the tests; other types 40.
SPEEDS = {"13": 50.0, "15": 30.0, "22": 90.0, "25": 60.0, "10": 110.0, "12": 70.0}


def key(x, y):
    return "%.2f;%.2f" % (x, y)


def jittered_grid(cols, rows, seed):
    rnd = random.Random(seed)
    pts = {}
    for i in range(cols):
        for j in range(rows):
            pts[i, j] = (i * 100 + rnd.uniform(-20, 20), j * 100 + rnd.uniform(-20, 20))
    roads = []
    for i in range(cols):
        for j in range(rows):
            for di, dj in ((1, 0), (0, 1)):
                if (i + di, j + dj) not in pts:
                    continue
                a, b = pts[i, j], pts[i + di, j + dj]
                mid = ((a[0] + b[0]) / 2 + rnd.uniform(-10, 10), (a[1] + b[1]) / 2 + rnd.uniform(-10, 10))
                t = rnd.choice(TYPES)
                d = rnd.choices(["", "1", "2"], weights=[8, 1, 1])[0]
                roads.append(([[a, mid, b]], t, d))
    return roads, rnd


def write(path, roads):
    w = shapefile.Writer(path, shapeType=shapefile.POLYLINE)
    w.field("ST_TYPE_1", "C", size=10)
    w.field("DIR", "C", size=2)
    w.field("NAME", "C", size=20)
    for n, (parts, t, d) in enumerate(roads):
        if parts is None:
            w.null()
        else:
            w.line([[list(p) for p in part] for part in parts])
        w.record(t, d, "road %d" % (n + 1))
    w.close()


def cmd_grid(out, cols, rows, seed, extras=False):
    roads, rnd = jittered_grid(int(cols), int(rows), int(seed))
    if extras:
        # An end 0.003 from a grid node (the same key), one 0.006 away (not).
        a = roads[0][0][0][0]
        roads.append(([[(a[0] + 0.003, a[1]), (a[0] - 50, a[1] - 60)]], "22", ""))
        roads.append(([[(a[0] + 0.006, a[1] + 0.0), (a[0] - 70, a[1] + 10)]], "22", ""))
        # A loop from a node back to itself.
        b = roads[5][0][0][0]
        roads.append(([[b, (b[0] + 30, b[1] - 40), (b[0] - 30, b[1] - 40), b]], "15", ""))
        # No length.
        c = roads[7][0][0][-1]
        roads.append(([[c, c]], "15", ""))
        # Two parts: the link runs from the first part's start to the
        # second part's end.
        e = roads[9][0][0][0]
        f = roads[12][0][0][-1]
        roads.append(([[e, (e[0] + 15, e[1] + 15)], [(f[0] - 15, f[1] - 15), f]], "25", ""))
        roads.append(([[c]], "15", ""))
        # A null record.
        roads.append((None, "15", ""))
    write(out, roads)


def cmd_edges(out_shp, out_txt, cols, rows, seed):
    rnd = random.Random(int(seed))
    cols, rows = int(cols), int(rows)
    pts = [[(i * 100 + rnd.uniform(-20, 20), j * 100 + rnd.uniform(-20, 20)) for j in range(rows)] for i in range(cols)]
    w = shapefile.Writer(out_shp, shapeType=shapefile.POLYLINE)
    w.field("ST_TYPE_1", "C", size=4)
    with open(out_txt, "w") as f:
        for i in range(cols):
            for j in range(rows):
                for di, dj in ((1, 0), (0, 1)):
                    if i + di >= cols or j + dj >= rows:
                        continue
                    a, b = pts[i][j], pts[i + di][j + dj]
                    t = rnd.choice(TYPES[:6])
                    w.line([[list(a), list(b)]])
                    w.record(t)
                    f.write("%s %s %.17g %s\n" % (key(*a), key(*b), math.hypot(b[0] - a[0], b[1] - a[1]), t))
    w.close()


def usable(shape):
    """The parts of a road the network takes, or None."""
    if shape.shapeType == 0 or not shape.points:
        return None
    parts = list(shape.parts) + [len(shape.points)]
    chunks = [shape.points[parts[k]:parts[k + 1]] for k in range(len(parts) - 1)]
    if any(len(c) == 0 for c in chunks):
        return None
    for x, y in shape.points:
        if not (abs(x) <= 1e150 and abs(y) <= 1e150):
            return None
    length = sum(math.hypot(c[k + 1][0] - c[k][0], c[k + 1][1] - c[k][1]) for c in chunks for k in range(len(c) - 1))
    if not (length > 0 and math.isfinite(length)):
        return None
    return chunks, length


def roads_of(path):
    r = shapefile.Reader(path)
    names = [f[0] for f in r.fields[1:]]
    for n, sr in enumerate(r.iterShapeRecords()):
        got = usable(sr.shape)
        if got is None:
            continue
        chunks, length = got
        rec = dict(zip(names, sr.record))
        yield n + 1, chunks, length, rec


def cmd_graph(path):
    import networkx as nx

    g = nx.MultiGraph()
    for uid, chunks, length, rec in roads_of(path):
        a, b = chunks[0][0], chunks[-1][-1]
        g.add_edge(key(*a), key(*b), uid=uid)
    print("nodes", g.number_of_nodes())
    print("links", g.number_of_edges())
    print("degrees", " ".join(str(d) for d in sorted(d for _, d in g.degree())))


def cmd_snap(path, points):
    lines = [(uid, LineString([p for c in chunks for p in c]) if len(chunks) == 1 else None, chunks)
             for uid, chunks, _, _ in roads_of(path)]
    from shapely.geometry import MultiLineString

    geoms = [(uid, line if line is not None else MultiLineString(chunks)) for uid, line, chunks in lines]
    for row in open(points):
        x, y = map(float, row.split())
        p = Point(x, y)
        dists = [(g.distance(p), uid, g) for uid, g in geoms]
        best = min(d for d, _, _ in dists)
        tied = [(uid, g) for d, uid, g in dists if d <= best + 1e-9]
        uid, g = tied[0]
        foot = g.interpolate(g.project(p))
        print(",".join(str(u) for u, _ in tied), repr(foot.x), repr(foot.y), repr(best))


def road_costs(rec, length, mode):
    """(forward, reverse) as the tests' cost hook gives them; None = closed."""
    if mode.startswith("length"):
        f = r = length
    else:
        v = SPEEDS.get(rec["ST_TYPE_1"].strip(), 40.0) * 0.27777777777777777778
        f = r = length / v
    d = rec["DIR"].strip()
    if mode == "time-oneway" or mode == "length-oneway":
        if d == "1":
            r = None
        elif d == "2":
            f = None
    return f, r


def cmd_search(path, query):
    import networkx as nx

    q = json.load(open(query))
    mode = q["mode"]
    g = nx.DiGraph()
    for uid, chunks, length, rec in roads_of(path):
        a, b = key(*chunks[0][0]), key(*chunks[-1][-1])
        f, r = road_costs(rec, length, mode)
        # Parallel roads: the cheaper one counts.
        for u, v, c in ((a, b, f), (b, a, r)):
            if c is None or u == v:
                continue
            if not g.has_edge(u, v) or g[u][v]["weight"] > c:
                g.add_edge(u, v, weight=c)
    cutoff = q.get("cutoff")
    d = nx.single_source_dijkstra_path_length(g, q["start"], cutoff=cutoff, weight="weight")
    for k, c in d.items():
        print(k, repr(c))


# The route-time rule's table: type code -> (metres per second, in town).
ROUTE_ROWS = {"10": (31.38888889, False), "12": (18.05555556, True), "13": (13.88888889, True),
              "14": (15.27777778, True), "15": (12.5, True), "22": (25.0, False), "23": (23.05555556, False),
              "24": (15.27777778, False), "25": (18.05555556, False)}


def town_time(length, v):
    if length <= 100:
        s = v / 4
    elif length <= 300:
        s = v / 3
    elif length <= 750:
        s = v / 2
    elif length <= 1000:
        s = 0.75 * v
    else:
        s = v
    return length / s


def route_time(steps):
    """steps: (type, length, junction at the node towards the start), from
    the target back to the start."""
    total, town = 0.0, 0.0
    if not steps:
        return 0.0
    prev = steps[0][0]
    for t, length, junction in steps:
        v, in_town = ROUTE_ROWS.get(t, (13.888888888888889, False))
        pv, p_town = ROUTE_ROWS.get(prev, (13.888888888888889, False))
        if t != prev:
            if p_town:
                total += town_time(town, pv)
                town = 0.0
            if in_town:
                town = length
                if junction:
                    total += town_time(town, v)
                    town = 0.0
            else:
                total += length / v
        elif in_town:
            town += length
            if junction:
                total += town_time(town, v)
                town = 0.0
        else:
            total += length / v
        prev = t
    if town > 0:
        total += town_time(town, ROUTE_ROWS.get(prev, (13.888888888888889, False))[0])
    return total


def cmd_zone(path, start, mode, limit, out):
    """The exact outline of a time zone of LIMIT seconds from START by the
    zone's rules, from networkx's graph of the roads: "time" weighs roads by
    the zone's speeds (SPEEDS) and cuts each road where the limit falls on it
    from each end below it; "junctions" keeps
    the lengths and stops at nodes whose route time (ROUTE_ROWS, towns
    charged between junctions) reaches the limit. One-way roads by DIR.
    Writes per reached road (or piece) "width x y x y ..." into OUT and
    prints the union's area."""
    import heapq

    import networkx as nx
    from shapely.ops import substring, unary_union

    limit = float(limit)
    far = 1.7e308
    g = nx.MultiGraph()
    roads = {}
    for uid, chunks, length, rec in roads_of(path):
        a, b = key(*chunks[0][0]), key(*chunks[-1][-1])
        costs = road_costs(rec, length, "time-oneway" if mode == "time" else "length-oneway")
        roads[uid] = (a, b, LineString(chunks[0]), length, rec["ST_TYPE_1"].strip(), costs)
        g.add_edge(a, b, key=uid)
    cost = {start: 0.0}
    previous = {}
    settled = set()
    order = 0
    heap = [(0.0, order, start)]
    reached = {}
    pieces = []

    def way(uid, here):
        a, b, _, _, _, (f, r) = roads[uid]
        return (b, f) if here == a else (a, r)

    def time_to(node):
        steps = []
        while node != start:
            uid = previous[node]
            a, b = roads[uid][0], roads[uid][1]
            node = a if node == b else b
            steps.append((roads[uid][4], roads[uid][3], g.degree(node) >= 3))
        return route_time(steps)

    while heap:
        c, _, n = heapq.heappop(heap)
        if n in settled or c > cost[n]:
            continue
        settled.add(n)
        if mode == "junctions":
            if time_to(n) >= limit:
                continue
        elif c >= limit:
            continue
        for _, o, uid in g.edges(n, keys=True):
            other, w = way(uid, n)
            if w is None:
                continue
            reached[uid] = True
            if other in settled:
                continue
            if c + w < cost.get(other, far):
                cost[other] = c + w
                previous[other] = uid
                order += 1
                heapq.heappush(heap, (c + w, order, other))
    if mode == "time":
        # Each reached road ends at the limit from each end below it: cut
        # there, unless the two reaches meet.
        for uid in list(reached):
            a, b, line, length, _, (f, r) = roads[uid]
            from_a = (limit - cost[a]) / f if a in settled and cost[a] < limit and f is not None else 0.0
            from_b = (limit - cost[b]) / r if b in settled and cost[b] < limit and r is not None else 0.0
            if from_a >= 1 or from_b >= 1 or from_a + from_b >= 1:
                continue
            del reached[uid]
            if from_a > 0:
                pieces.append((substring(line, 0, from_a * length), (cost[a] + limit) / 2))
            if from_b > 0:
                pieces.append((substring(line, length - from_b * length, length), (cost[b] + limit) / 2))
    factor = 1.1111111111111111
    buffers = []
    with open(out, "w") as f:
        def add(line, d):
            width = max(80.0, (limit - d) * factor)
            buffers.append(line.buffer(width, resolution=2))
            f.write("%r %s\n" % (width, " ".join("%r %r" % p for p in line.coords)))
        for uid in reached:
            a, b, line, _, _, _ = roads[uid]
            add(line, cost.get(a, far) / 2 + cost.get(b, far) / 2)
        for line, d in pieces:
            add(line, d)
    print(repr(unary_union(buffers).area))


def cmd_cut(path, cuts):
    roads = {uid: chunks for uid, chunks, _, _ in roads_of(path)}
    for row in open(cuts):
        uid, fx, fy, dist = row.split()
        pts = roads[int(uid)][0]
        fx, fy, dist = float(fx), float(fy), float(dist)
        if math.hypot(pts[-1][0] - fx, pts[-1][1] - fy) < math.hypot(pts[0][0] - fx, pts[0][1] - fy):
            pts = list(reversed(pts))
        p = LineString(pts).interpolate(dist)
        print(repr(p.x), repr(p.y))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "grid":
        cmd_grid(*args[:4], extras=len(args) > 4 and args[4] == "extras")
    else:
        {"edges": cmd_edges, "graph": cmd_graph, "snap": cmd_snap, "search": cmd_search, "cut": cmd_cut,
         "zone": cmd_zone}[cmd](*args)
