// Data tables over a shapefile that pyshp wrote: rows and values as dbfread
// reads the same records, both directions with the row styles' alternation
// and underline rules, the column order, escaping, the border properties as
// tinycss2 reads them, and the data set's identifier filter against the
// plain walk.
#include "printing/print_object_set.h"

#include "printing/print_markers.h"
#include "support/ui/ui_test_app.h"
#include "tests/printing/print_fixture.h"
#include "vector/layer_dataset.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

const std::vector<std::vector<std::string>> kWiersze = {
    {"Alfa", "A1", "10"}, {"<b>&x", "B2", "20"}, {"Gamma", "C3", "30"}, {"Delta", "D4", "40"}};

std::vector<int> Uidy(TGIS_LayerVector* gis)
{
    std::vector<int> u;
    for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
        u.push_back(s->Uid);
    return u;
}

// The table's rows as lxml reads them: the cells' texts joined by "|", a
// row per line, "<u>" cells marked with "_".
std::string Wiersze(const std::string& html)
{
    return printtest::PythonZWejsciem("import sys, lxml.html\n"
                                      "t = lxml.html.fragment_fromstring(sys.stdin.read())\n"
                                      "for tr in t.iter('tr'):\n"
                                      "    print('|'.join(('_' if td.find('u') is not None else '') + "
                                      "td.text_content() for td in tr.findall('td')))\n",
                                      html);
}

// dbfread's reading of the same file: the chosen fields of the records at
// the given positions (all when none), one line each.
std::string Dbfread(const std::string& dbf, const std::string& pola, const std::string& pozycje)
{
    return printtest::PythonZWejsciem("import sys, dbfread\n"
                                      "rs = list(dbfread.DBF('" +
                                          dbf +
                                          "', encoding='cp1250'))\n"
                                          "poz = [int(p) for p in '" +
                                          pozycje +
                                          "'.split()] or range(len(rs))\n"
                                          "for p in poz:\n"
                                          "    print('|'.join(str(rs[p][f]) for f in '" +
                                          pola + "'.split()))\n",
                                      "");
}

class PrintTables : public ::testing::Test {
protected:
    using Atrybuty_t = std::vector<std::pair<std::string, std::string>>;
    void SetUp() override { uitest::EnsureApp(); }
    TDaneWydruk* Tabela(TObiektyWydruk& obiekty, const TIntList* zaznaczone, int uid, const std::string& wybrane,
                        Atrybuty_t atrybuty = {})
    {
        obiekty.Warstwa = plik.warstwa;
        obiekty.Problemy = &problemy;
        const int n = obiekty.Tabele ? obiekty.Tabele->Count() : 0;
        obiekty.GenerujDane(TAtrybutyZnacznika("GEVRA_DANE", std::move(atrybuty), &problemy), zaznaczone, n, uid,
                            wybrane);
        return obiekty.Tabele->Items(n);
    }

    printtest::TWarstwaZPliku plik{kWiersze};
    TProblemyWydruku problemy{"t.html"};
};

TEST_F(PrintTables, RowsAndValuesAsDbfreadReadsThem)
{
    TObiektyWydruk obiekty;
    // Fields of the source: the layer's, in its order; chosen NAZWA, LICZBA.
    const std::string wybrane = "101";
    ASSERT_EQ(plik.Pola()->PobierzPole(0)->GetNazwa(), "NAZWA");
    ASSERT_EQ(plik.Pola()->PobierzPole(2)->GetNazwa(), "LICZBA");
    TDaneWydruk* t = Tabela(obiekty, nullptr, -1, wybrane);
    EXPECT_EQ(t->Dane().Filtered(), false);
    EXPECT_EQ(Wiersze(t->HTML()), "NAZWA|LICZBA\n" + Dbfread(plik.dir.file("dane.dbf"), "NAZWA LICZBA", ""));

    // Three selected objects in an order of their own: the filter lists
    // them as selected, the rows come in the data set's order.
    const std::vector<int> u = Uidy(plik.warstwa->PobierzWarstweGIS());
    TIntList zaznaczone;
    for (int i : {3, 0, 1})
        zaznaczone.Add(u[static_cast<size_t>(i)]);
    TDaneWydruk* z = Tabela(obiekty, &zaznaczone, -1, wybrane);
    EXPECT_EQ(z->Dane().Filter(),
              "GIS_UID in ( " + std::to_string(u[3]) + "," + std::to_string(u[0]) + "," + std::to_string(u[1]) + ")");
    EXPECT_EQ(Wiersze(z->HTML()), "NAZWA|LICZBA\n" + Dbfread(plik.dir.file("dane.dbf"), "NAZWA LICZBA", "0 1 3"));
    // One object by its identifier.
    TDaneWydruk* jeden = Tabela(obiekty, &zaznaczone, u[2], wybrane);
    EXPECT_EQ(Wiersze(jeden->HTML()), "NAZWA|LICZBA\n" + Dbfread(plik.dir.file("dane.dbf"), "NAZWA LICZBA", "2"));
    EXPECT_EQ(problemy.Liczba(), 0) << problemy.Tekst();
}

TEST_F(PrintTables, ValuesStayTextInTheFragment)
{
    TObiektyWydruk obiekty;
    TDaneWydruk* t = Tabela(obiekty, nullptr, -1, "1");
    EXPECT_NE(t->HTML().find(">&lt;b&gt;&amp;x</td>"), std::string::npos);
    EXPECT_NE(Wiersze(t->HTML()).find("\n<b>&x\n"), std::string::npos);
}

TEST_F(PrintTables, ColumnsFollowTheLayersOrderAndMissingFieldsAreLeftOut)
{
    TObiektyWydruk obiekty;
    TDaneWydruk* t = Tabela(obiekty, nullptr, -1, "111");
    t->WybranePola = {2, 0};
    t->GenerujHTML();
    EXPECT_EQ(t->PolaTabeli(), (std::vector<int>{0, 2}));
    // No chosen field: nothing.
    TDaneWydruk* pusta = Tabela(obiekty, nullptr, -1, "000");
    EXPECT_EQ(pusta->HTML(), "");
    // A chosen index beyond the fields: left out, reported once.
    TDaneWydruk* poza = Tabela(obiekty, nullptr, -1, "1000001");
    EXPECT_EQ(poza->PolaTabeli(), (std::vector<int>{0}));
    EXPECT_EQ(problemy.Liczba(), 1) << problemy.Tekst();
}

TEST_F(PrintTables, DirectionOneAlternatesStylesWithASeparatorPerObject)
{
    TObiektyWydruk obiekty;
    const std::vector<int> u = Uidy(plik.warstwa->PobierzWarstweGIS());
    TIntList zaznaczone;
    zaznaczone.Add(u[0]);
    zaznaczone.Add(u[2]);
    TDaneWydruk* t = Tabela(obiekty, &zaznaczone, -1, "111",
                            {{"kierunekkolumn", "pion"},
                             {"naglowekpodkreslenie", "T"},
                             {"linia1kolortla", "FF0000"},
                             {"linia2kolortla", "0000FF"},
                             {"linia1podkreslenie", "T"}});
    EXPECT_EQ(Wiersze(t->HTML()), "NAZWA|Alfa\n_KOD|_A1\nLICZBA|10\n"
                                  "\xc2\xa0\n" // the separator: one cell spanning two columns
                                  "NAZWA|Gamma\n_KOD|_C3\nLICZBA|30\n");
    EXPECT_NE(t->HTML().find(" colspan=\"2\">&nbsp;</td>"), std::string::npos);
    // Line 2 first, then line 1, starting again for every object.
    const std::string html = t->HTML();
    const size_t pierwszy = html.find("background-color:");
    EXPECT_EQ(html.substr(pierwszy, 25), "background-color:#0000FF;");

    // Direction 0 with the header underlined: "<u>" around every alias.
    TDaneWydruk* poziom = Tabela(obiekty, &zaznaczone, -1, "101", {{"naglowekpodkreslenie", "T"}});
    EXPECT_EQ(Wiersze(poziom->HTML()), "_NAZWA|_LICZBA\nAlfa|10\nGamma|30\n");
}

TEST_F(PrintTables, BordersAreWrittenAsThreePropertiesEach)
{
    TObiektyWydruk obiekty;
    TDaneWydruk* t =
        Tabela(obiekty, nullptr, -1, "1",
               {{"ramkarozmiar", "0"}, {"ramkakolor", "00FF00"}, {"ramkastyl", "ride"}, {"naglowekwyrownanie", "x"}});
    const std::string deklaracje = printtest::PythonZWejsciem(
        "import sys, lxml.html, tinycss2\n"
        "t = lxml.html.fragment_fromstring(sys.stdin.read())\n"
        "for e in [t, t.find('.//td')]:\n"
        "    print(e.tag, e.get('align'), ';'.join('%s=%s' % (d.name, tinycss2.serialize(d.value).strip())\n"
        "        for d in tinycss2.parse_declaration_list(e.get('style'), skip_whitespace=True)))\n",
        t->HTML());
    EXPECT_EQ(deklaracje, "table None border-width=0px;border-style=ridge;border-color=#00FF00\n"
                          "td None background-color=#FFFFFF;border-width=0px;border-style=ridge;"
                          "border-color=#00FF00;font-family=Verdana,Verdana, Arial, Helvetica, sans-serif;"
                          "font-size=10px;color=#000000;font-style=normal;font-weight=normal\n");
    EXPECT_NE(t->HTML().find("<td style=\"background-color:#FFFFFF;border-width:0px;"), std::string::npos);
    // Alignment is written straight after the style attribute.
    TDaneWydruk* w = Tabela(obiekty, nullptr, -1, "1", {{"linia1wyrownanie", "right"}});
    EXPECT_NE(w->HTML().find("font-weight:normal;\"align=\"right\">Alfa</td>"), std::string::npos);
}

TEST_F(PrintTables, ATableWithoutALayerRendersEmpty)
{
    TObiektyWydruk obiekty;
    TIntList zaznaczone;
    zaznaczone.Add(1);
    TDaneWydruk* t = Tabela(obiekty, &zaznaczone, -1, "1");
    ASSERT_FALSE(t->HTML().empty());
    // A layer without its kernel layer: the empty text.
    t->Warstwa = nullptr;
    t->GenerujHTML();
    EXPECT_EQ(t->HTML(), "");
}

// The identifier filter read by identifier equals the walk that evaluates
// it, deleted shapes, duplicates, unknown identifiers and the order
// included.
TEST(PrintDataSet, UidFilterEqualsThePlainWalk)
{
    TGIS_LayerSHP layer;
    layer.Path = testsupport::SourcePath("samples/kraje.shp");
    layer.Open();
    std::vector<int> uidy;
    for (TGIS_Shape* s = layer.FindFirst(GisMaxExtent()); s; s = layer.FindNext())
        uidy.push_back(s->Uid);
    ASSERT_GT(uidy.size(), 30u);
    layer.GetShape(uidy[5])->MakeEditable()->Delete();
    const std::vector<std::string> filtry = {
        "GIS_UID in ( " + std::to_string(uidy[20]) + "," + std::to_string(uidy[3]) + "," + std::to_string(uidy[3]) +
            "," + std::to_string(uidy[5]) + ",999999,-4)",
        "gis_uid IN(" + std::to_string(uidy[0]) + " , " + std::to_string(uidy[1]) + ")",
        "GIS_UID in ( " + std::to_string(uidy[7]) + ")",
        "GIS_UID in ( 1,2 ) and NAZWA = 'x'",
    };
    for (const std::string& filtr : filtry) {
        std::vector<std::int32_t> wiersze[2];
        for (bool szybko : {false, true}) {
            TGIS_DataSet dane;
            dane.UseUidFilter = szybko;
            dane.OpenLayer(&layer, GisMaxExtent(), {});
            dane.SetFilter(filtr);
            dane.SetFiltered(true);
            for (dane.First(); !dane.Eof(); dane.Next())
                wiersze[szybko].push_back(dane.CurrentUid());
        }
        EXPECT_EQ(wiersze[0], wiersze[1]) << filtr;
        if (filtr.find("and") == std::string::npos) {
            EXPECT_FALSE(wiersze[0].empty()) << filtr;
        }
    }
}

} // namespace
