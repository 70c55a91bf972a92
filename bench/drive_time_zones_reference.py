"""networkx and shapely beside the drive-time zone benchmark
(bench/drive_time_zones.cpp), timed in processor time.

usage:
  drive_time_zones_reference.py EDGES.txt START LIMIT REPEATS
      the DiGraph of the edge list ("a b length type", nodes as "x;y"
      keys) with lengths both ways, built first and not timed; then per
      repeat the zone of LIMIT metres from START: the reach
      (single_source_dijkstra_path_length with the cutoff), each reached
      road buffered by max(80, (LIMIT - its mean node distance) x 0.1) with
      2 points per quarter, and their unary_union; prints
      "zone <s> <roads> <area> <search s>" per repeat, the last the
      reach alone
"""
import sys
import time

import networkx as nx
from shapely.geometry import LineString
from shapely.ops import unary_union

FAR = 1.7e308


def main(edges_path, start, limit, repeats):
    limit = float(limit)
    edges = []
    g = nx.DiGraph()
    for line in open(edges_path):
        a, b, length, _ = line.split()
        length = float(length)
        edges.append((a, b))
        g.add_edge(a, b, weight=length)
        g.add_edge(b, a, weight=length)
    by_node = {}
    for n, (a, b) in enumerate(edges):
        by_node.setdefault(a, []).append(n)
        by_node.setdefault(b, []).append(n)
    point = {}
    for a, b in edges:
        for k in (a, b):
            if k not in point:
                x, y = k.split(";")
                point[k] = (float(x), float(y))
    for _ in range(int(repeats)):
        t0 = time.process_time()
        cost = nx.single_source_dijkstra_path_length(g, start, cutoff=limit)
        searched = time.process_time() - t0
        reached = set()
        for k in cost:
            reached.update(by_node.get(k, ()))
        buffers = []
        for n in reached:
            a, b = edges[n]
            d = (cost.get(a, FAR) + cost.get(b, FAR)) / 2
            width = max(80.0, (limit - d) * 0.1)
            buffers.append(LineString([point[a], point[b]]).buffer(width, resolution=2))
        zone = unary_union(buffers)
        t = time.process_time() - t0
        print("zone %.4f %d %.1f %.6f" % (t, len(reached), zone.area, searched))
        sys.stdout.flush()


if __name__ == "__main__":
    main(*sys.argv[1:5])
