# The values of field `pole` of the shapefile's records (all of them, or as
# many first ones as the fifth argument says) in the PDF's text (pdftotext
# -raw): each record's "value=times", then how many of the records are
# found one after another in the layer's order. `slowa` takes the text's
# words; otherwise its white space is left out, so that a value wrapped in
# a narrow cell still reads whole.
import re, subprocess, sys
import shapefile
shp, pole, pdf, slowa = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == 'slowa'
wartosci = [str(r[pole]).strip() for r in shapefile.Reader(shp).records()]
if len(sys.argv) > 5 and sys.argv[5]:
    wartosci = wartosci[:int(sys.argv[5])]
tekst = subprocess.run(['pdftotext', '-raw', '-enc', 'UTF-8', pdf, '-'], check=True,
                       capture_output=True).stdout.decode('utf-8')
if slowa:
    tekst = tekst.split()
    ile = lambda w: tekst.count(w)
    def znajdz(w, od):
        try:
            return tekst.index(w, od) + 1
        except ValueError:
            return -1
else:
    tekst = re.sub(r'\s+', '', tekst)
    wartosci = [w.replace(' ', '') for w in wartosci]
    ile = lambda w: tekst.count(w)
    znajdz = lambda w, od: -1 if tekst.find(w, od) < 0 else tekst.find(w, od) + len(w)
po_kolei, gdzie = 0, 0
for w in wartosci:
    gdzie = znajdz(w, gdzie)
    if gdzie < 0:
        break
    po_kolei += 1
print(' '.join('%s=%d' % (w.replace(' ', '_'), ile(w)) for w in wartosci), po_kolei)
