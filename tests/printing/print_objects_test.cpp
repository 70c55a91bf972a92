// The print objects' fragments to the byte, as lxml and tinycss2 read them:
// texts, the page number, map descriptions, pictures and the legend block;
// the marker readers' locking and defaults; the pictures' files.
#include "printing/print_object_set.h"

#include "model/report/visualisation.h"
#include "printing/print_markers.h"
#include "tests/printing/print_fixture.h"
#include "support/ui/ui_test_app.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

// The fallback families that close each font-family below. A chosen font is put in front with a
// comma, so Verdana appears twice in the default text; an empty font leaves this list alone.
const std::string kRodzina = "Verdana, Arial, Helvetica, sans-serif";

// Every element of the fragment with a style, as "tag: name=value; ..."
// from tinycss2's declarations, and every attribute as lxml reads it.
std::string Rozbior(const std::string& html)
{
    // The created div lets the fragment be bare text or several elements, and it is skipped in the
    // output. Only e.text is printed, the text before an element's first child, so a text wrapped
    // in a u shows on the u line and leaves the outer div's line empty.
    return printtest::PythonZWejsciem(
        "import sys, lxml.html, tinycss2\n"
        "root = lxml.html.fragment_fromstring(sys.stdin.read(), create_parent='div')\n"
        "for e in root.iter():\n"
        "    if e is root: continue\n"
        "    attrs = ' '.join('%s=%s' % (k, v) for k, v in e.attrib.items() if k != 'style')\n"
        "    print(e.tag, attrs, '|', (e.text or '').strip())\n"
        "    if 'style' in e.attrib:\n"
        "        for d in tinycss2.parse_declaration_list(e.attrib['style'], skip_whitespace=True):\n"
        "            print('  ', d.name, '=', tinycss2.serialize(d.value).strip())\n",
        html);
}

// Counts renderings by overriding the virtual GenerujHTML and then calling the base. It sees the
// setters' renderings only as long as they go through that virtual call.
class Licznik : public TTekstWydruk {
public:
    int Renderowania = 0;
    void GenerujHTML() override
    {
        ++Renderowania;
        TTekstWydruk::GenerujHTML();
    }
};

TEST(PrintObjects, TextFragmentsToTheByte)
{
    TTekstWydruk t;
    t.GenerujHTML();
    // No setter has run yet, so the rendering is asked for by hand; afterwards the setters refresh
    // HTML() themselves.
    EXPECT_EQ(t.HTML(), "") << "an empty text renders nothing";
    t.SetTekst("Tytuł");
    EXPECT_EQ(t.HTML(), "<div align=\"left\" style=\"font-family:Verdana," + kRodzina +
                            ";font-size:0px;font-style:normal;font-weight:normal;color:#000000;\">Tytuł</div>");
    t.SetCzcionka("");
    // Alignment 0 drops the align attribute but keeps the space around it, which is why the
    // expected text has two spaces after div.
    t.SetWyrownanie(0);
    t.SetStyl(stPogrubienie | stKursywa | stPodkreslenie);
    // Colours are stored with red in the lowest byte: 0x0080FF has red FF, green 80 and blue 00,
    // and is written as #FF8000.
    t.SetKolor(0x0080FF);
    t.SetRozmiar(14);
    EXPECT_EQ(t.HTML(), "<div  style=\"font-family:" + kRodzina +
                            ";font-size:14px;font-style:italic;font-weight:bold;color:#FF8000;\"><u>Tytuł</u></div>");
    EXPECT_EQ(Rozbior(t.HTML()), "div  | \n"
                                 "   font-family = Verdana, Arial, Helvetica, sans-serif\n"
                                 "   font-size = 14px\n"
                                 "   font-style = italic\n"
                                 "   font-weight = bold\n"
                                 "   color = #FF8000\n"
                                 "u  | Tytuł\n");
}

TEST(PrintObjects, SettersRenderOnlyOnChangeAndUnlocked)
{
    Licznik t;
    t.SetTekst("A");
    EXPECT_EQ(t.Renderowania, 1);
    // Verdana is already the default font, so this setter changes nothing and the count stays at
    // 1.
    t.SetCzcionka("Verdana");
    t.SetTekst("A");
    EXPECT_EQ(t.Renderowania, 1) << "an equal value does not render";
    // True means locked: the setters store their values without rendering until the flag is
    // cleared.
    t.SetGenerowanie(true);
    t.SetRozmiar(3);
    t.SetKolor(5);
    EXPECT_EQ(t.Renderowania, 1) << "a locked object stores only";
    // Unlocking does not render by itself. The count goes from 1 to 2 only through SetRozmiar(4),
    // so whoever unlocks after a batch of changes has to trigger the rendering.
    t.SetGenerowanie(false);
    t.SetRozmiar(4);
    EXPECT_EQ(t.Renderowania, 2);
    EXPECT_NE(t.HTML().find("font-size:4px;"), std::string::npos);
}

TEST(PrintObjects, TitleReaderReadsOnceAndKeepsRibbonChanges)
{
    TObiektyWydruk obiekty;
    TProblemyWydruku problemy("t");
    TAtrybutyZnacznika a("GEVRA_TYTUL",
                         {{"tekst", "Mapa"},
                          {"kolor", "00ff00"},
                          {"pogrubienie", "T"},
                          {"kursywa", "t"},
                          {"wyrownanie", "middle"},
                          {"rozmiar", "x1"},
                          {"czcionka", "Arial"}},
                         &problemy);
    const std::string html = obiekty.GenerujTytul(a);
    // Only a capital T switches a style on: pogrubienie=T gives bold, while kursywa=t stays normal
    // without a report. The unknown alignment "middle" is also silent and leaves no align
    // attribute, unlike a missing one, which keeps left.
    EXPECT_EQ(html, "<div  style=\"font-family:Arial," + kRodzina +
                        ";font-size:0px;font-style:normal;font-weight:bold;color:#00FF00;\">Mapa</div>");
    EXPECT_FALSE(obiekty.Tytul->Generowanie()) << "unlocked after reading";
    EXPECT_EQ(problemy.Liczba(), 1) << "rozmiar=x1 keeps 0 and is reported; the rest is read";
    // A second layout keeps what the ribbon changed, whatever the marker.
    obiekty.Tytul->SetKolor(0x0000FF);
    // The marker still says 00ff00, so reading it again would give #00FF00. The red set in between
    // (0x0000FF, red in the low byte) shows that the second call renders from the object's own
    // values.
    EXPECT_NE(obiekty.GenerujTytul(a).find("color:#FF0000;"), std::string::npos);
    // A missing alignment leaves left.
    TObiektyWydruk inne;
    EXPECT_EQ(inne.GenerujTytul(TAtrybutyZnacznika("GEVRA_TYTUL", {{"tekst", "x"}})).substr(0, 18),
              "<div align=\"left\" ");
}

TEST(PrintObjects, PageNumberFormatsAndTheFormatList)
{
    TNrStrony_TekstWydruk n;
    ASSERT_EQ(n.Formaty().Count(), 7);
    EXPECT_EQ(n.Formaty().Get(5), "Strona %Nr1 z %NrN");
    n.SetFormat("Strona %Nr1 z %NrN");
    // Before any layout has given page numbers, both placeholders come out as 1.
    EXPECT_EQ(n.Tekst(), "Strona 1 z 1");
    EXPECT_NE(n.HTML().find(">Strona 1 z 1</div>"), std::string::npos);
    n.SetFormat("");
    EXPECT_EQ(n.HTML(), "");

    TObiektyWydruk a;
    a.GenerujNumerStrony(TAtrybutyZnacznika("GEVRA_NUMERSTRONY", {{"format", "%Nr1"}}));
    EXPECT_EQ(a.NumerStrony->Formaty().Count(), 7) << "a substring of the list adds nothing";
    TObiektyWydruk b;
    b.GenerujNumerStrony(TAtrybutyZnacznika("GEVRA_NUMERSTRONY", {{"format", "Str. %Nr1/%NrN"}}));
    // A format the list does not contain is appended after the seven built-in ones, so it lands at
    // index 7.
    ASSERT_EQ(b.NumerStrony->Formaty().Count(), 8);
    EXPECT_EQ(b.NumerStrony->Formaty().Get(7), "Str. %Nr1/%NrN");
    EXPECT_NE(b.NumerStrony->HTML().find(">Str. 1/1</div>"), std::string::npos);
}

TEST(PrintObjects, MapDescriptionsReadTheChosenFieldsEscaped)
{
    uitest::EnsureApp();
    // The second name holds markup characters, so the same record serves to check the escaping
    // further down.
    printtest::TWarstwaZPliku plik({{"Alfa", "A1", "10"}, {"<b>&x", "B2", "20"}, {"Gamma", "C3", "30"}});
    TGIS_LayerVector* gis = plik.warstwa->PobierzWarstweGIS();
    ASSERT_NE(gis, nullptr);
    std::vector<int> uidy;
    for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
        uidy.push_back(s->Uid);
    ASSERT_EQ(uidy.size(), 3u);

    TIntList zaznaczone;
    // Selected in the reverse of the layer's order, so that description 0 belongs to the second
    // record and description 1 to the first. Taking the layer's order instead of the selection's
    // would swap the expected texts.
    zaznaczone.Add(uidy[1]);
    zaznaczone.Add(uidy[0]);
    TObiektyWydruk obiekty;
    obiekty.Warstwa = plik.warstwa;
    obiekty.Zaznaczone = &zaznaczone;
    const TAtrybutyZnacznika a("GEVRA_OPISMAP", {{"opis", "Obiekt: "}, {"pogrubienie", "T"}, {"wyrownanie", "center"}});
    // The second argument picks the description and with it the position in the selection: 0 takes
    // the first selected object, 1 the second.
    obiekty.GenerujOpisMapy(a, 0);
    obiekty.GenerujOpisMapy(a, 1);
    TOpisMap_TekstWydruk& opisy = *obiekty.OpisyMap;
    ASSERT_EQ(opisy.Count(), 2);
    EXPECT_EQ(opisy.Items(0)->Tekst(), "Obiekt: ") << "no chosen field: the fixed text alone";
    // The values follow the order of this list, not the layer's: LICZBA comes before NAZWA. The
    // list is assigned directly and the texts are checked after SetSeparator; the later assignment
    // of {99} has no setter after it and calls Przelicz.
    opisy.Pola() = {plik.IndeksPola("LICZBA"), plik.IndeksPola("NAZWA")};
    opisy.SetSeparator(" / ");
    EXPECT_EQ(opisy.Items(0)->Tekst(), "Obiekt: 20 / &lt;b&gt;&amp;x");
    EXPECT_EQ(opisy.Items(1)->Tekst(), "Obiekt: 10 / Alfa");
    // Read back by lxml, the name is plain text inside the div again. Unescaped, it would have
    // become a b element and the div's text would stop after the separator.
    EXPECT_NE(Rozbior(opisy.Items(0)->HTML()).find("div align=center | Obiekt: 20 / <b>&x\n"), std::string::npos);
    // Bold toggled per item: the bold one turns plain, the plain one bold.
    opisy.Items(1)->SetStyl(0);
    // The argument is not an item index, as both items change. Each item flips from its own state:
    // item 0 had bold from the marker and loses it, item 1 was cleared on the line before and
    // gains it.
    opisy.PrzelaczStyl(0);
    EXPECT_EQ(opisy.Items(0)->Styl(), 0);
    EXPECT_EQ(opisy.Items(1)->Styl(), stPogrubienie);
    EXPECT_NE(opisy.Items(1)->HTML().find("font-weight:bold"), std::string::npos);
    // A field index beyond the layer's fields: an empty value, reported.
    TProblemyWydruku problemy("t");
    opisy.Problemy = &problemy;
    opisy.Pola() = {99};
    opisy.Przelicz();
    EXPECT_EQ(opisy.Items(0)->Tekst(), "Obiekt: ");
    // One report for each description: two items, each with the one field that does not exist.
    EXPECT_EQ(problemy.Liczba(), 2);

    // Without a selection the description is the fixed text alone.
    TObiektyWydruk bez;
    bez.Warstwa = plik.warstwa;
    bez.GenerujOpisMapy(a, 0);
    EXPECT_EQ(bez.OpisyMap->Items(0)->Tekst(), "Obiekt: ");
}

TEST(PrintObjects, PicturesWriteTheImgAttributesInOrder)
{
    uitest::EnsureApp();
    testsupport::TempDir dir;
    // The program folder is shared by the whole process, so it is pointed at this test's own
    // directory and set back to empty at the end.
    SetProgramFolder(dir.path().string());
    TObiektyWydruk obiekty;
    obiekty.GenerujMape(
        TAtrybutyZnacznika("GEVRA_MAPA", {{"szerokosc", "200"}, {"wysokosc", "100"}, {"wyrownanie", "center"}}), 0, 7);
    TMapaWydruk& slot = *obiekty.Mapy->Items(0);
    // The last argument of GenerujMape is the identifier of the shown object; the one before it is
    // the map's index, which returns in the img id and in the file name.
    EXPECT_EQ(slot.Uid, 7);
    const std::string nazwa = slot.NazwaPliku();
    EXPECT_EQ(nazwa.substr(0, 11), "GEVRAMAP_0_");
    // The date and time in the name change with each run, so only the prefix and the length are
    // compared.
    EXPECT_EQ(nazwa.size(), std::string("GEVRAMAP_0_240131_154502.jpg").size());
    // Without a frame style there is no style attribute, and its empty place leaves two spaces
    // before src.
    EXPECT_EQ(slot.HTML(),
              "<img id=\"0\" width=\"200\" height=\"100\" align=\"center\" border=\"0\"  src=\"" + nazwa + "\"/>");
    // Style 1 is written as dashed. The thickness appears twice, in the border attribute and in
    // border-width, and both have to follow SetGruboscRamki.
    slot.SetStylRamki(1);
    slot.SetKolorRamki(0x0000FF);
    slot.SetGruboscRamki(2);
    EXPECT_EQ(slot.HTML(), "<img id=\"0\" width=\"200\" height=\"100\" align=\"center\" border=\"2\" "
                           "style=\"border-width:2px;border-style:dashed;border-color:#FF0000;\" src=\"" +
                               nazwa + "\"/>");
    EXPECT_EQ(Rozbior(slot.HTML()), "img id=0 width=200 height=100 align=center border=2 src=" + nazwa +
                                        " | \n   border-width = 2px\n   border-style = dashed\n"
                                        "   border-color = #FF0000\n");
    SetProgramFolder("");
}

TEST(PrintObjects, PictureNamesAreTakenExclusivelyInTheTempFolder)
{
    testsupport::TempDir dir;
    const std::string temp = dir.file("Temp");
    std::filesystem::create_directories(temp);
    // The folder is a static setting shared by all pictures, so the test puts it back at the end
    // for those that follow.
    TGrafikaWydruk::UstawKatalogTymczasowy(temp);
    // Another program has taken the names of this second and the next few.
    for (int s = 0; s < 10; ++s) {
        // The name carries the current second, and the clock may tick between this loop and the
        // call of Dodaj. Occupying ten seconds in a row keeps the collision certain unless the
        // test stalls for longer.
        const QString czas = QDateTime::currentDateTime().addSecs(s).toString("yyMMdd_hhmmss");
        testsupport::WriteFile(temp + "/GEVRAMAP_0_" + czas.toStdString() + ".jpg", "theirs");
    }
    {
        // The inner scope frees the slots before the folder is listed below; their destruction is
        // what deletes the files.
        TMapy_MapaWydruk mapy;
        TMapaWydruk* slot = mapy.Dodaj();
        const std::string nazwa = slot->NazwaPliku();
        // A taken name is not overwritten: the next candidate gets a number, starting with _2.
        EXPECT_EQ(nazwa.substr(nazwa.size() - 6), "_2.jpg") << nazwa;
        // The file exists as soon as the slot has its name, although no picture has been drawn.
        // Creating it is what reserves the name against other programs.
        EXPECT_TRUE(std::filesystem::exists(temp + "/" + nazwa));
        const std::string rdzen = nazwa.substr(0, nazwa.size() - 4);
        // Side files share the picture's name up to the extension. They are written here by hand
        // to check that they go together with the picture.
        for (const char* r : {".JFW", ".JGW", ".tab"})
            testsupport::WriteFile(temp + "/" + rdzen + r, "x");
    }
    // Freeing the slots deletes their pictures and side files, not the
    // other program's.
    int ich = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
        EXPECT_EQ(testsupport::ReadFile(e.path().string()), "theirs") << e.path();
        ++ich;
    }
    // Exactly the ten files planted above remain, each with its content unchanged; a deletion by
    // name pattern would have taken them too.
    EXPECT_EQ(ich, 10);
    TGrafikaWydruk::UstawKatalogTymczasowy({});
}

TEST(PrintObjects, TemplatePicturesAreReadOnceAndFailuresAreNotCached)
{
    uitest::EnsureApp();
    testsupport::TempDir dir;
    QImage obraz(4, 3, QImage::Format_RGB32);
    obraz.fill(Qt::red);
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("logo.png"))));
    TObrazy_ObrazWydruk cache;
    const QByteArray* a = cache.PobierzStrumien(dir.file("logo.png"));
    ASSERT_NE(a, nullptr);
    std::filesystem::remove(dir.file("logo.png"));
    const QByteArray* b = cache.PobierzStrumien(dir.file("logo.png"));
    // The same pointer, not just equal bytes: the cache hands out its own entry, so callers must
    // not free it.
    EXPECT_EQ(a, b) << "served from the cache after the file went";
    EXPECT_EQ(cache.Count(), 1);

    std::string powod;
    EXPECT_EQ(cache.PobierzStrumien(dir.file("brak.png"), &powod), nullptr);
    EXPECT_FALSE(powod.empty());
    // The extension alone does not decide: the content has to be readable as a picture.
    testsupport::WriteFile(dir.file("tekst.png"), "not a picture");
    EXPECT_EQ(cache.PobierzStrumien(dir.file("tekst.png"), &powod), nullptr);
    // A PNG header that declares 100000 x 100000 pixels.
    static const char kNaglowek[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0";
    // The length is given explicitly because the header contains zero bytes, at which a plain C
    // string would end; minus 1 drops the literal's terminator. Each dimension is 00 01 86 A0,
    // which is 100000.
    const std::string naglowek(kNaglowek, sizeof kNaglowek - 1);
    // Four zero bytes fill the place of the header chunk's checksum and no pixel data follow, so
    // the file is tiny although it declares a huge picture.
    testsupport::WriteFile(dir.file("duzy.png"), naglowek + std::string(4, '\0'));
    EXPECT_EQ(cache.PobierzStrumien(dir.file("duzy.png"), &powod), nullptr);
    EXPECT_EQ(cache.Count(), 1) << "nothing cached for a failure";
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("brak.png"))));
    EXPECT_NE(cache.PobierzStrumien(dir.file("brak.png")), nullptr) << "the next request tries again";
}

// A legend block of `n` shown legends with the given width, as lxml counts
// it: rows of picture cells, gap widths and spans.
struct Blok {
    // Builds the block in the order its rendering needs: the width and the legends first, then
    // each legend's own fragment, because the block's GenerujHTML puts together what
    // Items(i)->HTML() already holds.
    TLegendy_LegendaWydruk legendy;
    explicit Blok(int w, int n, bool nazwy)
    {
        legendy.SzerokoscBloku = w;
        for (int i = 0; i < n; ++i) {
            TLegendaWydruk* l = legendy.Dodaj();
            l->Wyswietlana = true;
            l->NazwaWarstwy = "W" + std::to_string(i);
            l->SetWysokosc(50);
        }
        legendy.SetPokazNazwyWarstw(nazwy);
        for (int i = 0; i < n; ++i)
            legendy.Items(i)->GenerujHTML();
    }
};

std::string Struktura(const std::string& html)
{
    // Prints a line for each row and a word for each cell: the width or "-", then ":" and the
    // colspan if there is one, then "i" if the cell directly holds an img. So "190i 20 190i" is
    // two pictures with a gap of 20.
    return printtest::PythonZWejsciem(
        "import sys, lxml.html\n"
        "t = lxml.html.fragment_fromstring(sys.stdin.read())\n"
        "for tr in t.iter('tr'):\n"
        "    print(' '.join((td.get('width') or '-') + (':' + td.get('colspan') if td.get('colspan') else '') +\n"
        "                   ('i' if td.find('img') is not None else '') for td in tr.findall('td')))\n",
        html);
}

TEST(PrintObjects, LegendBlockRowsAndGaps)
{
    uitest::EnsureApp();
    {
        Blok b(0, 2, false);
        const std::string naglowek = b.legendy.Naglowek().HTML();
        // With width 0 there is still one legend a row. The header row and each legend row are
        // followed by a spacer row 10 high, and those full-width cells repeat the block's width of
        // 0.
        EXPECT_EQ(b.legendy.GenerujHTML(),
                  "<table width=\"0\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr valign=\"middle\"><td "
                  "width=\"0\" colspan=\"1\" valign=\"middle\">" +
                      naglowek +
                      "</td></tr><tr><td width=\"0\" height=\"10\" colspan=\"1\">&nbsp;</td></tr><tr "
                      "valign=\"middle\"><td width=\"190\"  valign=\"top\">" +
                      b.legendy.Items(0)->HTML() +
                      "</td></tr><tr><td width=\"0\" height=\"10\" colspan=\"1\">&nbsp;</td></tr><tr "
                      "valign=\"middle\"><td width=\"190\"  valign=\"top\">" +
                      b.legendy.Items(1)->HTML() +
                      "</td></tr><tr><td width=\"0\" height=\"10\" colspan=\"1\">&nbsp;</td></tr></table>");
        EXPECT_NE(naglowek.find(">Legenda:</div>"), std::string::npos);
        EXPECT_NE(naglowek.find("font-size:12px;font-style:normal;font-weight:bold;"), std::string::npos);
    }
    {
        // 400: two a row with a gap of 20; five legends make three rows, the
        // last with an empty cell; names on: a description row each.
        Blok b(400, 5, true);
        // 400 / 196 gives 2 a row, the gap is 400 - 2 * 190 = 20, and the full-width rows span 2
        // pictures + 1 gap = 3 columns. After the header and its spacer, each group is a picture
        // row, a spacer, a name row and a spacer.
        EXPECT_EQ(Struktura(b.legendy.GenerujHTML()), "400:3\n400:3\n"
                                                      "190i 20 190i\n400:3\n190 20 190\n400:3\n"
                                                      "190i 20 190i\n400:3\n190 20 190\n400:3\n"
                                                      "190i 20 190\n400:3\n190 20 190\n400:3\n");
    }
    {
        Blok b(600, 3, false);
        // A legend not shown leaves no cell.
        b.legendy.Items(0)->Wyswietlana = false;
        // 600 / 196 gives 3 a row with gaps of (600 - 570) / 2 = 15 and a span of 5. The two
        // legends still shown move up to the front, and the empty cell that fills the row stands
        // last.
        EXPECT_EQ(Struktura(b.legendy.GenerujHTML()), "600:5\n600:5\n190i 15 190i 15 190\n600:5\n");
        for (int i = 0; i < 3; ++i)
            b.legendy.Items(i)->Wyswietlana = false;
        // With no legend shown even the header is left out, and a single non-breaking space takes
        // the place of the table.
        EXPECT_EQ(b.legendy.GenerujHTML(), "&nbsp;");
    }
    // The gap against Python's round (halves to even) for widths around it.
    std::string wejscie;
    std::string nasze;
    const std::regex przerwa("</td><td width=\"([0-9]+)\"  valign=\"middle\">&nbsp;</td><td width=\"190\"");
    // Starts at 392 = 2 * 196, the narrowest block with two legends a row, so there is always a
    // gap to measure. The step of 7 also meets exact halves: 595 gives 25 / 2 = 12.5, which must
    // become 12, and 609 gives 39 / 2 = 19.5, which must become 20.
    for (int w = 392; w <= 1200; w += 7) {
        const int a = std::max(w / 196, 1);
        wejscie += std::to_string(w) + " " + std::to_string(a) + "\n";
        // As many legends as fit in one row, so the first gap found lies between two real picture
        // cells.
        Blok b(w, a, false);
        const std::string html = b.legendy.GenerujHTML();
        std::smatch m;
        nasze += (std::regex_search(html, m, przerwa) ? m[1].str() : "0") + "\n";
    }
    EXPECT_EQ(nasze, printtest::PythonZWejsciem("import sys\nfor l in sys.stdin:\n    w, a = map(int, l.split())\n"
                                                "    print(0 if a < 2 else round((w - 190 * a) / (a - 1)))\n",
                                                wejscie));
}

TEST(PrintObjects, LegendsAreDrawnForTheChosenLayersAndSavedByName)
{
    uitest::EnsureApp();
    printtest::TWarstwaZPliku plik({{"Alfa", "A1", "10"}});
    const std::string temp = plik.dir.file("Temp");
    std::filesystem::create_directories(temp);
    TGrafikaWydruk::UstawKatalogTymczasowy(temp);
    plik.warstwa->GetFormaWizualizacji()->TytulMapy = "Punkty & <inne>";
    plik.warstwa->GetFormaWizualizacji()->PoleWartosci = "LICZBA";
    // A second layer with a title but no data of its own; its legend gets a slot but is not shown.
    TWarstwaCollectionItem* druga = plik.raport->GetWarstwy()->DodajWarstwe();
    druga->SetNazwa("Druga");
    druga->GetFormaWizualizacji()->TytulMapy = "Druga";
    std::vector<std::string> pliki;
    {
        TObiektyWydruk obiekty;
        obiekty.Raport = plik.raport;
        obiekty.WarstwyLegendy = {1, 0};
        const std::string html =
            obiekty.GenerujLegende(TAtrybutyZnacznika("GEVRA_LEGENDA", {{"szerokoscbloku", "400"}}), "01");
        ASSERT_EQ(obiekty.Legendy->Count(), 2);
        TLegendaWydruk& l = *obiekty.Legendy->Items(1);
        // A slot's index is not the layer's number: slot 1 holds layer 0. Code that needs the
        // layer has to go through NrWarstwy.
        EXPECT_EQ(l.NrWarstwy, 0);
        EXPECT_TRUE(l.Wyswietlana);
        EXPECT_FALSE(obiekty.Legendy->Items(0)->Wyswietlana);
        EXPECT_EQ(l.NazwaPola, "LICZBA");
        // Only "Punkty", the part of the title before the ampersand, reaches the description,
        // followed by a line break and the value field.
        EXPECT_EQ(l.OpisLegendy().Tekst(), "Punkty<br/>LICZBA");
        QImage obraz;
        ASSERT_TRUE(obraz.loadFromData(l.Strumien, "JPEG"));
        EXPECT_EQ(obraz.width(), 190);
        EXPECT_GT(l.Wysokosc(), 10);
        // The height is taken over from the drawn picture, so the fragment and the file agree; the
        // width is the fixed 190 of the block's cells.
        EXPECT_EQ(obraz.height(), l.Wysokosc());
        EXPECT_NE(html.find("src=\"" + l.Zrodlo() + "\""), std::string::npos);
        EXPECT_EQ(html.find(obiekty.Legendy->Items(0)->Zrodlo()), std::string::npos) << "the hidden one is left out";
        EXPECT_EQ(obiekty.Legendy->ZnajdzPoZrodle(l.Zrodlo()), &l);

        // The export saves what the fragments name: one legend shown here.
        ASSERT_THROW(obiekty.ZapiszObrazy(plik.dir.file("a/b/c")), Exception);
        // A missing target folder is created, but only its last level: the path a/b/c, whose
        // parents do not exist either, throws instead.
        obiekty.ZapiszObrazy(plik.dir.file("eksport"));
        for (const auto& e : std::filesystem::directory_iterator(plik.dir.file("eksport")))
            pliki.push_back(e.path().filename().string());
        // The hidden legend's file is not exported, and the exported name is the one used in src,
        // so the fragment finds its picture beside it.
        EXPECT_EQ(pliki, std::vector<std::string>{l.NazwaPliku()});
        // The export copies: the temporary file stays for as long as the object set lives, and
        // goes when the scope ends.
        EXPECT_TRUE(std::filesystem::exists(temp + "/" + l.NazwaPliku()));
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "freeing deletes the legends' files";
    TGrafikaWydruk::UstawKatalogTymczasowy({});
}

} // namespace
