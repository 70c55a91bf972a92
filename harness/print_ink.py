# Helpers that both the tests and the benchmarks build on; nothing here is
# part of the program.
#
# The ink of a printed PDF as its drawing commands put it on each sheet, read
# by MuPDF (PyMuPDF): what print_check.cpp judges beside pdftotext's words
# and pdftoppm's pixels.
#
# Usage: print_ink.py PDF LEFT TOP RIGHT BOTTOM (the margins in points).
# Prints, for each sheet (numbered from 1):
#   sheet N WIDTH HEIGHT
#   ink N GLYPHS PICTURES PATHS   what of each kind meets the printable area
#   glyph N X0 Y0 X1 Y1 CHAR WORD a glyph whose box (its font's ascent to its
#                                 descent) is not whole inside that area
#   picture N W H X0 Y0 X1 Y1     every picture drawn, with its image's size
#                                 in pixels (what tells the generated
#                                 pictures apart)
# in points from the sheet's top left.
import sys

import fitz


def inside(box, area):
    return box.x0 < area.x1 and box.x1 > area.x0 and box.y0 < area.y1 and box.y1 > area.y0


def main():
    document = fitz.open(sys.argv[1])
    left, top, right, bottom = (float(a) for a in sys.argv[2:6])
    out = []
    for n, page in enumerate(document, start=1):
        sheet = page.rect
        area = fitz.Rect(left, top, sheet.width - right, sheet.height - bottom)
        out.append("sheet %d %.2f %.2f" % (n, sheet.width, sheet.height))
        glyphs = pictures = paths = 0
        # Every glyph, not only those on the paper: text outside the
        # mediabox is text a reader's copy finds all the same.
        text = page.get_text("rawdict", flags=fitz.TEXT_PRESERVE_LIGATURES | fitz.TEXT_PRESERVE_WHITESPACE)
        for block in text["blocks"]:
            for line in block.get("lines", []):
                for span in line["spans"]:
                    chars = span["chars"]
                    # The word each glyph stands in, for the report.
                    words, word = [], []
                    for c in chars:
                        if c["c"].isspace():
                            words.append(word)
                            word = []
                        else:
                            word.append(c)
                    words.append(word)
                    for word in words:
                        name = "".join(c["c"] for c in word)
                        for c in word:
                            box = fitz.Rect(c["bbox"])
                            if inside(box, area):
                                glyphs += 1
                            if not (box.y0 >= area.y0 and box.y1 <= area.y1 and box.x0 >= area.x0 and box.x1 <= area.x1):
                                out.append("glyph %d %.2f %.2f %.2f %.2f %s %s" % (
                                    n, box.x0, box.y0, box.x1, box.y1, c["c"], name))
        for image in page.get_image_info():
            box = fitz.Rect(image["bbox"])
            if inside(box, area):
                pictures += 1
            out.append("picture %d %d %d %.2f %.2f %.2f %.2f" % (
                n, image["width"], image["height"], box.x0, box.y0, box.x1, box.y1))
        # Lines and filled shapes: a table's borders are ink too. White
        # fills paint nothing on paper.
        for kind, box in page.get_bboxlog():
            if kind in ("fill-path", "stroke-path") and inside(fitz.Rect(box), area):
                paths += 1
        out.append("ink %d %d %d %d" % (n, glyphs, pictures, paths))
    sys.stdout.write("\n".join(out) + "\n")


main()
