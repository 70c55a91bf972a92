# The borders of a printed PDF's tables judged against the rows they frame.
# Qt draws a box's border (a table's, a cell's) as four filled rectangles:
# its left and right edges the box's height, its top and bottom edges
# between them. The PDF's drawing commands (PyMuPDF) give every such
# rectangle of the colour given, also where the sheet's clip hides it;
# drawn by MuPDF, the sheet tells which parts show. A box whose top edge
# shows on a sheet while the box runs on past that sheet's end, with no
# word of it shown on the sheet, left its top border behind: its first row
# begins the next sheet without it. Likewise a box whose bottom edge shows
# on a sheet it began before, without a word of it there, took its bottom
# border away from its rows. Prints the number of sheets, how many top and
# bottom borders stand apart from their rows, and the first sheets of each
# ("-" for none), e.g. "20 0 0 - -".
import sys

import fitz
import numpy

pdf, kolor = sys.argv[1], tuple(int(sys.argv[2][i:i + 2], 16) / 255 for i in (0, 2, 4))
# Each sheet drawn once, without smoothing, fine enough that a border of a
# pixel of the page (0.75 point, or half of that on a page shrunk onto the
# sheet) covers the centre of a pixel of the drawing: a point of a border
# shows where the drawing has ink there, apart from the border beside it.
SKALA = 200 / 72
fitz.TOOLS.set_aa_level(0)


def ten_kolor(c):
    return c is not None and all(abs(a - b) < 0.02 for a, b in zip(c, kolor))


gorne, dolne = [], []
dokument = fitz.open(pdf)
for numer, strona in enumerate(dokument, 1):
    obraz = strona.get_pixmap(matrix=fitz.Matrix(SKALA, SKALA), colorspace=fitz.csGRAY, alpha=False)
    piksele = numpy.frombuffer(obraz.samples, dtype=numpy.uint8).reshape(obraz.height, obraz.width)

    def widac(x, y):
        i, j = int(y * SKALA), int(x * SKALA)
        return 0 <= i < obraz.height and 0 <= j < obraz.width and piksele[i, j] < 235

    # The words the sheet shows: the PDF may hold words its clip hides.
    def tusz(w):
        i0, i1 = max(0, int(w[1] * SKALA)), min(obraz.height, int(w[3] * SKALA) + 1)
        j0, j1 = max(0, int(w[0] * SKALA)), min(obraz.width, int(w[2] * SKALA) + 1)
        return i0 < i1 and j0 < j1 and piksele[i0:i1, j0:j1].min() < 128

    slowa = [w for w in strona.get_text('words') if tusz(w)]

    def slowo_w(x0, x1, y0, y1):
        return any(w[0] >= x0 - 1 and w[2] <= x1 + 1 and w[1] >= y0 - 1 and w[3] <= y1 + 1 for w in slowa)

    prostokaty = [it[1] for d in strona.get_drawings() if ten_kolor(d.get('fill'))
                  for it in d['items'] if it[0] == 're']
    poziome = [r for r in prostokaty if r.width > 3 * r.height]
    pionowe = [r for r in prostokaty if r.height > 3 * r.width]
    for h in poziome:
        if not strona.rect.intersects(h) or not widac((h.x0 + h.x1) / 2, (h.y0 + h.y1) / 2):
            continue
        # The box's left edge: from the top edge down, or up to the bottom
        # edge; whether its far end shows tells whether the box ends on the
        # sheet.
        for v in pionowe:
            if abs(v.x1 - h.x0) > 0.1:
                continue
            x = (v.x0 + v.x1) / 2
            if abs(v.y0 - h.y0) < 0.1 and v.y1 > h.y1 + 0.5:
                if not widac(x, v.y1 - 0.2) and not slowo_w(h.x0, h.x1, h.y1, v.y1):
                    gorne.append(numer)
                break
            if abs(v.y1 - h.y1) < 0.1 and v.y0 < h.y0 - 0.5:
                if not widac(x, v.y0 + 0.2) and not slowo_w(h.x0, h.x1, v.y0, h.y0):
                    dolne.append(numer)
                break


def pierwsze(arkusze):
    return ','.join(map(str, sorted(set(arkusze))[:8])) or '-'


print(len(dokument), len(gorne), len(dolne), pierwsze(gorne), pierwsze(dolne))
