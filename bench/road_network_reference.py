"""networkx and shapely beside the road network benchmark (bench/road_network.cpp),
timed in processor time.

usage:
  road_network_reference.py build EDGES.txt
      times a DiGraph built from the edge list (read first, not timed) with
      the benchmark's time weights; prints "build <s> <peak MB>"
  road_network_reference.py queries EDGES.txt STARTS.txt CUTOFF
      per start key, single_source_dijkstra_path_length with the cutoff
      (none for "inf"); prints "query <s> <nodes>" per start
  road_network_reference.py voronoi SITES.txt CLIP.wkt
      Voronoi cells of the sites ("x y label" lines), united per label and
      clipped; matching sites to cells is not timed; prints
      "voronoi <s> <labels>"
"""
import sys
import time

# km/h per road type, as the benchmark's cost hook has them.
SPEEDS = {"13": 50.0, "15": 30.0, "22": 90.0, "25": 60.0, "10": 110.0, "12": 70.0}


def peak_reset():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    return 0


def read_edges(path):
    edges = []
    for line in open(path):
        a, b, length, t = line.split()
        edges.append((a, b, float(length) / (SPEEDS.get(t, 40.0) * 0.27777777777777777778)))
    return edges


def build(edges):
    import networkx as nx

    g = nx.DiGraph()
    for a, b, w in edges:
        g.add_edge(a, b, weight=w)
        g.add_edge(b, a, weight=w)
    return g


def cmd_build(path):
    edges = read_edges(path)
    peak_reset()
    before = status("VmRSS")
    t0 = time.process_time()
    g = build(edges)
    t = time.process_time() - t0
    print("build %.4f %.1f %d" % (t, (status("VmHWM") - before) / 1e6, g.number_of_edges()))


def cmd_queries(path, starts, cutoff):
    import networkx as nx

    g = build(read_edges(path))
    cut = None if cutoff == "inf" else float(cutoff)
    for key in open(starts).read().split():
        t0 = time.process_time()
        d = nx.single_source_dijkstra_path_length(g, key, cutoff=cut, weight="weight")
        print("query %.4f %d" % (time.process_time() - t0, len(d)))


def cmd_voronoi(sites_path, clip_path):
    from shapely import wkt
    from shapely.geometry import MultiPoint, Point
    from shapely.ops import unary_union, voronoi_diagram
    from shapely.strtree import STRtree

    sites = []
    for line in open(sites_path):
        x, y, label = line.split()
        sites.append((float(x), float(y), label))
    clip = wkt.loads(open(clip_path).read())
    t0 = time.process_time()
    cells = list(voronoi_diagram(MultiPoint([(x, y) for x, y, _ in sites])).geoms)
    t_cells = time.process_time() - t0
    # Matching each site to its cell (not timed).
    tree = STRtree(cells)
    index = {id(c): i for i, c in enumerate(cells)}
    by_label = {}
    for x, y, label in sites:
        p = Point(x, y)
        cell = next(c for c in tree.query(p) if c.contains(p))
        by_label.setdefault(label, []).append(cells[index[id(cell)]])
    t1 = time.process_time()
    regions = [unary_union(group).intersection(clip) for group in by_label.values()]
    t = t_cells + time.process_time() - t1
    print("voronoi %.4f %d" % (t, len(regions)))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"build": cmd_build, "queries": cmd_queries, "voronoi": cmd_voronoi}[cmd](*args)
