"""Roads in WGS 84 degrees for the road network's tests, measured on the
ellipsoid by pyproj's Geod (GeographicLib's geodesics), the referee of the
network's lengths and of the zones drawn on such a layer.

usage:
  geographic_roads_oracle.py star OUT.shp LON LAT ROADS LENGTH STEP
      ROADS roads from (LON, LAT) at about equal azimuths, each LENGTH metres
      along the geodesic with a vertex every STEP metres, type "25", and a
      .prj of WGS 84 in degrees; prints "road <uid> <azimuth> <metres>"
  geographic_roads_oracle.py lengths FILE.shp
      "road <uid> <metres>" per record: the sum of its segments' geodesics
  geographic_roads_oracle.py distances LON LAT POINTS.txt
      per line "x y" of degrees: "<metres>" from (LON, LAT)
  geographic_roads_oracle.py probe RINGS.txt LON LAT PROBES.txt
      RINGS.txt: an outline in degrees, one ring per line "x y x y ...";
      PROBES.txt: per line "name azimuth along across": the point ALONG
      metres from (LON, LAT) at the azimuth, then ACROSS metres to its right
      (at a right angle to the geodesic there); prints "name 1|0" whether
      the outline holds it, then "area <m2>" (on the ellipsoid) and
      "farthest <metres>" (the outline's vertex farthest from (LON, LAT))
"""
import sys

import shapefile
from pyproj import Geod
from shapely.geometry import Point, Polygon

GEOD = Geod(ellps="WGS84")
WGS84_PRJ = ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
             'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]')


def cmd_star(out, lon, lat, roads, length, step):
    lon, lat, roads, length, step = float(lon), float(lat), int(roads), float(length), float(step)
    w = shapefile.Writer(out, shapeType=shapefile.POLYLINE)
    w.field("ST_TYPE_1", "C", size=10)
    w.field("DIR", "C", size=2)
    for n in range(roads):
        # Not quite equal turns: buffers of roads at equal turns would meet
        # with corners on corners around the middle.
        azimuth = 360.0 * n / roads + 7.0 + 13.0 * (n % 3)
        line = [[lon, lat]]
        k = 1
        while k * step < length:
            x, y, _ = GEOD.fwd(lon, lat, azimuth, k * step)
            line.append([x, y])
            k += 1
        x, y, _ = GEOD.fwd(lon, lat, azimuth, length)
        line.append([x, y])
        w.line([line])
        w.record("25", "")
        print("road %d %.12f %.6f" % (n + 1, azimuth, length))
    w.close()
    with open(out[:-4] + ".prj", "w") as f:
        f.write(WGS84_PRJ)


def cmd_lengths(path):
    for n, shape in enumerate(shapefile.Reader(path).shapes()):
        total = 0.0
        bounds = list(shape.parts) + [len(shape.points)]
        for p in range(len(shape.parts)):
            pts = shape.points[bounds[p]:bounds[p + 1]]
            for a, b in zip(pts, pts[1:]):
                total += GEOD.inv(a[0], a[1], b[0], b[1])[2]
        print("road %d %.9f" % (n + 1, total))


def cmd_distances(lon, lat, points):
    for line in open(points):
        x, y = map(float, line.split())
        print("%.9f" % GEOD.inv(float(lon), float(lat), x, y)[2])


def cmd_probe(rings, lon, lat, probes):
    lon, lat = float(lon), float(lat)
    geom = None
    vertices = []
    for line in open(rings):
        xy = list(map(float, line.split()))
        pts = list(zip(xy[0::2], xy[1::2]))
        vertices += pts
        ring = Polygon(pts)
        geom = ring if geom is None else geom.symmetric_difference(ring)
    for line in open(probes):
        name, azimuth, along, across = line.split()
        azimuth, along, across = float(azimuth), float(along), float(across)
        x, y, back = GEOD.fwd(lon, lat, azimuth, along)
        if across:
            # back is the azimuth towards the start; the way on is back+180,
            # and its right is a quarter turn further.
            x, y, _ = GEOD.fwd(x, y, back + 180 + 90, across)
        print(name, 1 if geom.contains(Point(x, y)) else 0)
    print("area %.3f" % abs(GEOD.geometry_area_perimeter(geom)[0]))
    print("farthest %.3f" % max(GEOD.inv(lon, lat, x, y)[2] for x, y in vertices))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"star": cmd_star, "lengths": cmd_lengths, "distances": cmd_distances, "probe": cmd_probe}[cmd](*args)
