/*
 * Checks the coordinate system catalogue: how names are normalised, compared and looked up, what
 * the built-in tables contain, and how rows are added or refused. The first tests fill small local
 * lists, while the fixture tests use the global lists, whose rows point at each other: datums at
 * ellipsoids, transformations at datums, geographic systems at datums, meridians and units.
 * Lookups reorder a list, so a check through Items depends on the lookup before it. Automatic
 * codes come from a counter shared between lists, so the codes expected here depend on the order
 * of additions.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crs/crs_catalogue.h"
#include "crs_test_support.h"
#include "platform/errors.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

using CsCatalogue = CrsCatalogueTest;

TEST(CsNormalizeName, TurnsNamesIntoIdentifiers)
{
    // The cases fit one rule: a run of characters other than ASCII letters, digits and underscores
    // becomes a single underscore, then one trailing underscore is dropped. By that rule "(Paris)"
    // becomes "_Paris_" and then "_Paris". Underscores already present are not merged, as "a__b"
    // shows, and the two UTF-8 bytes of "ü" count as one run.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"WGS 84", "WGS_84"},
        {"(Paris)", "_Paris"},
        {"Lisboa - Bessel", "Lisboa_Bessel"},
        {"abc__", "abc_"},
        {"a__b", "a__b"},
        {"", ""},
        {"-", ""},
        {"Zürich", "Z_rich"},
        {"_x", "_x"},
        {"x  y", "x_y"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CSNormalizeName(in), out) << in;
}

TEST(CsAbstractList, LooksUpByCodeAndNameInTurnWithoutLosingAny)
{
    struct List : TGIS_CSAbstractList {
        void Init() override {}
    } list;
    EXPECT_EQ(list.FindByCode(1), nullptr);
    for (int i = 0; i < 50; ++i)
        list.Add(std::make_unique<TGIS_CSAbstract>(1000 - i * 7,
                                                   "Name_" + std::to_string(i % 25) + "_" + std::to_string(i)));
    // A second object of an existing code and name: the first added wins.
    list.Add(std::make_unique<TGIS_CSAbstract>(1000, "NAME_0_0"));
    for (int i = 0; i < 50; ++i) {
        const std::string name = "name_" + std::to_string(i % 25) + "_" + std::to_string(i);
        // Alternating the two lookups makes the list change its order twice in each pass, and the
        // pointers must still agree.
        TGIS_CSAbstract* byName = list.FindByName(name);
        ASSERT_NE(byName, nullptr) << name;
        EXPECT_EQ(list.SortState(), TGIS_CSSortState::ByName);
        TGIS_CSAbstract* byCode = list.FindByCode(1000 - i * 7);
        EXPECT_EQ(list.SortState(), TGIS_CSSortState::ByCode);
        EXPECT_EQ(byCode, byName);
    }
    // The duplicate shares both keys with the first row, the name because case is ignored. The
    // spelling of Name tells them apart: "NAME_0_0" would mean that the later one won.
    EXPECT_EQ(list.FindByCode(1000)->Name, "Name_0_0");
    EXPECT_EQ(list.FindByName("name_0_0")->Code, 1000);
    EXPECT_EQ(list.FindByName("Name_0_0")->Name, "Name_0_0");

    // Items shows the order of the last lookup, the first added first.
    list.FindByCode(0);
    // Code 0 is not in the list, yet the failed lookup still leaves it sorted by code.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(list.Items(i - 1)->Code, list.Items(i)->Code);
    // Of 51 rows the two with code 1000, the highest, fill the last places, 49 and 50, in the
    // order they were added. An unstable sort could swap them.
    EXPECT_EQ(list.Items(list.Count() - 2)->Name, "Name_0_0");
    list.FindByName("");
    // Only the reverse order is ruled out, because the two names that differ in case alone compare
    // as equal.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_FALSE(CSNameLess(list.Items(i)->Name, list.Items(i - 1)->Name));
    // Adding drops the sorted state and puts the new row at the end, whatever its code or name.
    list.Add(std::make_unique<TGIS_CSAbstract>(5, "late"));
    EXPECT_EQ(list.SortState(), TGIS_CSSortState::Unsorted);
    EXPECT_EQ(list.Items(list.Count() - 1)->Name, "late");
    EXPECT_THROW(list.Items(list.Count()), EAssertionFailed);
    EXPECT_THROW(list.Items(-1), EAssertionFailed);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Both lookups must miss after Clear, so no index entry may still lead to a removed object.
    EXPECT_EQ(list.FindByCode(5), nullptr);
    EXPECT_EQ(list.FindByName("late"), nullptr);
}

// The index against a plain scan for the first match, over enough objects
// to grow it several times, with many shared codes and names, names that
// differ only in case or beyond ASCII, and a second filling after Clear.
TEST(CsAbstractList, LookupsAgreeWithAPlainScan)
{
    struct List : TGIS_CSAbstractList {
        void Init() override {}
    } list;
    std::mt19937 random(11);
    std::vector<std::pair<int, std::string>> added;
    // For k = 15 this gives "datum_15é", as 15 divides by both 3 and 5, and for k = 701 "Datum_1".
    // The pattern repeats after 2100, the least common multiple of 700, 3 and 5, which is why the
    // name loop below stops there.
    const auto nameOf = [](unsigned k) {
        std::string name = "Datum_" + std::to_string(k % 700);
        if (k % 3 == 0)
            name += "\xC3\xA9"; // é: not folded
        if (k % 5 == 0)
            name[0] = 'd';
        return name;
    };
    for (int fill = 0; fill < 2; ++fill) {
        list.Clear();
        added.clear();
        for (int i = 0; i < 3000; ++i) {
            // Codes run from -100 to 1899, so 3000 rows must share many of them. The vector keeps
            // the rows in order of adding and serves as the reference.
            added.emplace_back(static_cast<int>(random() % 2000) - 100, nameOf(static_cast<unsigned>(random())));
            list.Add(std::make_unique<TGIS_CSAbstract>(added.back().first, added.back().second));
        }
        for (int code = -150; code < 2000; ++code) {
            const auto it = std::find_if(added.begin(), added.end(), [&](const auto& a) { return a.first == code; });
            TGIS_CSAbstract* found = list.FindByCode(code);
            // Stops the test when only one side has a match, so the iterator is dereferenced below
            // only if it points at a row.
            ASSERT_EQ(found == nullptr, it == added.end()) << code;
            if (found) {
                EXPECT_EQ(found->Name, it->second) << code;
            }
        }
        for (unsigned k = 0; k < 2100; ++k) {
            // The query is passed already folded, so a stored "Datum_1" has to be found from its
            // folded form.
            const std::string query = CSFoldName(nameOf(k));
            const auto it =
                std::find_if(added.begin(), added.end(), [&](const auto& a) { return CSFoldName(a.second) == query; });
            TGIS_CSAbstract* found = list.FindByName(query);
            ASSERT_EQ(found == nullptr, it == added.end()) << query;
            if (found) {
                EXPECT_EQ(found->Code, it->first) << query;
            }
        }
    }
}

TEST(CsAbstractList, NameOrderIsByteOrderOfTheUpperCasedNames)
{
    // The first byte of "ä" is above 0x7F, so it sorts after "~" only when bytes are compared as
    // unsigned.
    const std::vector<std::string> names = {"b", "B_", "a1", "A_", "Ab", "a", "_z", "z9", "Zz", "ä", "~"};
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), CSNameLess);
    std::vector<std::string> expected = names;
    // std::string compares bytes as unsigned.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& x, const std::string& y) { return CSFoldName(x) < CSFoldName(y); });
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(CSFoldName(sorted[i]), CSFoldName(expected[i]));
    EXPECT_TRUE(CSNameLess("A", "A_"));  // a prefix first
    // Folding to upper case decides this: "Z" is 0x5A and "_" is 0x5F, whereas a lower-case "z",
    // 0x7A, would sort after "_".
    EXPECT_TRUE(CSNameLess("AZ", "A_")); // "_" after the letters
    EXPECT_TRUE(CSNameLess("A9", "A_")); // and after the digits
    // Names equal apart from case must not be less than each other, or std::sort would get an
    // invalid ordering.
    EXPECT_FALSE(CSNameLess("a", "A"));
}

TEST_F(CsCatalogue, TablesHoldTheirRows)
{
    EXPECT_EQ(CSUnitsList->Count(), 47);
    EXPECT_EQ(CSPrimeMeridianList->Count(), 13);
    EXPECT_EQ(CSEllipsoidList->Count(), 53);
    EXPECT_EQ(CSDatumList->Count(), 355);
    EXPECT_EQ(CSTransformList->Count(), 541);
    EXPECT_EQ(CSGeographicCoordinateSystemList->Count(), 346);
    // The six counts expected below add up to the 541 rows, and comparing whole maps also fails on
    // a method that is not listed.
    std::map<int, int> methods;
    for (int i = 0; i < CSTransformList->Count(); ++i)
        ++methods[static_cast<TGIS_CSTransform*>(CSTransformList->Items(i))->Method];
    EXPECT_EQ(methods, (std::map<int, int>{{9603, 343}, {9606, 61}, {9607, 31}, {9618, 102}, {9619, 1}, {9636, 3}}));
}

TEST_F(CsCatalogue, TellingRows)
{
    TGIS_CSEllipsoid* wgs = CSEllipsoidList->ByCode(7030);
    ASSERT_NE(wgs, nullptr);
    EXPECT_EQ(wgs->Name, "WGS_1984");
    EXPECT_EQ(wgs->SemiMajor, 6378137);
    EXPECT_NEAR(static_cast<double>(wgs->Eccentricity2), 0.0066943799901413, 1e-16);
    EXPECT_EQ(CSEllipsoidList->ByName("wgs_1984"), wgs);
    // A flattening of exactly 0 marks a sphere. The checks on 7035 below show what follows: equal
    // axes and both eccentricities 0, without rounding error.
    for (const int sphere : {7035, 7047, 7048, 107008})
        EXPECT_EQ(CSEllipsoidList->ByCode(sphere)->Flattening, 0) << sphere;
    TGIS_CSEllipsoid* s = CSEllipsoidList->ByCode(7035);
    EXPECT_EQ(s->SemiMinor, s->SemiMajor);
    EXPECT_EQ(s->Eccentricity2, 0);
    EXPECT_EQ(s->SecondEccentricity2, 0);

    TGIS_CSDatum* d6030 = CSDatumList->ByCode(6030);
    EXPECT_EQ(d6030->Name, "WGS_1984");
    EXPECT_EQ(d6030->Ellipsoid, wgs);
    EXPECT_EQ(d6030->Transform(), nullptr);
    EXPECT_EQ(CSDatumList->ByCode(6326)->Ellipsoid, wgs);
    EXPECT_EQ(CSDatumList->ByName("WGS_1984"), d6030); // the first of the pair
    EXPECT_EQ(CSDatumList->ByName("MGI_Ferro")->Code, 6805);
    EXPECT_EQ(CSDatumList->ByName("Everest_Adj_1937")->Code, 6015);
    EXPECT_EQ(CSDatumList->ByCode(6812)->Name, "Voirol_Unifie_1960_Paris");
    EXPECT_EQ(CSDatumList->ByCode(6811)->Name, "Voirol_1875_Paris");

    TGIS_CSPrimeMeridian* paris = CSPrimeMeridianList->ByCode(8903);
    EXPECT_EQ(paris->Name, "Paris");
    EXPECT_DOUBLE_EQ(paris->Longitude, 2.33722917 * kDeg);
    EXPECT_EQ(CSUnitsList->ByCode(9105)->Factor, CSUnitsList->ByCode(9106)->Factor);

    TGIS_CSDatum* nad27 = CSDatumList->ByCode(6267);
    EXPECT_EQ(nad27->Name, "North_American_1927");
    EXPECT_EQ(nad27->Ellipsoid->Code, 7008);
    ASSERT_NE(nad27->Transform(), nullptr);
    auto* t1170 = dynamic_cast<TGIS_CSTransformGeocentricTranslations*>(CSTransformList->ByCode(1170));
    ASSERT_NE(t1170, nullptr);
    // The two refer to each other, and both must be the very objects held in the lists, not
    // copies.
    EXPECT_EQ(nad27->Transform(), t1170);
    EXPECT_EQ(t1170->Datum, nad27);
    EXPECT_EQ(t1170->tX, -3);
    EXPECT_EQ(t1170->tY, 142);
    EXPECT_EQ(t1170->tZ, 183);
    EXPECT_EQ(t1170->GetDescription(), "");
    EXPECT_EQ(CSTransformList->ByName("anything"), nullptr);

    auto* t1133 = dynamic_cast<TGIS_CSTransformGeocentricTranslations*>(CSTransformList->ByCode(1133));
    EXPECT_EQ(t1133->Datum->Code, 6230);
    EXPECT_EQ(t1133->Variant, 1);
    EXPECT_EQ(t1133->tX, -87);
    // Radians per arcsecond, as 180 * 3600 is 648000. Rotations and offsets are written here in
    // arcseconds but stored in radians.
    constexpr double kArcsec = std::numbers::pi / 648000;
    auto* t1237 = dynamic_cast<TGIS_CSTransformPositionVector7Params*>(CSTransformList->ByCode(1237));
    EXPECT_EQ(t1237->Method, 9606);
    EXPECT_EQ(t1237->tZ, 4.5);
    EXPECT_DOUBLE_EQ(t1237->rZ, 0.554 * kArcsec);
    // The scale is kept as the full factor, not as parts per million: 0.2263 ppm becomes
    // 1.0000002263.
    EXPECT_DOUBLE_EQ(t1237->s, 1 + 0.2263e-6);
    auto* t1645 = dynamic_cast<TGIS_CSTransformPositionVector7Params*>(CSTransformList->ByCode(1645));
    EXPECT_EQ(t1645->Datum->Code, 6179);
    EXPECT_DOUBLE_EQ(t1645->rX, -0.359 * kArcsec);
    EXPECT_DOUBLE_EQ(t1645->s, 1 - 0.84e-6);
    auto* t1447 = dynamic_cast<TGIS_CSTransformGeographicalOffsets*>(CSTransformList->ByCode(1447));
    EXPECT_DOUBLE_EQ(t1447->dPhi, -18 * kArcsec);
    EXPECT_DOUBLE_EQ(t1447->dLambda, 4.4 * kArcsec);
    auto* t1795 = dynamic_cast<TGIS_CSTransformMolodenskiBadekas*>(CSTransformList->ByCode(1795));
    EXPECT_EQ(t1795->pX, 4444943.0248);
    EXPECT_DOUBLE_EQ(t1795->rZ, 9.825424 * kArcsec);
    EXPECT_DOUBLE_EQ(t1795->s, 1 + 94.060626e-6);
    for (const int zero : {1149, 1188}) {
        auto* t = dynamic_cast<TGIS_CSTransformGeocentricTranslations*>(CSTransformList->ByCode(zero));
        EXPECT_EQ(t->tX + std::fabs(t->tY) + std::fabs(t->tZ), 0) << zero;
    }

    auto* g4326 = CSGeographicCoordinateSystemList->ByCode(4326);
    EXPECT_EQ(g4326->Name, "WGS_1984");
    EXPECT_EQ(g4326->Datum->Code, 6326);
    EXPECT_EQ(g4326->PrimeMeridian->Name, "Greenwich");
    EXPECT_EQ(g4326->Units->Name, "Degree");
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByCode(4030)->Datum, d6030);
    auto* ntf = CSGeographicCoordinateSystemList->ByCode(4807);
    EXPECT_EQ(ntf->Name, "NTF_Paris");
    EXPECT_EQ(ntf->Datum->Code, 6275);
    EXPECT_EQ(ntf->PrimeMeridian, paris);
    EXPECT_EQ(ntf->Units->Code, 9105);
    auto* dabola = CSGeographicCoordinateSystemList->ByCode(4155);
    EXPECT_EQ(dabola->Name, "Dabola_1981");
    // A system may lack a datum, so code that follows Datum has to check for null. Meridian and
    // units are present in each row, as the loop below checks.
    EXPECT_EQ(dabola->Datum, nullptr);
    EXPECT_NE(dabola->Units, nullptr);
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByName("ntf_PARIS"), ntf);
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByCode(4023)->Name, "International_1967");
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByCode(4246)->Name, "Kuwait_Oil_Company");
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByCode(4315)->Name, "Conakry_1905");
    EXPECT_EQ(CSGeographicCoordinateSystemList->ByCode(4110)->Name, "Arc_1960");
    int withoutDatum = 0;
    for (int i = 0; i < CSGeographicCoordinateSystemList->Count(); ++i) {
        auto* g = static_cast<TGIS_CSGeographicCooordinateSystem*>(CSGeographicCoordinateSystemList->Items(i));
        withoutDatum += g->Datum == nullptr;
        EXPECT_NE(g->PrimeMeridian, nullptr) << g->Code;
        EXPECT_NE(g->Units, nullptr) << g->Code;
    }
    EXPECT_EQ(withoutDatum, 6);
    // Code 0 must not name a row, because it stands for no transformation in a datum and for an
    // automatic code in Add.
    EXPECT_EQ(CSDatumList->ByCode(0), nullptr);
    EXPECT_EQ(CSEllipsoidList->ByCode(0), nullptr);
}

TEST_F(CsCatalogue, EveryReferenceResolves)
{
    for (int i = 0; i < CSDatumList->Count(); ++i) {
        auto* d = static_cast<TGIS_CSDatum*>(CSDatumList->Items(i));
        EXPECT_NE(d->Ellipsoid, nullptr) << d->Code;
        if (d->TransformCode != 0) {
            EXPECT_NE(d->Transform(), nullptr) << d->Code;
        }
    }
    for (int i = 0; i < CSTransformList->Count(); ++i) {
        auto* t = static_cast<TGIS_CSTransform*>(CSTransformList->Items(i));
        EXPECT_NE(t->Datum, nullptr) << t->Code;
        EXPECT_EQ(t->Ellipsoid, t->Datum->Ellipsoid) << t->Code;
        EXPECT_GT(t->Area, 0) << t->Code;
    }
}

TEST_F(CsCatalogue, AutomaticCodesCountAcrossLists)
{
    // Code 0 asks for an automatic one. The second list continues the count of the first, so the
    // codes stay distinct between lists.
    CSUnitsList->Add(0, "Cubit", 1, 0.45);
    CSEllipsoidList->Add(0, "Egg", 6000000, 3);
    EXPECT_EQ(CSUnitsList->ByName("Cubit")->Code, 7000001);
    EXPECT_EQ(CSEllipsoidList->ByName("Egg")->Code, 7000002);
    // Rebuilding restarts the count, so an automatic code identifies a row only until the next
    // build.
    BuildCrsCatalogue();
    CSDatumList->Add(0, "Fresh", 7030, 0);
    EXPECT_EQ(CSDatumList->ByName("Fresh")->Code, 7000001);
}

TEST_F(CsCatalogue, FindOrAdd)
{
    // Meter exists with factor 1, so asking for factor 2 under that name yields a numbered name.
    // Code 9001 belongs to the existing row, so the new one gets an automatic code.
    TGIS_CSUnits* m1 = CSUnitsList->FindOrAdd(9001, "Meter", 1, 2);
    EXPECT_EQ(m1->Name, "Meter_1");
    EXPECT_EQ(m1->Code, 7000001);
    EXPECT_EQ(m1->Factor, 2);
    // The same request does not reuse Meter_1 although its factor fits: a name clash goes straight
    // to the next free number. This row takes code 7000002.
    TGIS_CSUnits* m2 = CSUnitsList->FindOrAdd(9001, "Meter", 1, 2);
    EXPECT_EQ(m2->Name, "Meter_2");
    EXPECT_EQ(CSUnitsList->FindOrAdd(9001, "Meter", 1, 1)->Code, 9001);
    EXPECT_EQ(CSUnitsList->FindOrAdd(1, "Metre (SI)", 1, 1)->Code, 9001); // by its factor
    TGIS_CSUnits* added = CSUnitsList->FindOrAdd(9001, "Cubit", 1, 0.45);
    EXPECT_EQ(added->Name, "Cubit");
    EXPECT_EQ(added->Code, 7000003); // 9001 is taken

    TGIS_CSPrimeMeridian* paris = CSPrimeMeridianList->ByCode(8903);
    EXPECT_EQ(CSPrimeMeridianList->FindOrAdd(0, "Paris", paris->Longitude), paris);
    EXPECT_EQ(CSPrimeMeridianList->FindOrAdd(0, "Paris meridian", paris->Longitude), paris);
    // This addition takes automatic code 7000004, which explains the 7000005 expected further
    // down.
    EXPECT_EQ(CSPrimeMeridianList->FindOrAdd(0, "Paris", 0.1)->Name, "Paris_1");

    TGIS_CSEllipsoid* wgs = CSEllipsoidList->ByCode(7030);
    EXPECT_EQ(CSEllipsoidList->FindOrAdd(0, "WGS 1984", 6378137, 298.257223563), wgs);
    EXPECT_EQ(CSEllipsoidList->FindOrAdd(0, "Sphere", 6371000, 0)->Code, 7035);
    EXPECT_EQ(CSEllipsoidList->FindOrAdd(12345, "Egg", 6000000, 3)->Code, 12345);

    TGIS_CSDatum* nad27 = CSDatumList->ByCode(6267);
    // The prefix "D_" is ignored in either case, and a match by name wins even though this datum
    // is not on ellipsoid 7030.
    EXPECT_EQ(CSDatumList->FindOrAdd(0, "D_North_American_1927", 7030, 0), nad27);
    EXPECT_EQ(CSDatumList->FindOrAdd(0, "d_North_American_1927", 7030, 0), nad27);
    EXPECT_EQ(CSDatumList->FindOrAdd(0, "Some name", 7008, 1170), nad27);
    // Scanned in name order: the first on that ellipsoid without a
    // transformation.
    TGIS_CSDatum* scanned = CSDatumList->FindOrAdd(0, "Some name", 7022, 0);
    // Relies on the call above leaving the list in name order. The loop checks that no earlier row
    // would have qualified.
    for (int i = 0; CSDatumList->Items(i) != scanned; ++i) {
        auto* d = static_cast<TGIS_CSDatum*>(CSDatumList->Items(i));
        EXPECT_FALSE(d->Ellipsoid->Code == 7022 && d->TransformCode == 0) << d->Name;
    }
    EXPECT_EQ(scanned->TransformCode, 0);
    // Ellipsoid 12345 is the Egg added above, which no datum uses yet, so neither the name nor the
    // scan can match.
    TGIS_CSDatum* fresh = CSDatumList->FindOrAdd(6030, "Brand new", 12345, 0);
    EXPECT_EQ(fresh->Name, "Brand_new");
    EXPECT_EQ(fresh->Code, 7000005); // 6030 is taken
    EXPECT_EQ(fresh->Ellipsoid->Code, 12345);
    EXPECT_EQ(CSDatumList->FindOrAdd(0, "D_Brand_new", 7030, 0), fresh);
}

TEST_F(CsCatalogue, FindOrAddWithEveryNumberedNameTakenRaises)
{
    // Factor 3 differs from the 2 asked for below, so none of these rows can match by value, and
    // no number from 1 to 9999 is left.
    for (int i = 1; i <= 9999; ++i)
        CSUnitsList->Add(0, "Meter_" + std::to_string(i), 1, 3);
    EXPECT_THROW(CSUnitsList->FindOrAdd(0, "Meter", 1, 2), EAssertionFailed);
}

TEST_F(CsCatalogue, BadRowsRaiseAndAddNothing)
{
    const double p0[10] = {};
    // Entries not written are zero. The fourth value is a rotation, which methods 9603 and 9619 do
    // not use, so a nonzero value there must be refused instead of silently dropped.
    const double pRot[10] = {1, 2, 3, 1e-6};
    struct Case {
        const char* what;
        std::function<void()> add;
        std::function<int()> count;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unit factor", [] { CSUnitsList->Add(1, "Bad", 1, 0); }, [] { return CSUnitsList->Count(); },
         "Assertion failure"},
        {"semi-major axis", [] { CSEllipsoidList->Add(1, "Bad", -1, 300); }, [] { return CSEllipsoidList->Count(); },
         "Assertion failure"},
        {"unknown ellipsoid", [] { CSDatumList->Add(1, "Bad", 7999, 0); }, [] { return CSDatumList->Count(); },
         "Ellipsoid EPSG=7999 does not exists"},
        {"unknown datum", [&] { CSTransformList->Add(1, 9603, 6999, 1, 1, p0); },
         [] { return CSTransformList->Count(); }, "Tranformation EPSG=1 refering to non existing datum EPSG=6999."},
        {"unused parameter", [&] { CSTransformList->Add(2, 9603, 6230, 1, 1, pRot); },
         [] { return CSTransformList->Count(); }, "Assertion failure"},
        {"unused offset", [&] { CSTransformList->Add(3, 9619, 6230, 1, 1, pRot); },
         [] { return CSTransformList->Count(); }, "Assertion failure"},
        {"unknown method", [&] { CSTransformList->Add(4, 9999, 6230, 1, 1, p0); },
         [] { return CSTransformList->Count(); }, "Transformation EPSG=9999 does not exist."},
    };
    for (const Case& c : cases) {
        const int before = c.count();
        try {
            c.add();
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const EAssertionFailed& e) {
            // Texts are compared whole, so a reworded message has to be changed here too. An
            // exception of another type is not caught and fails the test.
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        // An unchanged count shows that a refused row leaves nothing behind in its list.
        EXPECT_EQ(c.count(), before) << c.what;
    }
}

} // namespace
