"""Transforms one point inside each EPSG operation's area with PROJ itself.

Reads EPSG operation codes, one a line; writes for each
"code lon lat lon2 lat2" (degrees, the point and its transform to WGS 84),
or "code error <reason>".
"""
import sys

import pyproj

for line in sys.stdin:
    code = line.strip()
    if not code:
        continue
    try:
        t = pyproj.Transformer.from_pipeline('urn:ogc:def:coordinateOperation:EPSG::' + code)
        west, south, east, north = t.area_of_use.bounds
        if west > east:  # across the antimeridian
            east += 360
        lon = (west + east) / 2
        if lon > 180:
            lon -= 360
        lat = (south + north) / 2
        lat2, lon2 = t.transform(lat, lon)
        print(code, repr(lon), repr(lat), repr(lon2), repr(lat2))
    except Exception as e:  # reported, and failed by the test
        print(code, 'error', str(e).replace('\n', ' '))
