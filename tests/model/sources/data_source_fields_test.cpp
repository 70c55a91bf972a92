/*
 * Tests how a data source's fields compute statistics and extremes, convert types, find columns by
 * name, read and write values on layer objects, and fill a menu. Most tests put known values
 * through a one-column source, ask the field for results and compare them with an independent
 * reckoning: numpy, sqlite3 or a second route through the same class. The statistics follow a
 * fixed protocol: choose a bit mask, compute, then read the results and the mask of what was
 * computed. The external checks need Python with numpy and the sqlite3 program on the machine.
 */
#include "model/sources/data_source_fields.h"
#include "model/sources/field_write_definition.h"
#include "platform/number_format.h"
#include "vector/shape.h"

#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <sstream>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// Indexed by position in the vector that Statistics returns, and used for failure messages. The
// order here, in Statistics and in the numpy script's list must change together, or figures of
// different kinds get compared.
const char* const kStatNames[kLiczbaStatystyk] = {"sum",  "mean", "min",  "max", "std1",
                                                  "std0", "var1", "var0", "sq",  "median"};

// Flattens the results into the order of kStatNames. It copies all ten figures whether or not they
// were asked for, so callers that compare whole vectors also compare the unrequested ones.
std::vector<double> Statistics(const TWartosciStatystyczne& s)
{
    return {s.Suma,
            s.Srednia,
            s.Minimum,
            s.Maksimum,
            s.OdchylenieNieobciazone,
            s.OdchylenieObciazone,
            s.WariancjaNieobciazona,
            s.WariancjaObciazona,
            s.SumaKwadratow,
            s.Mediana};
}

// numpy's figures for the numbers among the values, with the conventions
// for fewer than two values (0; the median of one value is that value).
std::vector<double> NumpyStatistics(const std::vector<double>& values)
{
    testsupport::TempDir dir;
    // One number per line with 17 significant digits, which is enough to restore a double exactly,
    // so numpy works on the same inputs as the code under test.
    std::string text;
    for (double v : values)
        text += FormatFloatGeneral(v, 17) + "\n";
    testsupport::WriteFile(dir.file("v.txt"), text);
    // An empty file is caught before loadtxt, and ndmin=1 keeps a single number an array so that
    // len works. The helper z gives 0 for no values, since min, max and mean have no result there.
    // ddof=1 divides by n - 1, hence the n > 1 guard; repr prints each figure so that it reads
    // back unchanged.
    const std::string script = R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1], ndmin=1) if open(sys.argv[1]).read().strip() else np.array([])
n = len(v)
z = lambda f: f() if n else 0.0
r = [z(lambda: v.sum()), z(lambda: v.mean()), z(lambda: v.min()), z(lambda: v.max()),
     np.std(v, ddof=1) if n > 1 else 0.0, np.std(v) if n > 1 else 0.0,
     np.var(v, ddof=1) if n > 1 else 0.0, z(lambda: np.var(v)), z(lambda: (v * v).sum()),
     z(lambda: np.median(v))]
print(' '.join(repr(float(x)) for x in r))
)";
    std::string out, err;
    EXPECT_EQ(
        testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(dir.file("v.txt")), &out, &err), 0)
        << err;
    std::istringstream in(out);
    std::vector<double> r;
    // Reading stops at the first thing that is not a number, so a failed script gives a short
    // vector, which the size check in ExpectClose reports.
    for (double x; in >> x;)
        r.push_back(x);
    return r;
}

void ExpectClose(const std::vector<double>& ours, const std::vector<double>& theirs, const std::string& what)
{
    // A fatal assertion leaves only this function, not the calling test. It has to come first
    // because the loop indexes both vectors by the size of one.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Relative for large figures and absolute below 1: an expected 50000 allows 5e-5, while an
        // expected 0.2 or 0 allows 1e-9. A purely relative bound would shrink to nothing at 0.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(theirs[i]));
        EXPECT_NEAR(ours[i], theirs[i], tolerance) << what << ": " << kStatNames[i];
    }
}

// A layer whose source holds one column "V" with the values given.
struct OneColumn {
    // Builds one row per value, in the order given. An empty list gives a column without rows,
    // which the tests of empty input rely on.
    explicit OneColumn(const std::vector<Variant>& values, TGIS_FieldType type = gisFieldTypeFloat)
    {
        source = layer.UtworzZrodlo(tzBazaDanych);
        std::vector<std::vector<Variant>> rows;
        for (const Variant& v : values)
            rows.push_back({v});
        source->UstawDane({{"V", type}}, rows);
        source->OdczytajPola();
        source->ZbudujObiekty();
        field = source->GetPola()->ZnajdzPole("V");
    }
    TTestowaWarstwa layer;
    // Both pointers are obtained by way of the layer member and are not deleted here; use them
    // only while the OneColumn exists.
    TTestoweZrodloDanych* source;
    TPoleZrodlaDanychCollectionItem* field;
};

} // namespace

TEST(DataSourceFieldsTest, StatisticsAgreeWithNumpy)
{
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::vector<Variant> mixed;
    for (int i = 0; i < 100000; ++i) {
        // Of ten equally likely kinds one is Null, one text, one a whole number from 0 to 999 and
        // seven are reals, so about 80000 of the 100000 values count as numbers.
        const int kind = int(random() % 10);
        if (kind == 0)
            mixed.push_back(Variant::Null());
        else if (kind == 1)
            mixed.push_back(Variant("tekst"));
        else if (kind == 2)
            mixed.push_back(Variant(int(random() % 1000)));
        else
            mixed.push_back(Variant(value(random)));
    }
    // The odd count 5, 1, 3 has the middle value 3 as its median, and the even count 4, 1, 3, 2
    // takes the mean of 2 and 3, 2.5. Both are unsorted, so a median taken without ordering the
    // values would show.
    const struct {
        std::string what;
        std::vector<Variant> values;
    } cases[] = {
        {"none", {}},
        {"one value", {Variant(4.5)}},
        {"odd count", {Variant(5), Variant(1), Variant(3)}},
        {"even count", {Variant(4), Variant(1), Variant(3), Variant(2)}},
        {"ill-conditioned", {Variant(1e9 + 1), Variant(1e9 + 2), Variant(1e9 + 3)}},
        {"seeded, with Nulls and texts", mixed},
    };
    for (const auto& c : cases) {
        // A text column holds the texts on the layer as well as numbers.
        OneColumn data(c.values, gisFieldTypeString);
        TWartosciStatystyczne* stats = data.field->GetWartosciStatystyczne();
        stats->SetWartosciDoWyznaczenia(kWszystkieStatystyki);
        stats->Wyznacz();
        EXPECT_EQ(stats->WartosciWyznaczone, kWszystkieStatystyki);
        // The same rule the field is expected to apply: Nulls and texts do not count towards n,
        // and do not enter as zeros.
        std::vector<double> numbers;
        for (const Variant& v : c.values)
            if (!v.IsNull() && !v.IsString())
                numbers.push_back(v.AsDouble());
        ExpectClose(Statistics(*stats), NumpyStatistics(numbers), c.what);
        // The deviations from the mean 1e9 + 2 are -1, 0 and 1, so the unbiased variance is 2 / 2
        // = 1 exactly. Subtracting squares near 1e18 would lose this in rounding, and could give a
        // negative variance whose root is NaN.
        if (c.what == "ill-conditioned") {
            EXPECT_EQ(stats->WariancjaNieobciazona, 1.0);
            EXPECT_FALSE(std::isnan(stats->OdchylenieObciazone));
        }
        if (c.what == "one value") {
            EXPECT_EQ(stats->Mediana, 4.5);
        }
    }
}

TEST(DataSourceFieldsTest, StatisticsAgreeWithSqliteAggregates)
{
    // The text is left out of the SQL below, while the Null goes in, because SQL aggregates skip
    // NULL. Both sides thus work on 2.5, -7 and 10.25.
    const std::vector<Variant> values = {Variant(2.5), Variant::Null(), Variant(-7), Variant("x"), Variant(10.25)};
    OneColumn data(values, gisFieldTypeString);
    TWartosciStatystyczne* stats = data.field->GetWartosciStatystyczne();
    stats->SetWartosciDoWyznaczenia((1u << twSuma) | (1u << twSrednia) | (1u << twMinimum) | (1u << twMaksimum));
    stats->Wyznacz();
    EXPECT_EQ(stats->WartosciWyznaczone, stats->GetWartosciDoWyznaczenia());
    std::string out, err;
    ASSERT_EQ(testsupport::Run(
                  "sqlite3 :memory: " +
                      ShellQuote("create table t(v real); insert into t values (2.5), (NULL), (-7), (10.25);"
                                 "select printf('%.17g %.17g %.17g %.17g', min(v), max(v), sum(v), avg(v)) from t;"),
                  &out, &err),
              0)
        << err;
    std::istringstream in(out);
    double mn, mx, sum, avg;
    in >> mn >> mx >> sum >> avg;
    // These values and their sums are exact in binary, so plain equality holds: the sum is 5.75.
    // The mean, 5.75 / 3, is rounded and gets the few units of slack of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(stats->Minimum, mn);
    EXPECT_EQ(stats->Maksimum, mx);
    EXPECT_EQ(stats->Suma, sum);
    EXPECT_DOUBLE_EQ(stats->Srednia, avg);
    // What was not asked for is neither computed nor marked.
    EXPECT_EQ(stats->SumaKwadratow, 0);
    // Bits of no statistic are dropped.
    stats->SetWartosciDoWyznaczenia(0xFFFFFFFFu);
    EXPECT_EQ(stats->GetWartosciDoWyznaczenia(), kWszystkieStatystyki);
}

// Sums and extremes alone are taken during the walk; they must be those of
// the values collected first, to the bit, whatever the walk holds.
TEST(DataSourceFieldsTest, SumsTakenDuringTheWalkAreThoseOfTheCollectedValues)
{
    const double nan = std::nan("");
    std::mt19937 random(28);
    // Values whose handling could differ between the two routes: NaN, both zeros, Null, a text
    // that looks like a number, infinity and integer variants.
    std::vector<Variant> values = {Variant(nan),      Variant(-0.0), Variant(0.0), Variant::Null(), Variant("12"),
                                   Variant(INFINITY), Variant(5LL),  Variant(-3),  Variant(nan)};
    // Dividing by 7 gives fractions that a double must round, spread over roughly -3e8 to 3.1e8,
    // so adding them in another order could change the last bits of a sum.
    for (int i = 0; i < 1000; ++i)
        values.push_back(Variant(double(random()) / 7.0 - 3e8));
    const uint32_t sums =
        (1u << twSuma) | (1u << twSrednia) | (1u << twMinimum) | (1u << twMaksimum) | (1u << twSumaKwadratow);
    // Extremes depend on where a NaN stands, since comparisons with it are false. The first pass
    // starts with NaN; the rotation then moves it to the end, so the second starts with -0.0
    // followed by 0.0.
    for (const bool nanFirst : {true, false}) {
        if (!nanFirst)
            std::rotate(values.begin(), values.begin() + 1, values.end());
        OneColumn data(values, gisFieldTypeString);
        TWartosciStatystyczne* walked = data.field->GetWartosciStatystyczne();
        walked->SetWartosciDoWyznaczenia(sums);
        walked->Wyznacz();
        // A second statistics object on the same field, fed explicitly with the collected values,
        // so both routes see the same source.
        TWartosciStatystyczne collected(data.field);
        collected.SetWartosciDoWyznaczenia(sums);
        collected.WyznaczZ(collected.WartosciWprost());
        EXPECT_EQ(walked->WartosciWyznaczone, sums);
        const std::vector<double> a = Statistics(*walked), b = Statistics(collected);
        // Bits are compared because NaN is unequal to itself, which would fail a correct result,
        // and -0.0 equals 0.0, which would hide a wrong one.
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i])) << kStatNames[i] << " " << nanFirst;
    }
}

TEST(DataSourceFieldsTest, MinMaxIsRememberedAndTextsAreNotNumeric)
{
    OneColumn numbers({Variant(3), Variant::Null(), Variant(7)});
    EXPECT_TRUE(numbers.field->WyznaczMinMax());
    EXPECT_EQ(numbers.field->PobierzMinimum(), 3);
    EXPECT_EQ(numbers.field->PobierzMaksimum(), 7);
    // The write does not disturb the remembered extremes: the minimum stays 3 until ZapomnijMinMax
    // is called, after which the next query walks the values again and finds -100.
    numbers.source->ZapiszWartosc("V", 1, Variant(-100));
    EXPECT_EQ(numbers.field->PobierzMinimum(), 3);
    numbers.field->ZapomnijMinMax();
    EXPECT_EQ(numbers.field->PobierzMinimum(), -100);

    OneColumn text({Variant(1), Variant("abc"), Variant(9)}, gisFieldTypeString);
    // False reports a value that is not a number, yet the extremes found up to that point remain
    // readable, so the return value has to be checked before they are used.
    EXPECT_FALSE(text.field->WyznaczMinMax());
    EXPECT_EQ(text.field->PobierzMaksimum(), 1); // the walk stopped at "abc"

    OneColumn empty({});
    // No values is not a failure. The extremes then keep their starting points, with the minimum,
    // 2^63, above the maximum, -2^63, which is how an empty range can be recognised.
    EXPECT_TRUE(empty.field->WyznaczMinMax());
    EXPECT_EQ(empty.field->PobierzMinimum(), 9223372036854775808.0);
    EXPECT_EQ(empty.field->PobierzMaksimum(), -9223372036854775808.0);

    // A field that belongs to no collection has no source to walk.
    TPoleZrodlaDanychCollectionItem alone;
    EXPECT_FALSE(alone.WyznaczMinMax());
}

TEST(DataSourceFieldsTest, FindFieldTrimsAndIgnoresCase)
{
    TPoleZrodlaDanychCollection fields;
    fields.DodajPole()->SetNazwa("LUDNOSC");
    // Spaces on the stored name must be ignored as well as those in the search, and the Polish
    // letters require case folding beyond ASCII.
    fields.DodajPole()->SetNazwa(" ŁÓDŹ_KOD ");
    EXPECT_EQ(fields.ZnajdzPole("  ludnosc "), fields.PobierzPole(0));
    EXPECT_EQ(fields.ZnajdzPole("łódź_kod"), fields.PobierzPole(1));
    // The whole name has to match; a stored name that is merely the beginning of the one sought is
    // not enough.
    EXPECT_EQ(fields.ZnajdzPole("ludnosc2"), nullptr);
}

TEST(DataSourceFieldsTest, TypeMappings)
{
    // Binary columns hold bytes: text fields carry them unchanged.
    const struct {
        TFieldType db;
        TGIS_FieldType gis;
    } cases[] = {
        {ftSmallint, gisFieldTypeNumber}, {ftInteger, gisFieldTypeNumber},  {ftWord, gisFieldTypeNumber},
        {ftBytes, gisFieldTypeString},    {ftVarBytes, gisFieldTypeString}, {ftAutoInc, gisFieldTypeNumber},
        {ftLargeint, gisFieldTypeNumber}, {ftBoolean, gisFieldTypeBoolean}, {ftFloat, gisFieldTypeFloat},
        {ftCurrency, gisFieldTypeFloat},  {ftBCD, gisFieldTypeFloat},       {ftDate, gisFieldTypeDate},
        {ftTime, gisFieldTypeDate},       {ftDateTime, gisFieldTypeDate},   {ftTimeStamp, gisFieldTypeDate},
        {ftString, gisFieldTypeString},   {ftMemo, gisFieldTypeString},     {ftFMTBcd, gisFieldTypeString},
        {ftUnknown, gisFieldTypeString},  {ftSingle, gisFieldTypeString},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypGISDlaTypu(c.db), c.gis) << int(c.db);
    // The way back is not an inverse, because several database types share one layer type:
    // ftSmallint becomes a number and returns as ftInteger, ftDate returns as ftDateTime.
    EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeNumber), ftInteger);
    EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeFloat), ftFloat);
    EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeBoolean), ftBoolean);
    EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeDate), ftDateTime);
    EXPECT_EQ(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(gisFieldTypeString), ftString);
    // Every stored name reads back: the enumeration is complete and in order.
    const TPropInfo* typ = TPoleZrodlaDanychCollectionItem::StaticClassInfo().FindProperty("Typ");
    ASSERT_NE(typ, nullptr);
    // Names are looked up by the enumerator's ordinal, so the list needs one entry for each value
    // from 0 to ftSingle. The two spot checks below catch a list of the right length whose order
    // has slipped.
    EXPECT_EQ(typ->ElementNames.size(), size_t(ftSingle) + 1);
    EXPECT_EQ(typ->ElementNames[size_t(ftTimeStamp)], "ftTimeStamp");
    EXPECT_EQ(typ->ElementNames[size_t(ftFMTBcd)], "ftFMTBcd");
}

TEST(DataSourceFieldsTest, ValuesOnTheLayerObjects)
{
    OneColumn data({Variant(1.5), Variant(2.5)});
    TGIS_LayerVector* gis = data.layer.PobierzWarstweGIS();
    const int32_t uid = data.source->PobierzUID(1);
    // A Null held on a shape reads as Null, not as the type's default.
    data.field->ZapiszWartoscWObiekcie(uid, Variant::Null());
    EXPECT_TRUE(data.field->OdczytajZapisanaWartosc(uid).IsNull());
    // The two readers differ on the same shape: this one gives a value that is not Null where
    // OdczytajZapisanaWartosc reports the Null.
    EXPECT_FALSE(data.field->OdczytajWartoscZObiektu(uid).IsNull());
    // Writing a real zero must end the Null state, so that a stored 0 and a missing value stay
    // distinct.
    data.field->ZapiszWartoscWObiekcie(uid, Variant(0.0));
    EXPECT_EQ(data.field->OdczytajZapisanaWartosc(uid), Variant(0.0));
    EXPECT_EQ(gis->GetShape(uid)->GetField("V"), Variant(0.0));
    EXPECT_TRUE(data.field->OdczytajWartoscZObiektu(9999).IsNull());
    data.field->ZapiszWartoscWObiekcie(9999, Variant(1)); // no such object: nothing

    // The kernel layer is looked up at each use: a new one is used at once.
    data.layer.NowaWarstwaGIS();
    // The new layer gets its column and its shape by hand, as the rows were built on the earlier
    // one. The pointer gis still refers to that earlier layer, so the layer is fetched anew from
    // here on.
    data.layer.PobierzWarstweGIS()->AddField("V", gisFieldTypeFloat, 10, 2);
    TGIS_Shape* fresh = data.layer.PobierzWarstweGIS()->CreateShape(gisShapeTypePoint);
    // Points are added to the current part, so a part has to be opened first.
    fresh->AddPart();
    fresh->AddPoint(GisPoint(0, 0));
    data.field->ZapiszWartoscWObiekcie(fresh->Uid, Variant(42.0));
    EXPECT_EQ(data.layer.PobierzWarstweGIS()->GetShape(fresh->Uid)->GetField("V"), Variant(42.0));
}

TEST(DataSourceFieldsTest, MenuListsTheUserFields)
{
    struct Menu : TMenuPol {
        std::vector<std::string> items;
        std::function<void(TPoleZrodlaDanychCollectionItem*)> handler;
        TPoleZrodlaDanychCollectionItem* last = nullptr;
        // Leaves a marker instead of an empty list, so the expected lists prove that filling
        // clears the menu first and drops the entries of the previous fill.
        void Wyczysc() override { items = {"cleared"}; }
        void DodajPozycje(const std::string& tytul, TPoleZrodlaDanychCollectionItem* pole,
                          const std::function<void(TPoleZrodlaDanychCollectionItem*)>& click) override
        {
            items.push_back(tytul);
            // Each added entry overwrites these two, so after filling they hold the handler and
            // the field of the last entry.
            handler = click;
            last = pole;
        }
    } menu;
    TPoleZrodlaDanychCollection fields;
    fields.DodajPole()->SetAlias("zwykłe");
    auto* imported = fields.DodajPole();
    imported->SetAlias("importowane");
    imported->SetPoleDodanePrzezUzytkownika(true);
    // The item is created from the class information passed in, which is what makes the
    // static_cast to that class valid.
    auto* derived = static_cast<TTestowePoleWyznaczane*>(fields.AddItem(TTestowePoleWyznaczane::StaticClassInfo()));
    derived->SetAlias("wyliczane");
    derived->SetPoleDodanePrzezUzytkownika(true);
    TPoleZrodlaDanychCollectionItem* clicked = nullptr;
    // With false, all fields marked as added by the user are listed, in collection order; the
    // unmarked first field stays out. With true, below, only the derived field remains.
    fields.WypelnijMenu(menu, false, [&](TPoleZrodlaDanychCollectionItem* f) { clicked = f; });
    EXPECT_EQ(menu.items, (std::vector<std::string>{"cleared", "importowane", "wyliczane"}));
    // Stands in for a click on the last entry, and shows that the handler receives the field
    // itself.
    menu.handler(menu.last);
    EXPECT_EQ(clicked, derived);
    fields.WypelnijMenu(menu, true, {});
    EXPECT_EQ(menu.items, (std::vector<std::string>{"cleared", "wyliczane"}));
}
