/*
 * Checks the cost a drive-time zone gives single road links and how a collection of zones fills a
 * menu. Each cost case builds a fresh road and a fresh zone, passes the link's two lengths by
 * reference to KosztOdcinka and compares what comes back: a length, a time, or -1 for a direction
 * that may not be driven. AkceptujOdcinek is then asked separately whether the link is taken at
 * all. The menu test records the entries it is handed and compares them.
 */
#include "model/report/drive_time_zones.h"

#include "support/fake_ui_services.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One road of 1000 m with a type, a direction and a speed text.
struct Road {
    Road()
    {
        layer.Open();
        layer.SupportedShapeTypes = 0xFF;
        // ST_TYPE_1 and V are named to the zone in the cost test; DIR is not, because it is the
        // zone's default direction field, as the end of the menu test shows.
        layer.AddField("ST_TYPE_1", gisFieldTypeString, 10, 0);
        layer.AddField("DIR", gisFieldTypeString, 2, 0);
        layer.AddField("V", gisFieldTypeString, 10, 0);
        shape = layer.CreateShape(gisShapeTypeArc);
        shape->AddPart();
        shape->AddPoint(GisPoint(0, 0));
        shape->AddPoint(GisPoint(1000, 0));
    }
    void Set(const std::string& type, const std::string& dir, const std::string& speed)
    {
        shape->SetField("ST_TYPE_1", Variant(type));
        shape->SetField("DIR", Variant(dir));
        shape->SetField("V", Variant(speed));
    }
    TGIS_LayerVector layer;
    TGIS_Shape* shape;
};

TEST(DriveTimeZoneHooks, LinkCostsByModeSpeedAndDirection)
{
    struct Case {
        const char* name;
        bool distance, junctions, byType;
        const char *type, *dir, *speed, *closed;
        double forward, reverse; // < -0.5: forbidden
        bool accepted;
    };
    // Seconds for 1000 m, the factor turning km/h into m/s: 36 km/h is 10 m/s and gives 100 s, 40
    // gives 90 s and 90 gives 40 s.
    const double s36 = 1000 / (36 * 0.27777777777777777778);
    const double s40 = 1000 / (40 * 0.27777777777777777778);
    const double s90 = 1000 / (90 * 0.27777777777777777778);
    // Direction 1 leaves only the forward cost and 2 only the reverse one. A speed of zero or less
    // forbids both directions, yet the link is still accepted; only the closed road is refused.
    const Case cases[] = {
        {"distance, two-way", true, false, true, "22", "", "", "", 1000, 1000, true},
        {"distance, along", true, false, true, "22", "1", "", "", 1000, -1, true},
        {"distance, against", true, false, true, "22", "2", "", "", -1, 1000, true},
        {"distance, closed", true, false, true, "22", "9", "", "9", -1, -1, false},
        {"closed value unset", true, false, true, "22", "9", "", "", 1000, 1000, true},
        {"time by type", false, false, true, "22", "", "", "", s90, s90, true},
        {"time, unknown type", false, false, true, "77", "", "", "", s40, s40, true},
        {"time, empty type", false, false, true, "", "1", "", "", s40, -1, true},
        {"time by speed field", false, false, false, "22", "", "36", "", s36, s36, true},
        {"speed field empty", false, false, false, "22", "", "", "", s40, s40, true},
        {"speed field text", false, false, false, "22", "", "fast", "", s40, s40, true},
        {"speed zero", false, false, false, "22", "", "0", "", -1, -1, true},
        {"speed negative", false, false, false, "22", "2", "-5", "", -1, -1, true},
        {"time with junctions keeps lengths", false, true, true, "22", "", "", "", 1000, 1000, true},
    };
    FakeUiServices ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road road;
        road.Set(c.type, c.dir, c.speed);
        TStrefaDojazduCollection zones;
        TStrefaDojazduItems* zone = zones.DodajStrefe();
        zone->StrefaWyznaczanaWgOdleglosci = c.distance;
        zone->UwzgledniajSkrzyzowania = c.junctions;
        zone->GetParametryDrog()->UzywajPoleTypuDrogi = c.byType;
        zone->GetParametryDrog()->PoleTypuDrogi = "ST_TYPE_1";
        zone->GetParametryDrog()->PoleSredniejPredkosciDrogi = "V";
        // 22 is the only type given a speed here, so type 77 has to fall back to the 40 km/h cost.
        TParametryDrogCollectionItem* motorway = zone->GetParametryDrog()->DodajTypDrogi();
        motorway->TypDrogi = "22";
        motorway->Predkosc = 90;
        zone->GetKierunkowosc()->DrogaZamknietaWartosc = c.closed;
        double forward = 1000, reverse = 1000;
        zone->KosztOdcinka(road.shape, forward, reverse);
        // Forbidden directions are compared on their own: multiplied into the tolerance, -1 would
        // make it negative and no difference could meet it.
        if (c.forward < 0)
            EXPECT_EQ(forward, -1);
        else
            EXPECT_NEAR(forward, c.forward, 1e-9 * c.forward);
        if (c.reverse < 0)
            EXPECT_EQ(reverse, -1);
        else
            EXPECT_NEAR(reverse, c.reverse, 1e-9 * c.reverse);
        bool accepted = false;
        zone->AkceptujOdcinek(road.shape, accepted);
        EXPECT_EQ(accepted, c.accepted);
    }
    EXPECT_TRUE(ui.Komunikaty.empty());
}

struct Menu : TMenuPodreczne {
    void Wyczysc() override { entries.clear(); }
    void DodajPozycje(const std::string& tytul, const std::string& opis, TPersistent* dane, const TKlikniecie&) override
    {
        entries.push_back({tytul, opis, dane});
    }
    struct Entry {
        std::string caption, hint;
        TPersistent* data;
    };
    std::vector<Entry> entries;
};

TEST(DriveTimeZoneHooks, MenuFiltersByLayerAndOwners)
{
    TStrefaDojazduCollection zones;
    for (const char* layer : {"Sklepy", "Szkoly", "Sklepy"}) {
        TStrefaDojazduItems* z = zones.DodajStrefe();
        z->NazwaWarstwy = layer;
        // The count already includes the new zone, so names are numbered from 1: the third is "Z
        // Sklepy3", found at index 2.
        z->Nazwa = std::string("Z ") + layer + std::to_string(zones.Count());
        z->Opis = "opis " + std::to_string(zones.Count());
        EXPECT_EQ(z->GetOwner(), &zones);
    }
    Menu menu;
    // Has to be gone after the first filling; if it stayed, three entries would be counted instead
    // of two.
    menu.entries.push_back({"stale", "", nullptr});
    zones.WypelnijMenu(menu, "Sklepy", {});
    ASSERT_EQ(menu.entries.size(), 2u);
    EXPECT_EQ(menu.entries[1].caption, "Z Sklepy3");
    EXPECT_EQ(menu.entries[1].hint, "opis 3");
    EXPECT_EQ(menu.entries[1].data, zones.PobierzStrefe(2));
    zones.WypelnijMenu(menu, "", {});
    EXPECT_EQ(menu.entries.size(), 3u);

    TStrefaDojazduCollection owner;
    // A zone made this way knows its owner but is not an item of that collection, hence the null
    // GetCollection().
    auto own = TStrefaDojazduItems::CreateDlaWlasciciela(&owner);
    EXPECT_EQ(own->GetOwner(), &owner);
    EXPECT_EQ(own->GetCollection(), nullptr);
    EXPECT_EQ(own->NazwaWarstwyDrog, "Drogi");
    EXPECT_EQ(own->GetKierunkowosc()->PoleKierunkowosci, "DIR");
}

} // namespace
