// Save with data: a database layer's kernel layer written as a shapefile,
// read back by independent readers, and the field names the writer had to
// change carried into the copy's visualisation and sub-layers.
#include "model/base/published_properties.h"
#include "model/report/report_layer.h"
#include "platform/errors.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"

#include "support/fake_ui_services.h"
#include "support/model/test_report.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using testsupport::Python;
using testsupport::ShellQuote;

namespace {

// Gminy with names longer than a DBF holds, one pair that collides when
// cut, and a number field of no declared width.
struct Gminy : TWarstwaBazodanowaTestowa {
    Gminy()
        : TWarstwaBazodanowaTestowa(
              {{"X", gisFieldTypeString},
               {"Y", gisFieldTypeString},
               {"NAZWA_GMINY_DLUGA", gisFieldTypeString},
               {"POWIERZCHNIA", gisFieldTypeFloat},
               {"POWIERZCHNIA_KM", gisFieldTypeFloat},
               {"Liczba", gisFieldTypeNumber}},
              {{Variant("19.5"), Variant("51.75"), Variant("Łódź"), Variant(293.25), Variant(2.9325), Variant(670000)},
               {Variant("19.25"), Variant("52.25"), Variant("Kutno"), Variant(33.5), Variant(0.335), Variant(43000)},
               {Variant("0"), Variant("52"), Variant("O'Brien"), Variant(1.0), Variant(0.01), Variant(7)}})
    {
        TFormaWizualizacji* form = layer->GetFormaWizualizacji();
        form->TypWizualizacji = Bit(twPunktowa);
        form->PoleWspolrzednejX = "X";
        form->PoleWspolrzednejY = "Y";
        form->PoleWartosci = "powierzchnia_km";
        form->SetPoleOpisu("NAZWA_GMINY_DLUGA");
        form->PolaGrupujace = "NAZWA_GMINY_DLUGA;";
        form->PolaOpisuGrup = "POWIERZCHNIA;POWIERZCHNIA_KM;";
        layer->UtworzObiekty();
        defined = layer->GetPodWarstwy()->DodajPodwarstwe();
        // A literal that spells a field name is a value, not a name.
        defined->SetKryteriaPrzynaleznosci("\"powierzchnia_km\" >= '1' and \"NAZWA_GMINY_DLUGA\" <> 'POWIERZCHNIA'");
    }
    TPodWarstwaCollectionItem* defined;
};

// The report's save with data, for one layer: the copy gets a new source of
// the same class and the layer's properties, borrows its kernel layer and
// writes it.
TWarstwaCollectionItem* Kopia(TTestowyRaport& copy, TWarstwaCollectionItem& original, const std::string& path)
{
    TWarstwaCollectionItem* k = copy.GetWarstwy()->DodajWarstwe();
    original.UtworzZrodloDanychDlaKopii(*k);
    KopiujWlasciwosci(&original, k);
    k->UstawSciezkeWzgledna(path);
    k->PozyczWarstweGIS(original.PobierzWarstweGIS());
    return k;
}

} // namespace

TEST(ReportLayerSaveTest, WrittenShapefileReadsBackAndRenamedFieldsAreCarriedOver)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    Gminy db;
    ASSERT_EQ(db.layer->GetPodWarstwy()->Count(), 4); // three groups and the defined one
    TGIS_LayerVector* lent = db.layer->PobierzWarstweGIS();

    TTestowyRaport copy;
    TWarstwaCollectionItem* k = Kopia(copy, *db.layer, dir.file("gminy.shp"));
    ASSERT_EQ(k->GetPodWarstwy()->Count(), 4);
    k->ZapiszDoPlikuSHP();
    EXPECT_EQ(k->GetTypWarstwy(), twWarstwaPlikowa);
    auto* written = dynamic_cast<TGIS_LayerSHP*>(k->PobierzWarstweGIS());
    ASSERT_NE(written, nullptr);
    EXPECT_NE(written, lent);
    EXPECT_EQ(lent->GetShape(1)->GetField("NAZWA_GMINY_DLUGA"), Variant("Łódź")); // not freed, not changed

    // Independent readers: count, geometry, field names of at most ten
    // characters, values; the record without coordinates is a null shape
    // with its row.
    const std::string script = R"(
import shapefile, sys
r = shapefile.Reader(sys.argv[1], encoding='cp1250')
print(r.shapeType, len(r))
print(' '.join(f[0] + ':' + f[1] for f in r.fields[1:]))
for s, rec in zip(r.shapes(), r.records()):
    print(s.shapeType, s.points, list(rec))
)";
    std::string out, err;
    ASSERT_EQ(
        testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(dir.file("gminy.shp")), &out, &err),
        0)
        << err;
    EXPECT_EQ(out, "1 3\n"
                   "X:C Y:C NAZWA_GMIN:C POWIERZCHN:F POWIERZC01:F LICZBA:N\n"
                   "1 [[19.5, 51.75]] ['19.5', '51.75', 'Łódź', 293.25, 2.9325, 670000]\n"
                   "1 [[19.25, 52.25]] ['19.25', '52.25', 'Kutno', 33.5, 0.335, 43000]\n"
                   "0 [] ['0', '52', \"O'Brien\", 1.0, 0.01, 7]\n");
    ASSERT_EQ(testsupport::Run("ogrinfo -ro -al -q --config SHAPE_ENCODING CP1250 " + ShellQuote(dir.file("gminy.shp")),
                               &out, &err),
              0)
        << err;
    EXPECT_NE(out.find("NAZWA_GMIN (String) = Łódź"), std::string::npos) << out;
    EXPECT_NE(out.find("POINT (19.25 52.25)"), std::string::npos) << out;
    EXPECT_NE(out.find("LICZBA (Real) = 670000"), std::string::npos) << out;
    EXPECT_NE(out.find("POWIERZC01 (Real) = 0.33500"), std::string::npos) << out;
    EXPECT_NE(out.find("OGRFeature(gminy):2"), std::string::npos) << out;
    EXPECT_EQ(out.find("OGRFeature(gminy):3"), std::string::npos) << out;

    // The written names reach everything that names fields, whatever case
    // the report used; the literal stays.
    k->UzgodnijNazwyPol(*db.layer);
    EXPECT_EQ(k->PobierzWarstweGIS(), nullptr);
    const TFormaWizualizacji* form = k->GetFormaWizualizacji();
    EXPECT_EQ(form->GetPoleOpisu(), "NAZWA_GMIN");
    EXPECT_EQ(form->PoleWartosci, "POWIERZC01");
    EXPECT_EQ(form->PoleWspolrzednejX, "X");
    EXPECT_EQ(form->PolaGrupujace, "NAZWA_GMIN;");
    EXPECT_EQ(form->PolaOpisuGrup, "POWIERZCHN;POWIERZC01;");
    EXPECT_EQ(k->GetPodWarstwy()->PobierzPodwarstwe(0)->GetKryteriaPrzynaleznosci(), "\"NAZWA_GMIN\" = 'Łódź'");
    EXPECT_EQ(k->GetPodWarstwy()->PobierzPodwarstwe(2)->GetKryteriaPrzynaleznosci(), "\"NAZWA_GMIN\" = 'O''Brien'");
    EXPECT_EQ(k->GetPodWarstwy()->PobierzPodwarstwe(3)->GetKryteriaPrzynaleznosci(),
              "\"POWIERZC01\" >= '1' and \"NAZWA_GMIN\" <> 'POWIERZCHNIA'");
    EXPECT_EQ(k->GetZrodloDanych()->GetPola()->Count(), 0);
    // The original is untouched.
    EXPECT_EQ(db.layer->GetFormaWizualizacji()->PolaGrupujace, "NAZWA_GMINY_DLUGA;");
    EXPECT_EQ(db.layer->PobierzWarstweGIS(), lent);
    EXPECT_TRUE(ui.Komunikaty.empty());
}

TEST(ReportLayerSaveTest, FolderThatCannotBeWrittenRaisesAndKeepsTheLayer)
{
    FakeUiServices ui;
    testsupport::TempDir dir;
    Gminy db;
    TGIS_LayerVector* lent = db.layer->PobierzWarstweGIS();
    // A folder that cannot be made (its parent is a file): refused even to
    // a user whom permissions do not stop.
    testsupport::WriteFile(dir.file("plik"), "x");
    TTestowyRaport copy;
    TWarstwaCollectionItem* k = Kopia(copy, *db.layer, dir.file("plik/gminy.shp"));
    EXPECT_THROW(k->ZapiszDoPlikuSHP(), Exception);
    EXPECT_EQ(k->PobierzWarstweGIS(), lent);
    EXPECT_EQ(k->GetTypWarstwy(), twWarstwaBazodanowa);
    EXPECT_EQ(lent->GetShape(2)->GetField("NAZWA_GMINY_DLUGA"), Variant("Kutno"));
    // Nothing was written: no name changes.
    k->UzgodnijNazwyPol(*db.layer);
    EXPECT_EQ(k->GetFormaWizualizacji()->PoleWartosci, "powierzchnia_km");
}
