"""shapely's unary_union of the polygons of a shapefile, read by pyshp: the
least of `runs` timings of the union alone, in seconds, and its area."""
import sys
import time

import shapefile
from shapely.geometry import shape
from shapely.ops import unary_union

path, runs = sys.argv[1], int(sys.argv[2])
polygons = [shape(s.__geo_interface__) for s in shapefile.Reader(path).shapes()]
best, area = 1e9, 0.0
for _ in range(runs):
    start = time.perf_counter()
    u = unary_union(polygons)
    best = min(best, time.perf_counter() - start)
    area = u.area
print("%.9f %.6f" % (best, area))
