"""The selection benchmark's anchor: shapely's answer to the same searches.

usage: selection_reference.py SHAPEFILE SEARCHES
SEARCHES holds one WKT search shape a line. The shapefile is read with
pyshp and its polygons put into an STRtree (neither timed); then, for each
search, tree.query followed by a prepared intersects on each candidate is
timed in processor time, best of five. Prints one line a search: seconds
and hits.
"""
import sys
import time

import shapefile
from shapely import wkt
from shapely.geometry import Polygon
from shapely.prepared import prep
from shapely.strtree import STRtree

RUNS = 5


def main():
    reader = shapefile.Reader(sys.argv[1])
    polygons = [Polygon(s.points) for s in reader.iterShapes()]
    tree = STRtree(polygons)
    with open(sys.argv[2]) as f:
        searches = [wkt.loads(line) for line in f if line.strip()]
    for search in searches:
        best, hits = float("inf"), 0
        for _ in range(RUNS):
            start = time.process_time()
            prepared = prep(search)
            hits = sum(1 for p in tree.query(search) if prepared.intersects(p))
            best = min(best, time.process_time() - start)
        print("%.9f %d" % (best, hits))


if __name__ == "__main__":
    main()
