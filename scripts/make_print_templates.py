#!/usr/bin/env python3
"""Writes the shipped print templates into data/Szablony (or the folder
given): map pages, data pages, map-and-data pages and the page of the
current view, in CP1250 with a windows-1250 declaration, inside the HTML
that QTextDocument lays out, and the templates' own picture. The output is
committed; a test runs this again and compares the bytes."""
import os
import struct
import sys
import zlib

# The footer every template carries once; the program's print window finds
# it by this text (kStopkaSzablonu in printing/print_layout.cpp).
STOPKA = ('<!-- stopka GEVRA --><p align="right"><font size="1" color="#808080">'
          'Wydrukowano programem GEVRA</font></p><!-- /stopka GEVRA -->')

# Usable page widths in pixels at 96 dpi (A4 less 10 mm margins), and the
# height left for maps after the title, legend and page number.
SZEROKOSC = {'pion': 680, 'poziom': 980}
WYSOKOSC_MAP = {'pion': 520, 'poziom': 520}
# Landscape pages put the legend beside the maps, in a column this wide.
LEGENDA_OBOK = 200


def naglowek(tytul_okna):
    return ('<html>\n<head>\n'
            '<meta http-equiv="Content-Type" content="text/html; charset=windows-1250">\n'
            '<title>%s</title>\n</head>\n<body bgcolor="#FFFFFF">\n' % tytul_okna)


def stopka():
    return STOPKA + '\n</body>\n</html>\n'


def logo_i_tytul(w):
    return ('<table width="%d" border="0" cellspacing="0" cellpadding="2">\n'
            '<tr><td width="40" valign="middle"><img src="logo.png" width="32" height="32" align="left"></td>\n'
            '<td valign="middle"><!--#GEVRA_TYTUL tekst=\'Wydruk raportu: mapa ludności\' czcionka=\'Verdana\' rozmiar=20 '
            'kolor=1F3864 pogrubienie=T wyrownanie=center GEVRA_TYTUL--></td></tr>\n</table>\n' % w)


def legenda_i_numer(w):
    return ('<table width="%d" border="0" cellspacing="0" cellpadding="2">\n'
            '<tr><td valign="top"><!--#GEVRA_LEGENDA szerokoscbloku=%d GEVRA_LEGENDA--></td></tr>\n'
            '<tr><td><!--#GEVRA_NUMERSTRONY format=\'Strona %%Nr1 z %%NrN\' czcionka=\'Verdana\' rozmiar=10 '
            'kolor=404040 wyrownanie=right GEVRA_NUMERSTRONY--></td></tr>\n</table>\n' % (w, w - 4))


def numer(w):
    return ('<table width="%d" border="0" cellspacing="0" cellpadding="2">\n'
            '<tr><td><!--#GEVRA_NUMERSTRONY format=\'Strona %%Nr1 z %%NrN\' czcionka=\'Verdana\' rozmiar=10 '
            'kolor=404040 wyrownanie=right GEVRA_NUMERSTRONY--></td></tr>\n</table>\n' % w)


def styl_tabeli():
    return ('ramkarozmiar=1 ramkakolor=808080 ramkastyl=solid '
            'naglowekkolortla=D9E2F3 naglowekczcionka=\'Verdana\' naglowekrozmiar=11 naglowekkolor=000000 '
            'naglowekpogrubienie=T naglowekwyrownanie=center '
            'linia1kolortla=FFFFFF linia1czcionka=\'Verdana\' linia1rozmiar=10 linia1kolor=000000 linia1wyrownanie=left '
            'linia2kolortla=F2F2F2 linia2czcionka=\'Verdana\' linia2rozmiar=10 linia2kolor=000000 linia2wyrownanie=left')


def dane(szerokosc, kierunek):
    return ('<!--#GEVRA_DANE szerokosc=%d kierunekkolumn=%s %s GEVRA_DANE-->'
            % (szerokosc, kierunek, styl_tabeli()))


def mapa(szerokosc, wysokosc):
    return ('<!--#GEVRA_MAPA szerokosc=%d wysokosc=%d wyrownanie=center GEVRA_MAPA-->' % (szerokosc, wysokosc))


OPIS = ('<!--#GEVRA_OPISMAP opis=\'\' czcionka=\'Verdana\' rozmiar=11 kolor=000000 '
        'wyrownanie=center GEVRA_OPISMAP-->')


def z_legenda(tresc, orientacja):
    """The page's content with the legend under it (portrait) or beside it
    (landscape), then the page number."""
    w = SZEROKOSC[orientacja]
    if orientacja == 'pion':
        return tresc + legenda_i_numer(w)
    return ('<table width="%d" border="0" cellspacing="0" cellpadding="0">\n'
            '<tr><td width="%d" valign="top">%s</td><td width="%d" valign="top">'
            '<!--#GEVRA_LEGENDA szerokoscbloku=%d GEVRA_LEGENDA--></td></tr>\n</table>\n'
            % (w, w - LEGENDA_OBOK, tresc, LEGENDA_OBOK, LEGENDA_OBOK - 4)) + numer(w)


def szerokosc_tresci(orientacja):
    return SZEROKOSC[orientacja] - (0 if orientacja == 'pion' else LEGENDA_OBOK)


def strona_map(wiersze, kolumny, orientacja):
    w = szerokosc_tresci(orientacja)
    odstep = 8
    szer = (w - odstep * (kolumny - 1)) // kolumny
    wys = (WYSOKOSC_MAP[orientacja] - 24 * wiersze) // wiersze
    t = '<table width="%d" border="0" cellspacing="0" cellpadding="0">\n' % w
    for _ in range(wiersze):
        t += '<tr>'
        for k in range(kolumny):
            if k:
                t += '<td width="%d">&nbsp;</td>' % odstep
            t += '<td width="%d" valign="top" align="center">%s<br>%s</td>' % (szer, mapa(szer, wys), OPIS)
        t += '</tr>\n'
    t += '</table>\n'
    return (naglowek('Mapy %dx%d' % (wiersze, kolumny)) + logo_i_tytul(SZEROKOSC[orientacja]) +
            z_legenda(t, orientacja) + stopka())


def strona_danych(kierunek, orientacja):
    w = SZEROKOSC[orientacja]
    t = naglowek('Dane') + logo_i_tytul(w)
    t += '<table width="%d" border="0" cellspacing="0" cellpadding="0">\n<tr><td valign="top">%s</td></tr>\n</table>\n' % (
        w, dane(w, kierunek))
    return t + numer(w) + stopka()


def strona_map_i_danych(grupa, lp, kierunek, orientacja):
    w = szerokosc_tresci(orientacja)
    if grupa:
        if lp:
            # Data to the right of each map, one map a row: the map width
            # is given, as the block works its arithmetic out before it
            # reads the placement.
            dane_w = w * 2 // 5
            blok = ('<!--#GEVRA_BLOKMAP szerokoscbloku=%d iloscmap=1 szerokoscmapy=%d wysokoscmapy=%d opismapy=T '
                    'danemapy=T daneszerokosc=%d danepolozenie=prawo danekierunekkolumn=%s %s GEVRA_BLOKMAP-->'
                    % (w, w - 6 - dane_w, 200, dane_w, kierunek, styl_tabeli()))
        else:
            blok = ('<!--#GEVRA_BLOKMAP szerokoscbloku=%d iloscmap=2 wysokoscmapy=%d opismapy=T danemapy=T '
                    'daneszerokosc=%d danepolozenie=pod danekierunekkolumn=%s %s GEVRA_BLOKMAP-->'
                    % (w, 200, w // 2 - 6, kierunek, styl_tabeli()))
        t = ('<table width="%d" border="0" cellspacing="0" cellpadding="0">\n<tr><td valign="top">%s</td></tr>\n'
             '</table>\n' % (w, blok))
    else:
        wys = WYSOKOSC_MAP[orientacja] // 2
        if lp:
            szer = w * 3 // 5
            t = ('<table width="%d" border="0" cellspacing="0" cellpadding="0">\n'
                 '<tr><td width="%d" valign="top" align="center">%s<br>%s</td><td width="8">&nbsp;</td>'
                 '<td width="%d" valign="top">%s</td></tr>\n</table>\n'
                 % (w, szer, mapa(szer, wys), OPIS, w - szer - 8, dane(w - szer - 8, kierunek)))
        else:
            t = ('<table width="%d" border="0" cellspacing="0" cellpadding="0">\n'
                 '<tr><td valign="top" align="center">%s<br>%s</td></tr>\n'
                 '<tr><td height="10">&nbsp;</td></tr>\n'
                 '<tr><td valign="top">%s</td></tr>\n</table>\n'
                 % (w, mapa(w, wys), OPIS, dane(w, kierunek)))
    return naglowek('Mapy i dane') + logo_i_tytul(SZEROKOSC[orientacja]) + z_legenda(t, orientacja) + stopka()


def strona_widoku(orientacja):
    w = szerokosc_tresci(orientacja)
    t = ('<table width="%d" border="0" cellspacing="0" cellpadding="0">\n'
         '<tr><td valign="top" align="center">%s</td></tr>\n</table>\n' % (w, mapa(w, WYSOKOSC_MAP[orientacja])))
    return naglowek('Widok mapy') + logo_i_tytul(SZEROKOSC[orientacja]) + z_legenda(t, orientacja) + stopka()


def szablony():
    pliki = {}
    for orientacja in ('pion', 'poziom'):
        for wiersze, kolumny in ((1, 1), (1, 2), (2, 1), (2, 2), (3, 3)):
            pliki['mapa_%dx%d_%s.html' % (wiersze, kolumny, orientacja)] = strona_map(wiersze, kolumny, orientacja)
        for kierunek in ('poziom', 'pion'):
            pliki['dane_kolumny%s_%s.html' % (kierunek, orientacja)] = strona_danych(kierunek, orientacja)
    for indeks in range(16):
        grupa = indeks & 1
        lp = indeks & 4
        kierunek = 'pion' if indeks & 2 else 'poziom'
        orientacja = 'poziom' if indeks & 8 else 'pion'
        nazwa = 'mapa_dane_%s%s_kolumny%s_%s.html' % ('grupa_' if grupa else '', 'lp' if lp else 'gd', kierunek,
                                                     orientacja)
        pliki[nazwa] = strona_map_i_danych(grupa, lp, kierunek, orientacja)
    pliki['inny_01.html'] = strona_widoku('pion')
    return pliki


def png(szerokosc, wysokosc, piksel):
    wiersze = b''.join(b'\x00' + b''.join(bytes(piksel(x, y)) for x in range(szerokosc)) for y in range(wysokosc))

    def kawalek(rodzaj, dane):
        return struct.pack('>I', len(dane)) + rodzaj + dane + struct.pack('>I', zlib.crc32(rodzaj + dane) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + kawalek(b'IHDR', struct.pack('>IIBBBBB', szerokosc, wysokosc, 8, 2, 0, 0, 0)) +
            kawalek(b'IDAT', zlib.compress(wiersze, 9)) + kawalek(b'IEND', b''))


def logo():
    # A globe of the program's own: a blue disc with a meridian and an
    # equator, on white.
    def piksel(x, y):
        dx, dy = x - 15.5, y - 15.5
        r = (dx * dx + dy * dy) ** 0.5
        if r > 15:
            return (255, 255, 255)
        if abs(dx) < 1 or abs(dy) < 1 or abs(r - 14.5) < 0.8:
            return (255, 255, 255) if r < 14 else (31, 56, 100)
        return (46, 117, 182)
    return png(32, 32, piksel)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'Szablony')
    os.makedirs(folder, exist_ok=True)
    for nazwa, tekst in sorted(szablony().items()):
        with open(os.path.join(folder, nazwa), 'wb') as plik:
            plik.write(tekst.encode('cp1250'))
    with open(os.path.join(folder, 'logo.png'), 'wb') as plik:
        plik.write(logo())


if __name__ == '__main__':
    main()
