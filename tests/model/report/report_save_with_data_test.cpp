// Saving a report with its data: over map files made by pyshp and
// ogr2ogr, a CSV file and an SQLite database made by sqlite3, the layers
// with outside data come back as shapefiles that pyshp and ogrinfo read
// with every record of the source, those without coordinates as null
// shapes, and nothing the user did not change changes.
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "model/sources/database_source.h"
#include "model/report/report.h"
#include "platform/program_folder.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using testsupport::Md5Sum;
using testsupport::Python;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::ShellQuote;

namespace {

constexpr const char* kKluczFolderu = "\\DialogOpenSave\\DialogOtworzZapiszRaport";

std::string Uruchom(const std::string& command)
{
    std::string out, err;
    EXPECT_EQ(Run(command, &out, &err), 0) << command << "\n" << err;
    return out;
}

// Every file of the folder, with its digest.
std::map<std::string, std::string> Pliki(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out[e.path().filename().string()] = Md5Sum(e.path().string());
    return out;
}

TWarstwaCollectionItem* Warstwa(TRaportCollectionItem& r, const std::string& nazwa, t_TypWarstwy typ,
                                std::unique_ptr<TZrodloDanych> zrodlo)
{
    TWarstwaCollectionItem* w = r.GetWarstwy()->DodajWarstwe();
    w->SetTypWarstwy(typ);
    w->SetNazwa(nazwa);
    w->UstawZrodloDanych(std::move(zrodlo));
    return w;
}

std::unique_ptr<TZrodloDanych> Mapa()
{
    auto z = std::make_unique<TMapaZrodloDanych>();
    z->SetTypZrodlaDanych(tzMapa);
    return z;
}

void NaMapiePunktowej(TWarstwaCollectionItem* w, const char* x, const char* y, const char* wartosc)
{
    TFormaWizualizacji* f = w->GetFormaWizualizacji();
    f->TypWizualizacji = Bit(twPunktowa);
    f->PoleWspolrzednejX = x;
    f->PoleWspolrzednejY = y;
    f->PoleWartosci = wartosc;
}

// Data made by other writers in `dane/`, and a report over it: two map
// layers (pyshp polygons, ogr2ogr lines), a CSV point layer and an ODBC
// point layer over SQLite, each with a record without coordinates, and a
// layer without a map over an SQLite table, written to raport.gvr.
class SaveWithData : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dane_);
        Uruchom(Python() + " -c " + ShellQuote(R"(
import shapefile, sys
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON, encoding='cp1250')
w.field('NAZWA', 'C', 40)
w.field('LUDNOSC', 'N', 10, 0)
w.poly([[[19.0, 51.0], [19.0, 52.0], [20.0, 52.0], [19.0, 51.0]]]); w.record('Łódź', 670000)
w.poly([[[20.0, 51.0], [20.0, 52.0], [21.0, 52.0], [20.0, 51.0]]]); w.record('Kutno', 43000)
w.close()
)") + " " + ShellQuote(Dane("gminy")));
        testsupport::WriteFile(Dane("drogi.geojson"),
                               R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"NR":"A1"},)"
                               R"("geometry":{"type":"LineString","coordinates":[[19,51],[20,52]]}}]})");
        Uruchom("ogr2ogr -f 'ESRI Shapefile' " + ShellQuote(Dane("drogi.shp")) + " " +
                ShellQuote(Dane("drogi.geojson")));
        testsupport::WriteFile(Dane("sklepy.csv"), "X;Y;NAZWA_SKLEPU_DLUGA;OBROT\r\n"
                                                   "19.5;51.75;Pod Lipą;1250.5\r\n"
                                                   "19.25;52.25;Zielony;99\r\n"
                                                   "0;;Bez adresu;12\r\n");
        Uruchom("sqlite3 " + ShellQuote(Dane("oddzialy.db")) + " " +
                ShellQuote("CREATE TABLE oddzialy (id INTEGER PRIMARY KEY, x REAL, y REAL, nazwa TEXT, "
                           "sprzedaz_roczna REAL);"
                           "INSERT INTO oddzialy VALUES (1, 19.5, 51.5, 'Łódź Północ', 1500000.25), "
                           "(2, 20.5, 52.5, 'Zgierz', 250000), (3, 21.0, 52.0, 'O''Brien', 0.5), "
                           "(4, NULL, NULL, 'Bez współrzędnych', 10);"
                           "CREATE TABLE cennik (kod TEXT, cena REAL, uwagi TEXT);"
                           "INSERT INTO cennik VALUES ('A', 1.5, 'pierwszy'), ('B', NULL, NULL);"));

        TRaportCollectionItem r;
        r.Nazwa = "Sieć";
        Warstwa(r, "Gminy", twWarstwaPlikowa, Mapa())->SetSciezkaDoPliku(Dane("gminy.shp"));
        Warstwa(r, "Drogi", twWarstwaPlikowa, Mapa())->SetSciezkaDoPliku(Dane("drogi.shp"));
        auto csv = std::make_unique<TPlikCSVZrodloDanych>();
        csv->SetSciezka(Dane("sklepy.csv"));
        csv->Naglowek = true;
        TWarstwaCollectionItem* sklepy = Warstwa(r, "Sklepy", twWarstwaBazodanowa, std::move(csv));
        NaMapiePunktowej(sklepy, "X", "Y", "OBROT");
        sklepy->GetFormaWizualizacji()->SetPoleOpisu("NAZWA_SKLEPU_DLUGA");
        auto odbc = std::make_unique<TODBCBazaDanych>();
        odbc->ODBC = "Driver=SQLite3;Database=" + Dane("oddzialy.db");
        odbc->Zapytanie = "SELECT * FROM oddzialy ORDER BY id";
        TWarstwaCollectionItem* oddzialy = Warstwa(r, "Oddziały", twWarstwaBazodanowa, std::move(odbc));
        NaMapiePunktowej(oddzialy, "x", "y", "sprzedaz_roczna");
        auto cennik = std::make_unique<TODBCBazaDanych>();
        cennik->ODBC = "Driver=SQLite3;Database=" + Dane("oddzialy.db");
        cennik->Zapytanie = "SELECT * FROM cennik ORDER BY kod";
        Warstwa(r, "Cennik", twWarstwaBazodanowa, std::move(cennik));
        r.UstawSciezkePliku(Raport());
        r.Zapisz();
        for (const auto& [plik, md5] : Pliki(dane_))
            daneMd5_[plik] = md5;
    }

    std::string Dane(const std::string& plik) const { return (dane_ / plik).string(); }
    // The digests now of the files the user had (loading may add the
    // kernel's R-tree index files beside the maps).
    std::map<std::string, std::string> DaneUzytkownika() const
    {
        std::map<std::string, std::string> out;
        for (const auto& [plik, md5] : daneMd5_)
            out[plik] = fs::exists(dane_ / plik) ? Md5Sum(Dane(plik)) : "";
        return out;
    }
    std::string Raport() const { return dir_.file("raport.gvr"); }

    // The report as the program has it after opening.
    TRaportCollectionItem* Otworz(TRaportyCollection& raporty, const std::string& plik)
    {
        TRaportCollectionItem* r = raporty.OtworzRaport(plik);
        r->ZaladujWarstwy();
        EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
        return r;
    }

    FakeUiServices ui_;
    testsupport::TempDir dir_;
    fs::path dane_ = dir_.path() / "dane";
    std::map<std::string, std::string> daneMd5_;
};

} // namespace

TEST_F(SaveWithData, LayersWithOutsideDataBecomeShapefilesAndNothingElseChanges)
{
    TRaportyCollection raporty;
    TRaportCollectionItem* r = Otworz(raporty, Raport());
    const std::string tekst = r->TekstXML();
    const std::string skrot = r->GetSkrotXML();
    const auto stamp = fs::last_write_time(Raport());
    std::vector<TGIS_LayerVector*> jadra;
    for (int i = 0; i < r->GetWarstwy()->Count(); ++i)
        jadra.push_back(r->GetWarstwy()->PobierzWarstwe(i)->PobierzWarstweGIS());

    const fs::path cel = dir_.path() / "kopia";
    fs::create_directories(cel);
    ui_.OczekujDialogu((cel / "kopia.gvr").string());
    r->ZapiszZDanymi();

    // The dialog as the user sees it, and the folder remembered.
    ASSERT_EQ(ui_.Dialogi.size(), 1u);
    EXPECT_EQ(ui_.Dialogi[0].Tytul, "Zapisz raport \"Sieć\" jako");
    EXPECT_EQ(ui_.Dialogi[0].Filtr, "Raport GEVRA (*.gvr)|*.gvr");
    EXPECT_EQ(ui_.Dialogi[0].DomyslneRozszerzenie, "gvr");
    EXPECT_EQ(ui_.Dialogi[0].NazwaPliku, "");
    EXPECT_EQ(ui_.Dialogi[0].Folder, fs::path(Raport()).parent_path().string()) << "the report's own folder";
    EXPECT_EQ(ui_.Ustawienia[kKluczFolderu], cel.string() + "/");
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();

    // The open report, its file and its data are as they were.
    EXPECT_EQ(r->TekstXML(), tekst);
    EXPECT_EQ(r->GetSkrotXML(), skrot);
    EXPECT_EQ(r->GetSciezkaPliku(), Raport());
    EXPECT_EQ(fs::last_write_time(Raport()), stamp);
    EXPECT_EQ(DaneUzytkownika(), daneMd5_);
    for (int i = 0; i < r->GetWarstwy()->Count(); ++i)
        EXPECT_EQ(r->GetWarstwy()->PobierzWarstwe(i)->PobierzWarstweGIS(), jadra[i]) << i;
    EXPECT_EQ(jadra[3]->GetShape(3)->GetField("nazwa"), Variant("O'Brien"));

    // Only the layers with outside data were written, named after them.
    std::set<std::string> shp;
    for (const auto& [plik, md5] : Pliki(cel))
        if (fs::path(plik).extension() == ".shp")
            shp.insert(plik);
    EXPECT_EQ(shp, (std::set<std::string>{"Cennik.shp", "Oddziały.shp", "Sklepy.shp"}));

    // Independent readers see the source's records.
    const std::string czytaj = R"(
import shapefile, sys
for p in sys.argv[1:]:
    r = shapefile.Reader(p, encoding='cp1250')
    print(r.shapeType, len(r), ' '.join(f[0] for f in r.fields[1:]))
    for s, rec in zip(r.shapes(), r.records()):
        print(s.shapeType, s.points, list(rec))
)";
    EXPECT_EQ(Uruchom(Python() + " -c " + ShellQuote(czytaj) + " " + ShellQuote((cel / "Sklepy.shp").string()) + " " +
                      ShellQuote((cel / "Oddziały.shp").string()) + " " + ShellQuote((cel / "Cennik.shp").string())),
              "1 3 X Y NAZWA_SKLE OBROT\n"
              "1 [[19.5, 51.75]] ['19.5', '51.75', 'Pod Lipą', '1250.5']\n"
              "1 [[19.25, 52.25]] ['19.25', '52.25', 'Zielony', '99']\n"
              "0 [] ['0', '', 'Bez adresu', '12']\n"
              "1 4 ID X Y NAZWA SPRZEDAZ_R\n"
              "1 [[19.5, 51.5]] [1, 19.5, 51.5, 'Łódź Północ', 1500000.25]\n"
              "1 [[20.5, 52.5]] [2, 20.5, 52.5, 'Zgierz', 250000.0]\n"
              "1 [[21.0, 52.0]] [3, 21.0, 52.0, \"O'Brien\", 0.5]\n"
              "0 [] [4, None, None, 'Bez współrzędnych', 10.0]\n"
              "1 2 KOD CENA UWAGI\n"
              "0 [] ['A', 1.5, 'pierwszy']\n"
              "0 [] ['B', None, '']\n");
    std::string ogr;
    for (const char* plik : {"Oddziały.shp", "Cennik.shp"})
        ogr += Uruchom("ogrinfo -ro -al -q --config SHAPE_ENCODING CP1250 " + ShellQuote((cel / plik).string()));
    EXPECT_NE(ogr.find("NAZWA (String) = Łódź Północ"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POINT (21 52)"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("NAZWA (String) = Bez współrzędnych"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("UWAGI (String) = pierwszy"), std::string::npos) << ogr;

    // The copy: well-formed, its digest the file's, its map layers on the
    // same map files, the others on their shapefiles through the map's
    // attributes under the names written; it opens with every layer.
    const std::string kopiaPlik = (cel / "kopia.gvr").string();
    EXPECT_EQ(testsupport::Run("xmllint --noout --encode ISO-8859-2 " + ShellQuote(kopiaPlik)), 0);
    TRaportyCollection inne;
    TRaportCollectionItem* k = inne.OtworzRaport(kopiaPlik);
    EXPECT_EQ(k->Nazwa, "Sieć");
    ASSERT_EQ(k->GetWarstwy()->Count(), 5);
    EXPECT_EQ(k->GetWarstwy()->PobierzWarstwe(0)->GetSciezkaDoPliku(), Dane("gminy.shp"));
    EXPECT_EQ(k->GetWarstwy()->PobierzWarstwe(1)->GetSciezkaDoPliku(), Dane("drogi.shp"));
    const TWarstwaCollectionItem* oddzialy = k->GetWarstwy()->PobierzWarstwe(3);
    EXPECT_EQ(oddzialy->GetFormaWizualizacji()->PoleWartosci, "SPRZEDAZ_R");
    EXPECT_EQ(k->GetWarstwy()->PobierzWarstwe(2)->GetFormaWizualizacji()->GetPoleOpisu(), "NAZWA_SKLE");
    k->ZaladujWarstwy();
    EXPECT_TRUE(ui_.Komunikaty.empty()) << ui_.Teksty().front();
    for (int i : {2, 3}) {
        const TWarstwaCollectionItem* w = k->GetWarstwy()->PobierzWarstwe(i);
        EXPECT_EQ(w->GetTypWarstwy(), twWarstwaPlikowa) << i;
        EXPECT_NE(dynamic_cast<TMapaZrodloDanych*>(w->GetZrodloDanych()), nullptr) << i;
        EXPECT_EQ(w->GetSciezkaDoPliku(), "./" + w->GetNazwa() + ".shp") << "beside the copy, relative to it";
        EXPECT_FALSE(w->BladLadowania) << i;
        EXPECT_EQ(w->PobierzWarstweGIS()->GetShape(1)->GetField("X"), i == 2 ? Variant("19.5") : Variant(19.5));
    }
    // Opened and loaded, the copy is unchanged: no question, no write.
    const auto stampKopii = fs::last_write_time(kopiaPlik);
    EXPECT_FALSE(k->Zapisz());
    EXPECT_EQ(fs::last_write_time(kopiaPlik), stampKopii);
    EXPECT_EQ(k->GetSkrotXML(), Md5Sum(kopiaPlik));

    // The copy's folder moved whole: the shapefiles written beside it
    // still open, the maps it shares with the report too.
    const fs::path przeniesiona = dir_.path() / "przeniesiona";
    fs::rename(cel, przeniesiona);
    TRaportyCollection po;
    TRaportCollectionItem* p = Otworz(po, (przeniesiona / "kopia.gvr").string());
    for (int i = 0; i < p->GetWarstwy()->Count(); ++i)
        EXPECT_FALSE(p->GetWarstwy()->PobierzWarstwe(i)->BladLadowania) << i;
    EXPECT_EQ(p->GetWarstwy()->PobierzWarstwe(3)->PobierzWarstweGIS()->GetShape(1)->GetField("X"), Variant(19.5));
}

// A map file named relative to the report's own folder opens there, and a
// copy saved with data elsewhere still reads that very file.
TEST_F(SaveWithData, AMapBesideTheReportStaysTheCopysMap)
{
    {
        TRaportyCollection raporty;
        TRaportCollectionItem* r = raporty.OtworzRaport(Raport());
        r->GetWarstwy()->PobierzWarstwe(0)->SetSciezkaDoPliku("dane/gminy.shp");
        r->UstawSciezkePliku(Raport());
        r->Zapisz();
    }
    TRaportyCollection raporty;
    TRaportCollectionItem* r = Otworz(raporty, Raport());
    const TWarstwaCollectionItem* gminy = r->GetWarstwy()->PobierzWarstwe(0);
    EXPECT_FALSE(gminy->BladLadowania);
    EXPECT_EQ(fs::weakly_canonical(gminy->PobierzSciezkeBezwzgledna()), fs::weakly_canonical(Dane("gminy.shp")));
    const fs::path cel = dir_.path() / "gdzie_indziej";
    fs::create_directories(cel);
    ui_.OczekujDialogu((cel / "kopia.gvr").string());
    const std::string zapisana = gminy->GetSciezkaDoPliku();
    r->ZapiszZDanymi();
    EXPECT_EQ(gminy->GetSciezkaDoPliku(), zapisana) << "the open report is not changed";
    TRaportyCollection inne;
    TRaportCollectionItem* k = Otworz(inne, (cel / "kopia.gvr").string());
    const TWarstwaCollectionItem* kopia = k->GetWarstwy()->PobierzWarstwe(0);
    EXPECT_FALSE(kopia->BladLadowania);
    EXPECT_EQ(fs::weakly_canonical(kopia->PobierzSciezkeBezwzgledna()), fs::weakly_canonical(Dane("gminy.shp")));
    TGIS_Shape* kutno = kopia->PobierzWarstweGIS()->GetShape(2);
    ASSERT_NE(kutno, nullptr);
    EXPECT_EQ(kutno->GetField("NAZWA"), Variant("Kutno"));
}

TEST_F(SaveWithData, CancelledOrRefusedSavesWriteNothing)
{
    TRaportyCollection raporty;
    TRaportCollectionItem* r = Otworz(raporty, Raport());
    const fs::path cel = dir_.path() / "kopia";
    fs::create_directories(cel);

    // Cancelled: nothing written, nothing remembered; the folder offered is
    // the one remembered.
    ui_.Ustawienia[kKluczFolderu] = "/poprzedni/";
    ui_.OczekujDialogu("");
    r->ZapiszZDanymi();
    EXPECT_EQ(ui_.Dialogi.back().Folder, "/poprzedni/");
    EXPECT_EQ(ui_.Ustawienia[kKluczFolderu], "/poprzedni/");
    EXPECT_TRUE(fs::is_empty(cel));

    // A layer whose data would go over another layer's file: refused before
    // anything is written, the map file intact.
    r->GetWarstwy()->PobierzWarstwe(2)->SetNazwa("gminy");
    ui_.OczekujDialogu(Dane("kopia.gvr"));
    EXPECT_THROW(r->ZapiszZDanymi(), ERaportZapis);
    EXPECT_EQ(DaneUzytkownika(), daneMd5_);
    r->GetWarstwy()->PobierzWarstwe(2)->SetNazwa("Oddziały");
    ui_.OczekujDialogu((cel / "kopia.gvr").string());
    try {
        r->ZapiszZDanymi();
        ADD_FAILURE() << "two layers into one file";
    } catch (const ERaportZapis& e) {
        EXPECT_NE(std::string(e.what()).find("Oddziały.shp"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(cel));
    r->GetWarstwy()->PobierzWarstwe(2)->SetNazwa("Sklepy");

    // A folder that cannot be written: the layer named, no report file.
    testsupport::WriteFile(dir_.file("plik"), "x");
    ui_.OczekujDialogu(dir_.file("plik") + "/kopia.gvr");
    try {
        r->ZapiszZDanymi();
        ADD_FAILURE() << "written into a file's place";
    } catch (const ERaportZapis& e) {
        EXPECT_NE(std::string(e.what()).find("\"Sklepy\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(ui_.Ustawienia[kKluczFolderu], "/poprzedni/");
    EXPECT_EQ(DaneUzytkownika(), daneMd5_);
}
