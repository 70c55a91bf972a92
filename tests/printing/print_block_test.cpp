// The block of maps: its arithmetic against Python's round (halves to
// even), the nested marker texts to the byte and read back through the
// reader, both layouts, and the maps-per-row bound.
#include "printing/print_object_set.h"

#include "printing/print_markers.h"
#include "tests/printing/print_fixture.h"

namespace {

// Keywords come back in the order ZnajdzZnaczniki lists the markers, repeats kept, so that Ile can
// count how many times a block wrote each one.
std::vector<std::string> Slowa(const std::string& html)
{
    std::vector<std::string> s;
    for (const TZnacznikWydruku& z : ZnajdzZnaczniki(html))
        s.push_back(z.Slowo);
    return s;
}

int Ile(const std::vector<std::string>& slowa, const std::string& slowo)
{
    return static_cast<int>(std::count(slowa.begin(), slowa.end(), slowo));
}

// One loop fills two texts in step: a line of input for Python and a line with our result for the
// same numbers. Python then runs once for all 180 combinations, and the outputs are compared as
// whole texts, so both sides must write lines in the same order and form. A half shows at width
// 601 with two maps: 300.5 rounds to 300, giving maps of 294 and a gap of 13, where rounding up
// would give 295 and 11.
TEST(PrintBlock, PrzeliczHalvesToEvenAsPythonRounds)
{
    std::string wejscie;
    std::string nasze;
    // Small widths with many maps and wide tables go below zero: 100 wide, 7 maps, table 75,
    // placement 3 gives a map width of -73 and a gap of 7. The results must match there too, so a
    // lower limit put into the arithmetic would fail this test.
    for (int w : {100, 333, 500, 600, 601, 1000})
        for (int n : {1, 2, 3, 4, 7})
            for (int t : {0, 50, 75})
                for (int polozenie : {1, 3}) {
                    TBlokWydruk b;
                    b.Tabela().SetSzerokosc(t);
                    b.SetPolozenieDanych(static_cast<std::uint8_t>(polozenie));
                    b.SetSzerokoscBloku(w);
                    b.SetIloscMap(n);
                    // Called after every setter, so the result rests on the final values and not
                    // on the order they were set in.
                    b.Przelicz();
                    wejscie += std::to_string(w) + " " + std::to_string(n) + " " + std::to_string(t) + " " +
                               std::to_string(polozenie) + "\n";
                    nasze += std::to_string(b.SzerokoscMapy()) + " " + std::to_string(b.Odstep()) + "\n";
                }
    // The script is the reference for the arithmetic. One map a row is a case of its own because
    // the gap is otherwise divided by n - 1, which would be zero.
    EXPECT_EQ(nasze, printtest::PythonZWejsciem(
                         "import sys\n"
                         "for l in sys.stdin:\n"
                         "    w, n, t, p = map(int, l.split())\n"
                         "    obok = p in (2, 3)\n"
                         "    if n == 1: m, g = w, (20 if obok else 0)\n"
                         "    elif obok:\n"
                         "        m = round((w - (t + 6) * n) / n) - 6; g = round((w - (m + 6 + t) * n) / (n - 1))\n"
                         "    else:\n"
                         "        m = round(w / n) - 6; g = round((w - m * n) / (n - 1))\n"
                         "    print(m, g)\n",
                         wejscie));
    // Przelicz is not called here: the width and gap must be up to date after the setters alone.
    // 600 / 3 - 6 = 194, and the 18 pixels left over make two gaps of 9.
    TBlokWydruk b;
    b.SetSzerokoscBloku(600);
    b.SetIloscMap(3);
    EXPECT_EQ(b.SzerokoscMapy(), 194);
    EXPECT_EQ(b.Odstep(), 9);
}

TEST(PrintBlock, NestedMarkerTextsToTheByte)
{
    TBlokWydruk b;
    b.SetSzerokoscMapy(200);
    b.SetWysokoscMapy(150);
    EXPECT_EQ(b.ZnacznikMapy(), "<!--#GEVRA_MAPA szerokosc=200 wysokosc=150 wyrownanie=center GEVRA_MAPA-->");
    EXPECT_EQ(TBlokWydruk::ZnacznikOpisu(),
              "<!--#GEVRA_OPISMAP opis='' czcionka='Verdana' rozmiar=14 kolor=000000 pogrubienie=N kursywa=N "
              "podkreslenie=N wyrownanie=center GEVRA_OPISMAP-->");
    TDaneWydruk& t = b.Tabela();
    t.SetSzerokosc(180);
    t.SetKierunekKolumn(1);
    t.SetGruboscRamki(2);
    // Colours hold red in the lowest byte while the marker writes red first, so 0x0080FF comes out
    // as FF8000, and 0xEEDDCC below as CCDDEE.
    t.SetKolorRamki(0x0080FF);
    t.SetStylRamki(7);
    // Both kinds of quote are in the name because the marker puts the value in single quotes:
    // unescaped, the apostrophe would end it early.
    t.StylNaglowka().SetCzcionka("O'Brien \"Sans\"");
    t.StylNaglowka().SetStyl(stPogrubienie);
    // Alignment 0 has no word of its own and is written as an empty value; this is what the
    // reading back below relies on.
    t.StylNaglowka().SetWyrownanieWiersza(0);
    t.StylLinii1().SetWyrownanieWiersza(3);
    t.StylLinii1().SetStyl(stPodkreslenie);
    t.StylLinii2().SetKolorTla(0xEEDDCC);
    const std::string znacznik = b.ZnacznikDanych();
    EXPECT_EQ(znacznik,
              "<!--#GEVRA_DANE szerokosc=180 kierunekkolumn=pion ramkarozmiar=2 ramkakolor=FF8000 ramkastyl=ride "
              "naglowekkolortla=FFFFFF naglowekczcionka='O&#39;Brien &quot;Sans&quot;' naglowekrozmiar=10 "
              "naglowekkolor=000000 naglowekpogrubienie=T naglowekkursywa=N naglowekpodkreslenie=N "
              "naglowekwyrownanie='' "
              "linia1kolortla=FFFFFF linia1czcionka='Verdana' linia1rozmiar=10 linia1kolor=000000 "
              "linia1pogrubienie=N linia1kursywa=N linia1podkreslenie=T linia1wyrownanie=right "
              "linia2kolortla=CCDDEE linia2czcionka='Verdana' linia2rozmiar=10 linia2kolor=000000 "
              "linia2pogrubienie=N linia2kursywa=N linia2podkreslenie=N linia2wyrownanie=left GEVRA_DANE-->");
    // Read back through the reader into a table of the set, it is the same
    // table again.
    const auto znalezione = ZnajdzZnaczniki(znacznik);
    // Must stop the test on failure, since the first marker is used by index just below.
    ASSERT_EQ(znalezione.size(), 1u);
    TProblemyWydruku problemy("t");
    TObiektyWydruk obiekty;
    // Only the attributes matter here, so the generated text is dropped; the table built from them
    // is looked up as the first item of Tabele.
    obiekty.GenerujDane(TAtrybutyZnacznika("GEVRA_DANE", znalezione[0].Atrybuty, &problemy), nullptr, 0, -1, "");
    TDaneWydruk& r = *obiekty.Tabele->Items(0);
    EXPECT_EQ(r.StylRamki(), 7);
    EXPECT_EQ(r.KierunekKolumn(), 1);
    EXPECT_EQ(r.KolorRamki(), 0x0080FFu);
    EXPECT_EQ(r.StylNaglowka().Czcionka(), "O'Brien \"Sans\"");
    EXPECT_EQ(r.StylNaglowka().WyrownanieWiersza(), 1) << "an empty value leaves the default";
    // The marker carries one frame style, ramkastyl, and none for the heading; the reader must
    // hand the table's style down to it.
    EXPECT_EQ(r.StylNaglowka().StylRamki(), 7);
    EXPECT_EQ(r.StylLinii1().WyrownanieWiersza(), 3);
    EXPECT_EQ(r.StylLinii1().Styl(), stPodkreslenie);
    EXPECT_EQ(r.StylLinii2().KolorTla(), 0xEEDDCCu);
    // The empty alignment must not be reported as a problem either.
    EXPECT_EQ(problemy.Liczba(), 0) << problemy.Tekst();
}

// Reduces a block to one line per table row: each cell's width, its colspan after a colon, then
// its text. Markers are HTML comments, which text_content leaves out, so they are first turned
// into text such as [MAPA], with the six characters of GEVRA_ cut off. Hard spaces are dropped, so
// a spacer cell of width 600 over five columns reads 600:5. The HTML must have a single root
// element, or lxml refuses it.
std::string Struktura(const std::string& html)
{
    return printtest::PythonZWejsciem(
        "import sys, re, lxml.html\n"
        "src = re.sub(r'<!--#(\\w+).*?-->', lambda m: '[' + m.group(1)[6:] + ']', sys.stdin.read())\n"
        "t = lxml.html.fragment_fromstring(src)\n"
        "for tr in t.iter('tr'):\n"
        "    print(' '.join((td.get('width') or '-') + (':' + td.get('colspan') if td.get('colspan') else '') +\n"
        "          td.text_content().replace('\\xa0', '') for td in tr.findall('td')))\n",
        html);
}

TEST(PrintBlock, LayoutsAAndB)
{
    {
        // One map a row at 500: maps 500 wide, no gap, spans of 1.
        TObiektyWydruk o;
        const std::string html = o.GenerujBlokMap(
            TAtrybutyZnacznika("GEVRA_BLOKMAP", {{"szerokoscbloku", "500"}, {"iloscmap", "1"}, {"opismapy", "x"}}), 2);
        // Two objects at one a row give two groups. The value "x" does not switch descriptions on,
        // so no OPISMAP row appears.
        EXPECT_EQ(Struktura(html), "500[MAPA]\n500:1\n500[MAPA]\n500:1\n");
        // Struktura shows nothing of the table's own tag, so its attributes are checked here;
        // rfind from position 0 tests that the text starts with them.
        EXPECT_EQ(html.rfind("<table width=\"500\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr valign=", 0),
                  0u);
    }
    {
        // Layout A with descriptions and data; five objects three a row give
        // two groups, six map markers.
        TObiektyWydruk o;
        const std::string html = o.GenerujBlokMap(TAtrybutyZnacznika("GEVRA_BLOKMAP", {{"szerokoscbloku", "600"},
                                                                                       {"iloscmap", "3"},
                                                                                       {"wysokoscmapy", "120"},
                                                                                       {"opismapy", "T"},
                                                                                       {"danemapy", "T"},
                                                                                       {"daneszerokosc", "190"},
                                                                                       {"danekierunekkolumn", "pion"}}),
                                                  5);
        const auto slowa = Slowa(html);
        EXPECT_EQ(Ile(slowa, "GEVRA_MAPA"), 6);
        EXPECT_EQ(Ile(slowa, "GEVRA_OPISMAP"), 6);
        EXPECT_EQ(Ile(slowa, "GEVRA_DANE"), 6);
        // Three maps of 194 and two gaps of 9 fill the 600, and the spacer row spans those 2 * 3 -
        // 1 = 5 columns. The second group is the same although only two objects are left for it:
        // rows are always filled up.
        const std::string grupa = "194[MAPA] 9 194[MAPA] 9 194[MAPA]\n600:5\n"
                                  "194[OPISMAP] 9 194[OPISMAP] 9 194[OPISMAP]\n600:5\n"
                                  "190[DANE] 9 190[DANE] 9 190[DANE]\n600:5\n";
        EXPECT_EQ(Struktura(html), grupa + grupa);
        // The block's danekierunekkolumn reaches the nested data marker without its "dane" prefix.
        EXPECT_NE(html.find("kierunekkolumn=pion"), std::string::npos);
    }
    {
        // Layout B: a narrow cell and the data after every map; spans 4n-1.
        TObiektyWydruk o;
        // Maps are 600 / 2 - 6 = 294 with a gap of 600 - 2 * 294 = 12; had the placement and the
        // table's 100 been counted in, they would be 188.
        const std::string html = o.GenerujBlokMap(TAtrybutyZnacznika("GEVRA_BLOKMAP", {{"szerokoscbloku", "600"},
                                                                                       {"iloscmap", "2"},
                                                                                       {"opismapy", "T"},
                                                                                       {"danemapy", "T"},
                                                                                       {"daneszerokosc", "100"},
                                                                                       {"danepolozenie", "prawo"}}),
                                                  1);
        // Placement and table width come after the arithmetic (as read):
        // the maps are laid out for "pod" with no table.
        EXPECT_EQ(Struktura(html), "294[MAPA] 6 100[DANE] 12 294[MAPA] 6 100[DANE]\n600:7\n"
                                   "294[OPISMAP] 6 100 12 294[OPISMAP] 6 100\n600:7\n");
    }
    // These two placements produce no block: the result is empty even with three objects to show.
    for (const char* polozenie : {"nad", "lewo"}) {
        TObiektyWydruk o;
        EXPECT_EQ(o.GenerujBlokMap(TAtrybutyZnacznika("GEVRA_BLOKMAP", {{"danepolozenie", polozenie}}), 3), "");
    }
}

TEST(PrintBlock, MapsPerRowAreBoundedAndReported)
{
    // The count is held between 1 and 100, and a value outside is reported once. The block is
    // generated for no objects, yet one full row of markers is still written, which is why the
    // number of GEVRA_MAPA equals the bounded count.
    for (const auto& [tekst, n] : std::vector<std::pair<std::string, int>>{{"0", 1}, {"-5", 1}, {"1000", 100}}) {
        TProblemyWydruku problemy("t");
        TObiektyWydruk o;
        const std::string html =
            o.GenerujBlokMap(TAtrybutyZnacznika("GEVRA_BLOKMAP", {{"iloscmap", tekst}}, &problemy), 0);
        EXPECT_EQ(o.BlokMap->IloscMap(), n) << tekst;
        EXPECT_EQ(Ile(Slowa(html), "GEVRA_MAPA"), n) << tekst;
        EXPECT_EQ(problemy.Liczba(), 1) << tekst;
    }
}

} // namespace
