#include "model/report/derived_fields.h"

#include "model/sources/file_data_source.h"
#include "model/report/report_layer.h"

#include "support/fake_ui_services.h"
#include "support/model/test_data_source.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using testsupport::Python;
using testsupport::ShellQuote;

// Two CSV layers of one report: Gminy (key Kod) and Sklepy (key Kod and a
// value typed as a number, as the wizard sets it).
constexpr const char* kGminy = "Kod;Nazwa;Ludnosc;Pow\r\n"
                               "A;Łódź;670000;293\r\n"
                               "B;Kutno;43000;33.6\r\n"
                               "C;Brak sklepów;1200;10\r\n"
                               "D;Duże;55000;41\r\n"
                               "E;Ujemne;8000;12.5\r\n";

struct Report {
    explicit Report(const char* gminy = kGminy)
    {
        testsupport::WriteFile(mainPath, gminy);
        // Matches at lines 9 and 10 come in the order of their decimal
        // texts, 10 before 9.
        testsupport::WriteFile(foreignPath, "Kod;Wartosc\n"
                                            "A;5\n"
                                            "B;7\n"
                                            "A;3\n"
                                            "D;5000000000\n"
                                            "E;-4\n"
                                            "D;-7000000000\n"
                                            "E;-9\n"
                                            "A;12\n"
                                            "A;-1\n"
                                            "D;2\n");
        main = AddLayer("Gminy", mainPath);
        foreign = AddLayer("Sklepy", foreignPath);
    }
    TWarstwaCollectionItem* AddLayer(const std::string& name, const std::string& path)
    {
        TWarstwaCollectionItem* layer = layers.DodajWarstwe();
        layer->SetNazwa(name);
        layer->SetTypWarstwy(twWarstwaBazodanowa);
        auto source = std::make_unique<TPlikCSVZrodloDanych>();
        source->SetSciezka(path);
        source->Naglowek = true;
        layer->UstawZrodloDanych(std::move(source));
        return layer;
    }
    // Loads both layers as the report does on opening; numbers are typed
    // before the objects are built.
    void Load(std::initializer_list<const char*> numbers = {"Ludnosc", "Pow"})
    {
        for (TWarstwaCollectionItem* layer : {main, foreign})
            layer->Zaladuj();
        for (const char* field : numbers)
            SetType(main, field, gisFieldTypeFloat);
        SetType(foreign, "Wartosc", gisFieldTypeFloat);
        for (TWarstwaCollectionItem* layer : {main, foreign})
            layer->UtworzObiekty();
    }
    static void SetType(TWarstwaCollectionItem* layer, const std::string& field, TGIS_FieldType type)
    {
        TPoleZrodlaDanychCollectionItem* f = layer->GetZrodloDanych()->GetPola()->ZnajdzPole(field);
        f->SetTypGIS(type);
        f->SetTyp(TPoleZrodlaDanychCollectionItem::TypDlaTypuGIS(type));
    }
    TPoleWgladoweCollectionItem* Lookup(const std::string& name, t_Agregacja aggregation,
                                        const std::string& other = "Sklepy")
    {
        auto* f = static_cast<TPoleWgladoweCollectionItem*>(
            Pola(main)->AddItem(TPoleWgladoweCollectionItem::StaticClassInfo()));
        f->SetNazwa(name);
        f->SetTypGIS(aggregation == agLiczbaElementow ? gisFieldTypeNumber : gisFieldTypeFloat);
        f->WarstwaObca = other;
        f->PoleKluczaGlownego = "Kod";
        f->PoleKluczaObcego = "Kod";
        f->PoleWartosci = "Wartosc";
        f->Agregacja = aggregation;
        f->KolejnoscWyznaczania = Pola(main)->Count();
        return f;
    }
    TPoleKalkulowalneCollectionItem* Formula(const std::string& name, const std::string& text)
    {
        auto* f = static_cast<TPoleKalkulowalneCollectionItem*>(
            Pola(main)->AddItem(TPoleKalkulowalneCollectionItem::StaticClassInfo()));
        f->SetNazwa(name);
        f->SetTypGIS(gisFieldTypeFloat);
        f->GetFormula()->SetText(text);
        f->KolejnoscWyznaczania = Pola(main)->Count();
        return f;
    }
    static TPoleZrodlaDanychCollection* Pola(TWarstwaCollectionItem* layer)
    {
        return layer->GetZrodloDanych()->GetPola();
    }
    Variant Value(const std::string& field, int32_t record, TWarstwaCollectionItem* layer = nullptr)
    {
        Variant v;
        (layer ? layer : main)->GetZrodloDanych()->PobierzWartosc(field, record, v);
        return v;
    }
    FakeUiServices ui;
    testsupport::TempDir dir;
    std::string mainPath = dir.file("gminy.csv");
    std::string foreignPath = dir.file("sklepy.csv");
    TWarstwaCollection layers;
    TWarstwaCollectionItem* main;
    TWarstwaCollectionItem* foreign;
};

TEST(DerivedFields, LookupAggregatesEqualSqlite)
{
    Report r;
    r.Load();
    const std::vector<std::pair<std::string, t_Agregacja>> kinds = {
        {"Pierwszy", agBrak},   {"Liczba", agLiczbaElementow}, {"Suma", agSuma},
        {"Srednia", agSrednia}, {"Minimum", agMinimum},        {"Maksimum", agMaksimum}};
    for (const auto& [name, kind] : kinds)
        r.Lookup(name, kind);
    // As the field wizard does, the kernel layer gets the new fields.
    r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
    r.main->WyznaczPolaWyznaczane(false);
    EXPECT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();

    // The same from sqlite over both files; the first match in the order
    // the value index keeps (record numbers as text); no match gives Null
    // for the first match and 0 for the rest.
    const std::string db = r.dir.file("t.db");
    const std::string sql =
        "SELECT (SELECT Wartosc FROM f WHERE f.Kod = m.Kod ORDER BY CAST(f.rowid + 1 AS TEXT) LIMIT 1), "
        "COUNT(f.Kod), COALESCE(SUM(CAST(f.Wartosc AS INTEGER)), 0), COALESCE(AVG(CAST(f.Wartosc AS REAL)), 0), "
        "COALESCE(MIN(CAST(f.Wartosc AS INTEGER)), 0), COALESCE(MAX(CAST(f.Wartosc AS INTEGER)), 0) "
        "FROM m LEFT JOIN f ON m.Kod = f.Kod GROUP BY m.rowid ORDER BY m.rowid;";
    std::string out, err;
    ASSERT_EQ(testsupport::Run("sqlite3 " + ShellQuote(db) + " '.mode csv' '.separator ;' '.import " + r.mainPath +
                                   " m' '.import " + r.foreignPath + " f' '.mode list' '.separator \" \"' " +
                                   ShellQuote(sql),
                               &out, &err),
              0)
        << err;
    std::istringstream in(out);
    std::string line;
    for (int32_t record = 2; record <= 6; ++record) {
        ASSERT_TRUE(std::getline(in, line)) << out;
        std::istringstream row(line);
        std::string first;
        double count, sum, mean, minimum, maximum;
        if (line.front() == ' ')
            first.clear();
        else
            row >> first;
        row >> count >> sum >> mean >> minimum >> maximum;
        const Variant ours = r.Value("Pierwszy", record);
        if (first.empty())
            EXPECT_TRUE(ours.IsNull()) << record;
        else
            EXPECT_DOUBLE_EQ(ours.AsDouble(), std::stod(first)) << record;
        EXPECT_EQ(r.Value("Liczba", record).AsDouble(), count) << record;
        EXPECT_DOUBLE_EQ(r.Value("Suma", record).AsDouble(), sum) << record;
        EXPECT_NEAR(r.Value("Srednia", record).AsDouble(), mean, 1e-6) << record;
        EXPECT_DOUBLE_EQ(r.Value("Minimum", record).AsDouble(), minimum) << record;
        EXPECT_DOUBLE_EQ(r.Value("Maksimum", record).AsDouble(), maximum) << record;
    }
    // Values beyond 32 bits, an all-negative group, no match.
    EXPECT_DOUBLE_EQ(r.Value("Maksimum", 5).AsDouble(), 5000000000.0);
    EXPECT_DOUBLE_EQ(r.Value("Minimum", 5).AsDouble(), -7000000000.0);
    EXPECT_DOUBLE_EQ(r.Value("Maksimum", 6).AsDouble(), -4);
    EXPECT_EQ(r.Value("Liczba", 4).AsInteger(), 0);
    // The kinds that weigh compute nothing in a lookup.
    EXPECT_TRUE(TPoleWgladoweCollectionItem::Agreguj(agSredniaWazona, {Variant(1)}, 1, Variant(77)) == Variant(77));

    // A missing other layer: Null for the first match, 0 for the others.
    TPoleWgladoweCollectionItem* missingFirst = r.Lookup("BrakPierwszy", agBrak, "Brak");
    TPoleWgladoweCollectionItem* missingSum = r.Lookup("BrakSuma", agSuma, "Brak");
    EXPECT_TRUE(missingFirst->WyznaczWartosc(2).IsNull());
    EXPECT_EQ(missingSum->WyznaczWartosc(2).AsInteger(), 0);
    // Removing the other layer leaves no dangling reference.
    TPoleWgladoweCollectionItem* sum = static_cast<TPoleWgladoweCollectionItem*>(r.Pola(r.main)->ZnajdzPole("Suma"));
    EXPECT_DOUBLE_EQ(sum->WyznaczWartosc(2).AsDouble(), 19);
    r.layers.Delete(r.foreign->GetIndex());
    EXPECT_EQ(sum->WyznaczWartosc(2).AsInteger(), 0);
}

TEST(DerivedFields, FormulaFieldsEqualPythonAndFollowChanges)
{
    Report r;
    r.Load();
    TPoleKalkulowalneCollectionItem* density =
        r.Formula("Gestosc", "{ ludność na km2 }\nLudnosc /\n/* powierzchnia */ Pow * 2 + ln(Ludnosc) - Count");
    TPoleKalkulowalneCollectionItem* bad = r.Formula("Zly", "Nazwa * 2");
    r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
    r.main->WyznaczPole("Gestosc");
    EXPECT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();
    const std::string script = R"(
import csv, math, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding='utf-8', newline=''), delimiter=';'))
for row in rows:
    p = float(row['Ludnosc'])
    print(repr(p / float(row['Pow']) * 2 + math.log(p) - len(rows)))
)";
    std::string out, err;
    ASSERT_EQ(testsupport::Run(Python() + " -c " + ShellQuote(script) + " " + ShellQuote(r.mainPath), &out, &err), 0)
        << err;
    std::istringstream in(out);
    for (int32_t record = 2; record <= 6; ++record) {
        double expected = 0;
        in >> expected;
        EXPECT_NEAR(r.Value("Gestosc", record).AsDouble(), expected, 1e-9 * std::fabs(expected)) << record;
    }
    // The statistics were computed after the run.
    EXPECT_NE(density->GetWartosciStatystyczne(), nullptr);

    // A changed formula takes effect at the next computation.
    density->GetFormula()->SetText("Pow + 1");
    r.main->WyznaczPole("Gestosc");
    EXPECT_DOUBLE_EQ(r.Value("Gestosc", 3).AsDouble(), 34.6);

    // A formula that cannot be evaluated gives 0 everywhere and one box.
    r.main->WyznaczPole("Zly");
    for (int32_t record = 2; record <= 6; ++record)
        EXPECT_EQ(r.Value("Zly", record).AsDouble(), 0) << record;
    ASSERT_EQ(r.ui.Komunikaty.size(), 1u);
    EXPECT_NE(r.ui.Komunikaty[0].Tekst.find("Nieznana funkcja"), std::string::npos) << r.ui.Komunikaty[0].Tekst;
    EXPECT_FALSE(bad->Przeliczaj);

    // A compile error: 0 and one box for the whole computation.
    r.ui.Komunikaty.clear();
    bad->GetFormula()->SetText("Pow +");
    r.main->WyznaczPole("Zly");
    EXPECT_EQ(r.ui.Komunikaty.size(), 1u) << testing::PrintToString(r.ui.Teksty());
    EXPECT_EQ(r.Value("Zly", 2).AsDouble(), 0);

    // A statistic never requested ends the computation with its error,
    // shown once; the flags are reset.
    r.ui.Komunikaty.clear();
    bad->GetFormula()->SetText("Sum('Ludnosc')");
    r.main->WyznaczPole("Zly");
    ASSERT_EQ(r.ui.Komunikaty.size(), 1u);
    EXPECT_NE(r.ui.Komunikaty[0].Tekst.find("twSuma"), std::string::npos);
    EXPECT_FALSE(bad->Przeliczaj);
    EXPECT_FALSE(r.main->GetZrodloDanych()->OdczytBezposredni);
}

TEST(DerivedFields, LoadModeMatrixAndComputingOrder)
{
    Report r;
    r.Load();
    struct Case {
        const char* name;
        bool refreshed;
        bool written;
        int32_t order;
        int computations;
    };
    // Load mode: a refreshed field is computed for every record; one not
    // refreshed is read when written back (computed only where no value is
    // held: one record holds one) and left alone otherwise.
    const Case cases[] = {
        {"OdswiezanyZapisywany", true, true, 0, 5},
        {"OdswiezanyNiezapisywany", true, false, 1, 5},
        {"CzytanyZapisywany", false, true, 2, 4},
        {"Pominiety", false, false, 3, 0},
    };
    std::vector<TTestowePoleWyznaczane*> fields;
    for (const Case& c : cases) {
        auto* f =
            static_cast<TTestowePoleWyznaczane*>(r.Pola(r.main)->AddItem(TTestowePoleWyznaczane::StaticClassInfo()));
        f->SetNazwa(c.name);
        f->SetTypGIS(gisFieldTypeFloat);
        f->OdswiezanePodczasLadowaniaWarstwy = c.refreshed;
        f->SetZapisywalne(c.written);
        f->KolejnoscWyznaczania = c.order;
        f->Oblicz = [](int32_t record) { return Variant(double(record) * 10); };
        fields.push_back(f);
    }
    r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
    fields[2]->ZapiszWartoscWObiekcie(r.main->GetZrodloDanych()->PobierzUID(3), Variant(99.0));
    r.main->WyznaczPolaWyznaczane(true);
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->Obliczenia, cases[i].computations) << cases[i].name;
    EXPECT_DOUBLE_EQ(r.Value("CzytanyZapisywany", 3).AsDouble(), 99);

    // Normal mode computes every derived field once, also two that share
    // an order number.
    fields[3]->KolejnoscWyznaczania = 0;
    for (auto* f : fields)
        f->Obliczenia = 0;
    r.main->WyznaczPolaWyznaczane(false);
    for (auto* f : fields)
        EXPECT_EQ(f->Obliczenia, 5) << f->GetNazwa();
    EXPECT_DOUBLE_EQ(r.Value("CzytanyZapisywany", 3).AsDouble(), 30);

    // Reading without recomputing takes held values.
    fields[0]->Obliczenia = 0;
    r.main->OdczytajPole("OdswiezanyZapisywany");
    EXPECT_EQ(fields[0]->Obliczenia, 0);
    EXPECT_FALSE(r.main->GetZrodloDanych()->OdczytBezposredni);
    // A plain field is no derived one.
    r.main->WyznaczPole("Nazwa");
    r.main->OdczytajPole("Nazwa");

    // The statistics of every field.
    r.Pola(r.main)->ZnajdzPole("Ludnosc")->GetWartosciStatystyczne()->SetWartosciDoWyznaczenia(1u << twSuma);
    r.main->WyznaczStatystyki();
    EXPECT_DOUBLE_EQ(r.Pola(r.main)->ZnajdzPole("Ludnosc")->GetWartosciStatystyczne()->Suma, 777200);
}

TEST(DerivedFields, LookupsThatPointBackEndWithNull)
{
    Report r;
    r.Load();
    // Gminy.Zwrot looks up Sklepy.Powrot, which looks up Gminy.Zwrot.
    TPoleWgladoweCollectionItem* there = r.Lookup("Zwrot", agBrak);
    there->PoleWartosci = "Powrot";
    auto* back = static_cast<TPoleWgladoweCollectionItem*>(
        r.Pola(r.foreign)->AddItem(TPoleWgladoweCollectionItem::StaticClassInfo()));
    back->SetNazwa("Powrot");
    back->WarstwaObca = "Gminy";
    back->PoleKluczaGlownego = "Kod";
    back->PoleKluczaObcego = "Kod";
    back->PoleWartosci = "Zwrot";
    back->Agregacja = agBrak;
    r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
    r.foreign->GetZrodloDanych()->SynchronizujPolaWarstwy();
    r.main->WyznaczPole("Zwrot");
    EXPECT_TRUE(r.Value("Zwrot", 2).IsNull());
    EXPECT_FALSE(there->Przeliczaj);
}

// The values a computation left and the boxes it showed.
struct Computed {
    std::vector<Variant> values;
    std::vector<std::string> boxes;
};

std::string Shown(const Variant& v)
{
    return v.IsNull() ? "Null" : v.IsEmpty() ? "Empty" : v.AsString();
}

bool SameValue(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty())
        return a.IsNull() == b.IsNull() && a.IsEmpty() == b.IsEmpty();
    if (a.IsNumeric() && b.IsNumeric() && std::isnan(a.AsDouble()))
        return std::isnan(b.AsDouble());
    return a.AsString() == b.AsString();
}

TEST(DerivedFields, FormulaFieldsComputeAlikeByIndexAndByName)
{
    // Zero divisors, a text column with a number, a text and nothing, a
    // number cleared to Null on its object, and a lookup into the other
    // layer (Null where nothing matches).
    const char* gminy = "Kod;Nazwa;Ludnosc;Pow;Zero;Liczba\r\n"
                        "A;Łódź;670000;293;0;12\r\n"
                        "B;Kutno;43000;33.6;0;7x\r\n"
                        "C;Brak sklepów;1200;0;0;3\r\n"
                        "D;Duże;55000;41;1;-4.5\r\n"
                        "E;Ujemne;-8000;12.5;0;\r\n";
    struct Case {
        const char* formula;
        TGIS_FieldType type;
        // Computed first: the fields the formula reads are then held.
        bool othersFirst;
    };
    const Case cases[] = {
        {"Ludnosc / Pow", gisFieldTypeFloat, false},
        {"Zero / Zero + Ludnosc / Zero", gisFieldTypeFloat, false},
        {"Abs('Liczba') + Pow * 2 - Count", gisFieldTypeFloat, false},
        {"Ludnosc / Pow", gisFieldTypeNumber, false},
        // An integer field cannot hold an infinity: the computation ends.
        {"Ludnosc / Zero", gisFieldTypeNumber, false},
        {"Iloraz * 2 + Pierwszy", gisFieldTypeFloat, false},
        {"Iloraz * 2 + Pierwszy", gisFieldTypeFloat, true},
        {"Nazwa * 2", gisFieldTypeFloat, false},
        {"Pow +", gisFieldTypeFloat, false},
        {"Sum('Ludnosc')", gisFieldTypeFloat, false},
        {"Sqrt(Brak)", gisFieldTypeFloat, false},
        {"", gisFieldTypeFloat, false},
    };
    const auto compute = [&](const Case& c, bool byName, Computed& out) {
        Report r(gminy);
        r.Load({"Ludnosc", "Pow", "Zero"});
        r.Formula("Iloraz", "Ludnosc / Pow");
        TPoleWgladoweCollectionItem* lookup = r.Lookup("Pierwszy", agBrak);
        TPoleKalkulowalneCollectionItem* f = r.Formula("F", c.formula);
        f->SetTypGIS(c.type);
        r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
        ASSERT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();
        r.Pola(r.main)->ZnajdzPole("Ludnosc")->ZapiszWartoscWObiekcie(r.main->GetZrodloDanych()->PobierzUID(3),
                                                                       Variant::Null());
        if (c.othersFirst) {
            r.main->WyznaczPole("Iloraz");
            r.main->WyznaczPole("Pierwszy");
        }
        byName ? r.main->WyznaczPoleWprost("F") : r.main->WyznaczPole("F");
        out.boxes = r.ui.Teksty();
        for (int32_t record = 2; record <= 6; ++record)
            for (const char* field : {"F", "Iloraz", "Pierwszy", "Ludnosc", "Liczba"})
                out.values.push_back(r.Pola(r.main)->ZnajdzPole(field)->OdczytajTrzymanaWartosc(
                    r.main->GetZrodloDanych()->PobierzUID(record)));
        EXPECT_FALSE(f->Przeliczaj);
        EXPECT_FALSE(lookup->Przeliczaj);
        // The walk by index applies to a text layer's formula field being
        // recomputed, and to nothing else.
        EXPECT_FALSE(f->WyznaczWszystkie(*r.main->GetZrodloDanych()));
        EXPECT_FALSE(f->WyznaczWszystkie(*r.foreign->GetZrodloDanych()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.formula << "\" type " << int(c.type)
                                        << (c.othersFirst ? " after the others" : ""));
        Computed byName, byIndex;
        compute(c, true, byName);
        compute(c, false, byIndex);
        EXPECT_EQ(byIndex.boxes, byName.boxes);
        ASSERT_EQ(byIndex.values.size(), byName.values.size());
        for (size_t i = 0; i < byName.values.size(); ++i)
            EXPECT_TRUE(SameValue(byIndex.values[i], byName.values[i]))
                << "record " << 2 + i / 5 << " value " << i % 5 << ": " << Shown(byIndex.values[i]) << " by index, "
                << Shown(byName.values[i]) << " by name";
    }

    // Spot checks of the values themselves.
    Report r(gminy);
    r.Load({"Ludnosc", "Pow", "Zero"});
    TPoleKalkulowalneCollectionItem* f = r.Formula("F", "Ludnosc / Pow + Abs('Liczba')");
    r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
    f->Przeliczaj = true;
    EXPECT_TRUE(f->WyznaczWszystkie(*r.main->GetZrodloDanych()));
    f->Przeliczaj = false;
    EXPECT_DOUBLE_EQ(r.Value("F", 2).AsDouble(), 670000.0 / 293 + 12);
    EXPECT_DOUBLE_EQ(r.Value("F", 3).AsDouble(), 43000 / 33.6);
    EXPECT_TRUE(std::isinf(r.Value("F", 4).AsDouble()));
    EXPECT_DOUBLE_EQ(r.Value("F", 5).AsDouble(), 55000.0 / 41 + 4.5);
    EXPECT_DOUBLE_EQ(r.Value("F", 6).AsDouble(), -640);
    EXPECT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();
}

// A formula over derived fields that are recomputed at every read (a
// ranking's fields are, while it runs): the walk by index must compute
// them anew, as a read by name does, and never take the values their
// objects still hold from before. Here those held values are stale: the
// formula and the aggregation changed after they were computed.
TEST(DerivedFields, FormulaOverFieldsRecomputedAtEveryReadTakesTheirNewValues)
{
    const auto compute = [](bool byName, std::vector<double>& values) {
        Report r;
        r.Load();
        TPoleKalkulowalneCollectionItem* ratio = r.Formula("Iloraz", "Ludnosc / Pow");
        TPoleWgladoweCollectionItem* sum = r.Lookup("Suma", agSuma);
        TPoleKalkulowalneCollectionItem* f = r.Formula("F", "Iloraz * 2 + Suma");
        r.main->GetZrodloDanych()->SynchronizujPolaWarstwy();
        r.main->WyznaczPole("Iloraz");
        r.main->WyznaczPole("Suma");
        ratio->GetFormula()->SetText("Pow + 1");
        sum->Agregacja = agMaksimum;
        ratio->Przeliczaj = sum->Przeliczaj = true;
        if (byName) {
            r.main->WyznaczPoleWprost("F");
        } else {
            // The walk by index itself, as a computation of F runs it.
            f->Przeliczaj = true;
            EXPECT_TRUE(f->WyznaczWszystkie(*r.main->GetZrodloDanych()));
            f->Przeliczaj = false;
        }
        EXPECT_TRUE(r.ui.Komunikaty.empty()) << r.ui.Teksty().front();
        for (int32_t record = 2; record <= 6; ++record)
            values.push_back(r.Value("F", record).AsDouble());
    };
    std::vector<double> byIndex, byName;
    compute(false, byIndex);
    compute(true, byName);
    // (Pow + 1) * 2 plus the largest value of the record's shops, 0 for
    // none.
    const std::vector<double> expected = {(293 + 1) * 2 + 12.0, (33.6 + 1) * 2 + 7, (10 + 1) * 2 + 0.0,
                                          (41 + 1) * 2 + 5000000000.0, (12.5 + 1) * 2 - 4};
    ASSERT_EQ(byIndex.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(byIndex[i], expected[i]) << "record " << i + 2 << " by index";
        EXPECT_DOUBLE_EQ(byName[i], expected[i]) << "record " << i + 2 << " by name";
    }
}

} // namespace
