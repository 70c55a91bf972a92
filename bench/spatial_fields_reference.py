"""geopandas beside the spatial fields benchmark (bench/spatial_fields.cpp),
timed in processor time.

usage:
  spatial_fields_reference.py POINTS.shp POLYGONS.shp
      reads both layers (not timed), then times (i) the sum of VAL of the
      points each polygon contains (sjoin "within" + groupby) and (ii) the
      number of the polygon each point lies in (sjoin "within"); prints
      "contains <s> <total>" and "within <s> <matched>"
"""
import sys
import time

import geopandas as gpd


def main(points_path, polygons_path):
    points = gpd.read_file(points_path)
    polygons = gpd.read_file(polygons_path)
    t0 = time.process_time()
    joined = gpd.sjoin(points, polygons, how="inner", predicate="within")
    sums = joined.groupby("index_right")["VAL"].sum()
    polygons["SUMA"] = sums.reindex(polygons.index).fillna(0)
    t = time.process_time() - t0
    print("contains %.4f %.1f" % (t, polygons["SUMA"].sum()))
    t0 = time.process_time()
    joined = gpd.sjoin(points, polygons[["NR", "geometry"]], how="left", predicate="within")
    points["NRP"] = joined.groupby(level=0)["NR"].first()
    t = time.process_time() - t0
    print("within %.4f %d" % (t, int(points["NRP"].notna().sum())))


if __name__ == "__main__":
    main(*sys.argv[1:3])
