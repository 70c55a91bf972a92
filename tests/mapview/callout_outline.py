"""The hover label's callout outline rebuilt from its description, to judge
the pixels the program drew.

usage: callout_outline.py LEFT TOP RIGHT BOTTOM X Y DOWN WIDTH HEIGHT
LEFT..BOTTOM is the row block, (X, Y) the spot, DOWN 1 when the pointer
goes down. Prints one line a sampled pixel: "in X Y" for a pixel inside the
outline but outside the block (where only the white fill shows), "out X Y"
for one outside it; pixels near the outline are left out, since
antialiasing blends them.
"""
import math
import sys

from shapely.geometry import Point, Polygon, box


def arc(left, top, start, sweep, steps=16):
    # Angles turn clockwise on the y-down screen, as the drawing's own.
    cx, cy, r = left + 10, top + 10, 10
    return [(cx + r * math.cos(math.radians(start + sweep * i / steps)),
             cy + r * math.sin(math.radians(start + sweep * i / steps))) for i in range(steps + 1)]


def outline(bl, bt, br, bb, x, y, down):
    L, T, R, B = bl - 8, bt - 8, br + 8, bb + 8
    fifth, fourth = round(L + 5 * (R - L) / 8), round(L + 4 * (R - L) / 8)
    p = arc(R - 20, T, 270, 90) + arc(R - 20, B - 20, 0, 90)
    if down:
        p += [(R - 10, B), (fifth, B), (x, y), (fourth, B), (L + 10, B)]
    p += arc(L, B - 20, 90, 90) + arc(L, T, 180, 90)
    if down:
        p += [(L + 20, T), (R - 10, T)]
    else:
        p += [(L + 10, T), (fourth, T), (x, y), (fifth, T), (R - 10, T)]
    return Polygon(p)


def main():
    bl, bt, br, bb, x, y, down, width, height = (int(v) for v in sys.argv[1:10])
    shape = outline(bl, bt, br, bb, x, y, down)
    block = box(bl - 1, bt - 1, br + 1, bb + 1)
    edge = shape.exterior
    x0, y0, x1, y1 = shape.bounds
    for py in range(max(0, int(y0) - 12), min(height, int(y1) + 12), 2):
        for px in range(max(0, int(x0) - 12), min(width, int(x1) + 12), 2):
            c = Point(px + 0.5, py + 0.5)
            if edge.distance(c) < 2:
                continue
            if shape.contains(c):
                if not block.contains(c):
                    print("in", px, py)
            else:
                print("out", px, py)


if __name__ == "__main__":
    main()
