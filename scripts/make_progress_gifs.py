#!/usr/bin/python3
"""Draws the six animations of the progress window into shell/resources/.

Loading, drawing and computing, each as a looping animation (an operation of
unknown length) and as a stepped one of 21 frames, frame n standing for n * 5
percent done. Only the stepped ones have a progress bar: a bar that never
fills would look stuck; the looping ones leave its place to the window's
line on Esc. The pictures are the project's own and the output is the same
on every run; rerun this after changing it and commit the GIF files.
Needs python3-pil.
"""
import math
import os

from PIL import Image, ImageDraw

W, H = 250, 283
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "resources")

# Index 0 is the window's grey, made transparent.
PALETTE = [
    (192, 192, 192),  # 0 transparent
    (31, 59, 115),    # 1 dark blue
    (94, 146, 219),   # 2 light blue
    (240, 142, 34),   # 3 orange
    (70, 70, 70),     # 4 dark grey
    (255, 255, 255),  # 5 white
    (215, 222, 232),  # 6 pale blue-grey
    (62, 160, 86),    # 7 green
]
STEPS = 21
LOOP = 12


def new_frame():
    image = Image.new("P", (W, H), 0)
    flat = [c for rgb in PALETTE for c in rgb]
    image.putpalette(flat + [0] * (768 - len(flat)))
    return image, ImageDraw.Draw(image)


def card(draw):
    """The rounded card every picture stands on."""
    draw.rounded_rectangle((10, 10, W - 11, H - 11), radius=18, fill=5, outline=1, width=3)


def bar(draw, fraction):
    """A progress bar at the bottom of the card."""
    x0, y0, x1, y1 = 35, H - 55, W - 36, H - 35
    draw.rectangle((x0, y0, x1, y1), fill=6, outline=1, width=2)
    if fraction > 0:
        draw.rectangle((x0 + 3, y0 + 3, x0 + 3 + round((x1 - x0 - 6) * fraction), y1 - 3), fill=3)


def dots(draw, lit, count=LOOP, cx=W // 2, cy=125, r=62):
    """A ring of dots; lit(i) gives the colour of dot i."""
    for i in range(count):
        a = 2 * math.pi * i / count - math.pi / 2
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        draw.ellipse((x - 9, y - 9, x + 9, y + 9), fill=lit(i))


def sheets(draw):
    """Three stacked map sheets: a layer being read."""
    for k, colour in enumerate((6, 2, 1)):
        dx = 14 * k
        draw.polygon([(90 + dx, 100 + dx), (150 + dx, 100 + dx), (160 + dx, 130 + dx), (100 + dx, 130 + dx)],
                     fill=colour, outline=4)


def loading(fraction=None, phase=0):
    image, draw = new_frame()
    card(draw)
    sheets(draw)
    if fraction is None:
        dots(draw, lambda i: 3 if i == phase else (2 if (i - phase) % LOOP > LOOP - 4 else 6))
    else:
        done = round(fraction * LOOP)
        dots(draw, lambda i: 3 if i < done else 6)
        bar(draw, fraction)
    return image


PATH = [(55, 180), (85, 120), (115, 150), (150, 75), (185, 115), (200, 60)]


def along(path, fraction):
    """The part of a polyline up to a fraction of its length."""
    lengths = [math.dist(a, b) for a, b in zip(path, path[1:])]
    left = sum(lengths) * fraction
    out = [path[0]]
    for (a, b), length in zip(zip(path, path[1:]), lengths):
        if left >= length:
            out.append(b)
            left -= length
            continue
        t = left / length if length else 0
        out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
        break
    return out


def drawing(fraction=None, phase=0):
    image, draw = new_frame()
    card(draw)
    draw.rectangle((40, 40, W - 41, 200), fill=6, outline=4, width=2)
    f = fraction if fraction is not None else (phase + 1) / LOOP
    line = along(PATH, f)
    if len(line) > 1:
        draw.line(line, fill=1, width=6, joint="curve")
    tip = line[-1]
    # The pencil, its point on the end of the line.
    draw.polygon([tip, (tip[0] + 10, tip[1] - 22), (tip[0] + 22, tip[1] - 12)], fill=3, outline=4)
    draw.line([(tip[0] + 16, tip[1] - 17), (tip[0] + 40, tip[1] - 45)], fill=4, width=12)
    if fraction is not None:
        bar(draw, fraction)
    return image


def computing(fraction=None, phase=0):
    image, draw = new_frame()
    card(draw)
    heights = [0.35, 0.8, 0.55, 1.0, 0.65]
    for k, h in enumerate(heights):
        x0 = 45 + k * 34
        if fraction is None:
            wave = 0.5 + 0.5 * math.sin(2 * math.pi * (phase / LOOP) + k * 1.1)
            level = 0.25 + 0.75 * wave * h
        else:
            level = h * fraction
        top = 195 - round(140 * level)
        draw.rectangle((x0, 55, x0 + 24, 195), fill=6)
        if level > 0:
            draw.rectangle((x0, top, x0 + 24, 195), fill=7 if k % 2 else 2, outline=1)
    draw.line([(38, 196), (W - 38, 196)], fill=4, width=3)
    if fraction is not None:
        bar(draw, fraction)
    return image


def save(name, frames, duration):
    path = os.path.join(OUT, name)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=duration, loop=0,
                   transparency=0, disposal=2, optimize=False)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, picture in (("ladowanie", loading), ("rysowanie", drawing), ("obliczanie", computing)):
        save(name + "_petla.gif", [picture(None, p) for p in range(LOOP)], 90)
        save(name + "_kroki.gif", [picture(n / (STEPS - 1)) for n in range(STEPS)], 100)


if __name__ == "__main__":
    main()
