// The switcher's reader over the report model's own classes, and one switch
// of the main window's ribbon through it.
#include "shell/layer_facts.h"

#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include "ribbon_fixture.h"
#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TRaportFaktow : public TPersistent {
    GEVRA_PERSISTENT(TRaportFaktow)
public:
    TRaportFaktow() : warstwy_(std::make_unique<TWarstwaCollection>(this)) {}
    std::string Nazwa = "Raport";
    TWarstwaCollection* GetWarstwy() const { return warstwy_.get(); }

private:
    std::unique_ptr<TWarstwaCollection> warstwy_;
};

} // namespace

GEVRA_PUBLISH(TRaportFaktow, TPersistent, "TRaportFaktow", p)
{
    p.String("Nazwa", &TRaportFaktow::Nazwa);
    p.Owned("Warstwy", &TRaportFaktow::GetWarstwy);
}

namespace {

// A database layer over the test source: its in-memory kernel layer exists.
TWarstwaCollectionItem* DatabaseLayer(TRaportFaktow& report, t_TypZrodlaDanych typ)
{
    TWarstwaCollectionItem* layer = report.GetWarstwy()->DodajWarstwe();
    layer->SetNazwa("Gminy");
    layer->SetTypWarstwy(twWarstwaBazodanowa);
    auto source = std::make_unique<TTestoweZrodloDanych>();
    source->SetTypZrodlaDanych(typ);
    layer->UstawZrodloDanych(std::move(source));
    return layer;
}

TEST(LayerFactsModelTest, ReadsTheLayerAndItsStyle)
{
    FakeUiServices ui;
    TRaportFaktow report;
    TWarstwaCollectionItem* layer = DatabaseLayer(report, tzBazaDanych);

    std::optional<TCechyWarstwy> f = CzytajCechyWarstwy(layer, zoWarstwa);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->zrodloBazaDanych);
    EXPECT_FALSE(f->zrodloMapa);
    EXPECT_FALSE(f->maWizualizacje);
    EXPECT_TRUE(f->maWarstweGIS);
    EXPECT_FALSE(f->maSymbol || f->maBitmape || f->symbolCzcionki || f->symbolObrazka);

    layer->GetFormaWizualizacji()->TypWizualizacji = Bit(twPunktowa);
    layer->PobierzWarstweGIS()->SetShapeTypeSet(1u << gisShapeTypePoint);
    layer->GetKsztalty()->SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki("DejaVu Sans", "A", 0));
    f = CzytajCechyWarstwy(layer, zoWarstwa);
    EXPECT_TRUE(f->maWizualizacje);
    EXPECT_TRUE(f->punkty);
    EXPECT_TRUE(f->maSymbol);
    EXPECT_TRUE(f->symbolCzcionki);
    EXPECT_FALSE(f->symbolObrazka);

    // A sub-layer stands for the layer that owns it.
    TPodWarstwaCollectionItem* sub = layer->GetPodWarstwy()->DodajPodwarstwe();
    const std::optional<TCechyWarstwy> fs = CzytajCechyWarstwy(sub, zoPodwarstwa);
    ASSERT_TRUE(fs);
    EXPECT_TRUE(fs->zrodloBazaDanych);
    EXPECT_TRUE(fs->symbolCzcionki);

    // Anything else is no layer.
    EXPECT_FALSE(CzytajCechyWarstwy(&report, zoWarstwa));
    EXPECT_FALSE(CzytajCechyWarstwy(nullptr, zoWarstwa));
}

TEST(LayerFactsModelTest, MainRibbonSwitchesOnARealLayer)
{
    FakeUiServices ui;
    TRaportFaktow report;
    TWarstwaCollectionItem* db = DatabaseLayer(report, tzBazaDanych);
    TWarstwaCollectionItem* map = DatabaseLayer(report, tzMapa);
    map->PobierzWarstweGIS()->SetShapeTypeSet((1u << gisShapeTypePoint) | (1u << gisShapeTypePolygon));

    uitest::MainRibbon r;
    TManagerFunkcji switcher(
        *r.ribbon, [&](const QString& n) { return r.akcje->Akcja(n); }, CzytajCechyWarstwy);
    // A database layer without visualisation: the name only, no editing
    // but the layer operations, and the import of fields.
    switcher.UstawTryb(zoWarstwa);
    switcher.PokazFunkcje(db);
    EXPECT_EQ(r.ShownItems("dxBarManager_Wlasciwosci"), "dxBarEdit_WarstwaNazwa");
    EXPECT_EQ(r.ShownGroups("RibbonTab_Edytor"), "dxBarManager_OperacjeWarstwa");
    EXPECT_TRUE(r.Shown("A_ImportPol"));

    // A map layer of points and polygons: polygon inserts in the layer mode,
    // both kinds in the map modes.
    switcher.PokazFunkcje(map);
    EXPECT_EQ(r.ShownItems("dxBarManager_NowyObiekt"), "A_WstawProstokat A_WstawKolo A_WstawWielokat");
    EXPECT_FALSE(r.Shown("A_ImportPol"));
    switcher.UstawTryb(zoObiektMapyBrak);
    switcher.PokazFunkcje(map);
    EXPECT_EQ(r.ShownItems("dxBarManager_NowyObiekt"), "A_WstawProstokat A_WstawKolo A_WstawWielokat A_WstawPunkt");
}

} // namespace
