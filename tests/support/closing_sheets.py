# The sheets of a printed PDF judged against the page's closing: the texts
# given after the PDF (its page number, the templates' footer) are found
# as runs of words in each sheet's text (pdftotext -bbox), and a sheet
# whose ink (pdftoppm, 30 dpi, darker than light grey) lies wholly inside
# those words' boxes holds nothing else. Prints the number of sheets, how
# many hold the closing alone (or nothing), the first of them ("-" for
# none), and how often each closing text is printed in the whole PDF, e.g.
# "21 1 21 1 1".
import glob
import html
import os
import re
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

pdf, zamkniecie = sys.argv[1], [t.split() for t in sys.argv[2:]]
bbox = subprocess.run(['pdftotext', '-bbox', '-enc', 'UTF-8', pdf, '-'], check=True,
                      capture_output=True).stdout.decode('utf-8')
strony = re.findall(r'<page width="([0-9.]+)" height="([0-9.]+)">(.*?)</page>', bbox, re.S)
ile = [0] * len(zamkniecie)
same = []
with tempfile.TemporaryDirectory() as folder:
    subprocess.run(['pdftoppm', '-r', '30', '-gray', pdf, os.path.join(folder, 's')], check=True)
    obrazy = sorted(glob.glob(os.path.join(folder, 's-*.pgm')), key=lambda p: int(re.search(r'-([0-9]+)\.pgm$', p).group(1)))
    for numer, ((szer, wys, tresc), plik) in enumerate(zip(strony, obrazy), 1):
        slowa = [(html.unescape(s), tuple(float(v) for v in box))
                 for *box, s in re.findall(r'xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<', tresc)]
        w = [s for s, _ in slowa]
        nasze = [False] * len(w)
        for k, t in enumerate(zamkniecie):
            i = 0
            while i + len(t) <= len(w):
                if w[i:i + len(t)] == t and not any(nasze[i:i + len(t)]):
                    ile[k] += 1
                    nasze[i:i + len(t)] = [True] * len(t)
                    i += len(t)
                else:
                    i += 1
        piksele = numpy.asarray(Image.open(plik)).astype(int) < 200
        skala = piksele.shape[1] / float(szer)
        for n, (_, (x0, y0, x1, y1)) in zip(nasze, slowa):
            if n:
                piksele[max(0, int(y0 * skala) - 1):int(y1 * skala) + 2, max(0, int(x0 * skala) - 1):int(x1 * skala) + 2] = False
        if not piksele.any():
            same.append(numer)
print(len(strony), len(same), ','.join(map(str, same[:8])) or '-', *ile)
