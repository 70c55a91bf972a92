# The region that a set of rings encloses by the even-odd rule, however the
# rings cross themselves and each other: the rings' outlines are noded
# together (shapely's unary_union of their boundaries), cut into faces
# (polygonize), and each face is kept when a point inside it lies inside an
# odd number of the rings. The topology tests judge the engine on invalid
# operands by it.
#
# Rings are written "x y,x y,...", several joined by ';' (no closing point
# needed; one is dropped when present).
from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union


def read_rings(text):
    rings = []
    for part in text.split(';'):
        if not part:
            continue
        ring = [tuple(float(v) for v in point.split()) for point in part.split(',')]
        if len(ring) > 1 and ring[0] == ring[-1]:
            ring.pop()
        rings.append(ring)
    return rings


def inside(rings, point):
    x, y = point
    odd = False
    for ring in rings:
        n = len(ring)
        for i in range(n):
            (ax, ay), (bx, by) = ring[i], ring[(i + 1) % n]
            if (ay <= y) != (by <= y) and ax + (y - ay) * (bx - ax) / (by - ay) > x:
                odd = not odd
    return odd


def even_odd(rings):
    rings = [r for r in rings if len(r) >= 3]
    if not rings:
        return Polygon()
    outlines = unary_union([LineString(r + [r[0]]) for r in rings])
    faces = [f for f in polygonize(outlines) if inside(rings, f.representative_point().coords[0])]
    return unary_union(faces) if faces else Polygon()


def overlay(a, b, operation):
    if operation == 0:
        return a.union(b)
    if operation == 1:
        return a.intersection(b)
    if operation == 2:
        return a.difference(b)
    return a.symmetric_difference(b)
